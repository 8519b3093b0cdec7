// Odds as people write them: morning lines read (and refused with a reason), decimal odds
// written at the tote board's nearest step.
#include "odds/odds_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Odds text is turned into decimal odds and back, and each direction is held against a table of
// cases. read_odds gives either a number or a reason for refusing, told apart by the index of the
// variant: 0 for the number, 1 for the reason. tote_odds goes the other way and picks a step of
// the board's ladder, and the last test joins the two by reading each listed step and writing it
// again.
TEST(ReadOdds, TakesFractionalEvenAndDecimalOddsStakeIncluded) {
    const struct {
        const char* text;
        double decimal;
    } cases[] = {
        {"5-2", 3.5},         {"5/2", 3.5},  {"9-5", 2.8},    {"3-1", 4.0},
        {"1-1", 2.0},         {"EVEN", 2.0}, {"even", 2.0},   {"Evens", 2.0},
        {"1-9", 1 + 1.0 / 9}, {"3.50", 3.5}, {"3.5", 3.5},    {"1.01", 1.01},
        {" 5-2\t", 3.5},      {"99-1", 100}, {"999-1", 1000}, {"10/3", 1 + 10.0 / 3},
    };
    for (const auto& c : cases) {
        const auto read = odds::read_odds(c.text);
        // The message is built only on failure, when the variant holds the reason; std::get would
        // throw for the alternative that is not there.
        ASSERT_EQ(read.index(), 0u) << c.text << ": " << std::get<1>(read);
        EXPECT_DOUBLE_EQ(std::get<double>(read), c.decimal) << c.text;
    }
}

TEST(ReadOdds, RefusesWhatPaysNothingAndWhatIsNotOddsWithAOneLineReason) {
    const char* cases[] = {"",     " ",      "0-1",     "5-0",   "0/0",      "1.00", "0.50",
                           "-5-2", "-3.50",  "3",       "abc",   "5-2-1",    "5--2", "1e3",
                           "3,50", "1000-1", "1000.01", "5-",    "-2",       ".5",   "3.",
                           "nan",  "inf",    "EVENS5",  "5 - 2", "1234567-1"};
    for (const char* text : cases) {
        const auto read = odds::read_odds(text);
        ASSERT_EQ(read.index(), 1u) << '"' << text << "\" read as " << std::get<0>(read);
        const std::string& reason = std::get<1>(read);
        EXPECT_FALSE(reason.empty()) << text;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << text;
    }
    // A whole number alone could mean either kind: the reason shows both.
    EXPECT_EQ(std::get<1>(odds::read_odds("3")),
              "write 3-1 for fractional odds or 3.00 for decimal odds");
}

TEST(ToteOdds, IsTheNearestStepOfTheLadder) {
    // The nearest step is judged on decimal odds: 2-1 is 3.0 and 5-2 is 3.5, so 3.2 goes down and
    // 3.3 goes up. Values beyond either end of the ladder, infinity included, take the end step.
    const struct {
        double decimal;
        const char* text;
    } cases[] = {
        {3.5, "5-2"},
        {2.0, "EVEN"},
        {1.0, "1-9"},
        {1.05, "1-9"},
        {1.15, "1-9"},
        {1.16, "1-5"},
        {2.8, "9-5"},
        {3.3, "5-2"},
        {3.2, "2-1"},
        {6.0, "5-1"},
        {6.4, "5-1"},
        {6.6, "6-1"},
        {21.4, "20-1"},
        {100, "99-1"},
        {250, "99-1"},
        {1.5, "1-2"},
        // Halfway goes to the shorter step, as the board rounds down.
        {3.25, "2-1"},
        {6.5, "5-1"},
        {std::numeric_limits<double>::infinity(), "99-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(odds::tote_odds(c.decimal), c.text) << c.decimal;
}

TEST(ToteOdds, ReadsBackAsTheStepItNames) {
    const char* ladder[] = {"1-9", "1-5", "2-5", "1-2", "3-5", "4-5",  "EVEN", "6-5",
                            "7-5", "3-2", "8-5", "9-5", "2-1", "5-2",  "3-1",  "7-2",
                            "4-1", "9-2", "5-1", "6-1", "7-1", "12-1", "50-1", "99-1"};
    for (const char* step : ladder) {
        // A step's own decimal odds lie at distance 0 from it, so it must come back unchanged,
        // also where steps are close, as 4-5 and EVEN are at 1.8 and 2.0.
        const auto read = odds::read_odds(step);
        ASSERT_EQ(read.index(), 0u) << step;
        EXPECT_EQ(odds::tote_odds(std::get<double>(read)), step);
    }
}

}  // namespace
