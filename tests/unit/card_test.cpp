// Race cards on both programs' rules: every kind of bad value refused with the entry screen's
// message and its place, the CSV variants a file may come in, the header, ranking, and the
// three ways a card is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "card/card_output.h"
#include "card/csv_table.h"
#include "card/race_card.h"
#include "card/rate_file.h"
#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "pc/unicode_text.h"
#include "support/text_files.h"

namespace {

using Values = std::map<std::string, std::string>;

// The rating's worked example: 115 points, doubled to 230.
const Values kHorse = {
    {"horse_name", "SILVER STAR"},
    {"post_last", "9"},
    {"tier_last", "2"},
    {"post_this", "2"},
    {"tier_this", ""},
    {"half_time", "1:02:3"},
    {"final_time", "2:03:1"},
    {"lengths_gained", "3"},
    {"parked_out", "2"},
    {"driver_last", "N"},
    {"driver_this", "Y"},
    {"class_move", "D"},
};
// 30.50 s, A to B, box 1, two inside remarks, first turns 1 2 3 5, a beaten favourite: 121.
const Values kDog = {
    {"dog_name", "4 FAST EDDIE"},
    {"last_speed", "30.50"},
    {"last_class", "2"},
    {"tonight_class", "3"},
    {"box", "1"},
    {"inside_remarks", "2"},
    {"outside_remarks", "0"},
    {"first_turn_1", "1"},
    {"first_turn_2", "2"},
    {"first_turn_3", "3"},
    {"first_turn_4", "5"},
    {"beaten_favourite", "Y"},
    {"top_kennel", "N"},
};

// A card with a header of the row's columns and then the rows, each the base row changed.
std::string card_of(const Values& base, const std::vector<Values>& changes) {
    // Column order comes from the map, so header and rows both run alphabetically: for a dog card
    // beaten_favourite is the first field and box the second. The base must have at least one
    // column, as the substr(1) below needs the leading comma to drop.
    std::string text;
    for (auto& [column, _] : base) text.append(1, ',').append(column);
    text = text.substr(1) + "\n";
    for (const Values& change : changes) {
        Values row = base;
        // A column the base lacks would add a field to this row and no name to the header. Tests
        // that use race, scratched, odds and the like therefore put the column in the base first,
        // usually empty.
        for (auto& [column, value] : change) row[column] = value;
        std::string line;
        // Values pass through csv_field, so one such as "LUCKY, THE LAD" or a name with a line
        // break stays a single field.
        for (auto& [column, value] : row) line.append(1, ',').append(card::csv_field(value));
        text += line.substr(1) + "\n";
    }
    return text;
}

using Read = std::variant<std::vector<card::Race>, std::vector<std::string>>;

// An accepted card gives an empty list, so comparing with an empty vector is how the tests ask
// whether a card was taken. The list is a copy and outlives the read it came from.
std::vector<std::string> faults(const Read& read) {
    if (auto* f = std::get_if<std::vector<std::string>>(&read)) return *f;
    return {};
}

// One row of the refusal tables: expect_refused lays the value over a good row and builds the
// whole expected line from these three parts, so a new kind of refusal needs only a new entry.
struct BadValue {
    const char* column;
    // Written as it would stand in the file after unquoting, and repeated in quotes in the
    // message; for non-ASCII values these are the UTF-8 bytes.
    const char* value;
    // Checks can overlap, and the message shows which one speaks. A final time of 1:75:0 is 135
    // seconds, inside the limits of 102 to 144, so it is refused for its seconds and not for its
    // range.
    const char* message;
};

// clang-format off
const BadValue kBadHorse[] = {
    {"post_last", "0", "The minimum value allowed in this field is  1"},
    {"post_this", "19", "The maximum value allowed in this field is  18"},
    {"post_last", "x", "Only numeric values can be entered here. Please re-enter."},
    {"post_last", "1.5", "the field takes whole numbers only"},
    {"post_last", "123", "the field has room for 2 digits"},
    {"post_last", "", "a value is needed"},
    {"half_time", "0:49:4", "Half-mile time must be between 0:50:0 and 1:20:0"},
    {"half_time", "1:20:1", "Half-mile time must be between 0:50:0 and 1:20:0"},
    {"half_time", "1:02:7", "You must use FIFTHS in last digit here here (0-4)."},
    {"half_time", "1:02", "You must use FIFTHS in last digit here here (0-4)."},
    {"half_time", "1-02-3", "write it as the field shows it: 8:88:8"},
    {"half_time", "1:0a:3", "Only numeric values can be entered here. Please re-enter."},
    {"final_time", "1:41:4", "Final time must be between 1:42:0 and 2:24:0"},
    {"final_time", "2:03:9", "You must use FIFTHS in last digit here (0-4)."},
    {"final_time", "1:75:0", "Final time seconds must be between 00 and 59"},
    {"lengths_gained", "-3", "The minimum value allowed in this field is  0"},
    {"parked_out", "5", "The maximum value allowed in this field is  4"},
    {"driver_last", "X", "Only 'Y' or 'N' can be entered here. Please re-enter."},
    {"driver_this", "yes", "the field has room for 1 character"},
    {"class_move", "X", "You didn't fill in the CLASS field."},
    {"class_move", "", "a value is needed"},
    {"horse_name", "A NAME OF THIRTY CHARACTERS XX", "the field has room for 29 characters"},
    {"horse_name", "SE\xc3\x91OR\xe2\x84\xa2", "a name holds letters (with their accents), digits, spaces and punctuation only"},
    {"horse_name", "\xc3\x89" "CLAIR D'\xc3\x85SA OF THE NORTHERN SEA", "the field has room for 29 characters"},
    {"half_time", "1:02:\xc2\xbd", "the field takes printable ASCII characters only"},
    {"tier_last", "", "a post of 9 and above needs its tier: 1, or 2 for the second tier"},
    {"tier_this", "3", "the tier is 1, or 2 for the second tier"},
};
// The shape of a value is judged before its range: 131.5 is over 60 and 10 is no box, yet both are
// refused for having too many digits. The comma in 30,50 is quoted by card_of, so it reaches the
// number check as one value.
const BadValue kBadDog[] = {
    {"last_speed", "25.99", "The minimum value allowed in this field is  26"},
    {"last_speed", "60.01", "The maximum value allowed in this field is  60"},
    {"last_speed", "31.505", "the field has room for 2 decimals"},
    {"last_speed", "131.5", "the field has room for 2 digits before the point"},
    {"last_speed", "30,50", "Only numeric values can be entered here. Please re-enter."},
    {"last_class", "8", "The maximum value allowed in this field is  7"},
    {"tonight_class", "0", "The minimum value allowed in this field is  1"},
    {"box", "10", "the field has room for 1 digit"},
    {"first_turn_3", "0", "The minimum value allowed in this field is  1"},
    {"outside_remarks", "7", "The maximum value allowed in this field is  6"},
    {"beaten_favourite", "*", "Only 'Y' or 'N' can be entered here. Please re-enter."},
    {"top_kennel", "", "a value is needed"},
};
// clang-format on

void expect_refused(const card::CardRules& rules, const Values& base, const BadValue& bad) {
    // Many table entries run through this one function, so the trace is what tells a failure's
    // entry apart.
    SCOPED_TRACE(std::string(bad.column) + " \"" + bad.value + "\"");
    const auto read =
        card::read_card(card_of(base, {{}, {{bad.column, bad.value}}}), "card.csv", rules);
    const std::string expected =
        std::string("card.csv:3: ") + bad.column + " \"" + bad.value + "\": " + bad.message;
    // Comparing the whole list also catches a second, unwanted message about the same value.
    EXPECT_EQ(faults(read), std::vector<std::string>{expected});
}

// The base horse carries a last post of 9 with its tier and a current post of 2 without one, which
// lets the table empty tier_last to ask for a missing tier and set tier_this to 3 to ask for a bad
// one.
TEST(CardValues, EveryKindOfBadHarnessValueGetsTheScreensMessageWithItsPlace) {
    for (const BadValue& bad : kBadHorse) expect_refused(harness::horse_card_rules(), kHorse, bad);
}

TEST(CardValues, EveryKindOfBadGreyhoundValueGetsTheScreensMessageWithItsPlace) {
    for (const BadValue& bad : kBadDog) expect_refused(hound::dog_card_rules(), kDog, bad);
    // The remark total, which the screen checks across two fields.
    const auto read =
        card::read_card(card_of(kDog, {{{"inside_remarks", "4"}, {"outside_remarks", "3"}}}),
                        "c.csv", hound::dog_card_rules());
    EXPECT_EQ(faults(read),
              std::vector<std::string>{
                  "c.csv:2: outside_remarks \"3\": You can't have more than 6 remarks."});
}

TEST(CardValues, WhatTheScreenAcceptsIsAccepted) {
    // A case is a change over one of the base rows and the rating it must end in, so it checks
    // both that the card is taken and that the value was understood.
    struct Good {
        const card::CardRules& rules;
        const Values& base;
        Values change;
        // Sums show which points move. The horse at the time limits has 55 + 0 + 2 + 3 + 5 + 17 +
        // 12 = 94, doubled to 188; the dog at 60.00 loses its 7 speed points and 8 more, from 121
        // to 106.
        int rating;
    } cases[] = {
        {harness::horse_card_rules(), kHorse, {}, 230},
        // Lower case where the screen upper-cases, a sign, a tier given where none is asked.
        {harness::horse_card_rules(), kHorse, {{"driver_this", "y"}, {"class_move", "d"}}, 230},
        {harness::horse_card_rules(), kHorse, {{"tier_this", "1"}, {"lengths_gained", "+3"}}, 230},
        // The limits themselves.
        {harness::horse_card_rules(),
         kHorse,
         {{"half_time", "0:50:0"}, {"final_time", "2:24:0"}},
         2 * (55 + 0 + 2 + 3 + 5 + 17 + 12)},
        // The lowest-scoring horse.
        {harness::horse_card_rules(),
         kHorse,
         {{"half_time", "1:19:4"},
          {"final_time", "2:23:4"},
          {"post_this", "8"},
          {"post_last", "1"},
          {"tier_last", ""},
          {"lengths_gained", "0"},
          {"class_move", "U"},
          {"driver_this", "N"},
          {"driver_last", "Y"},
          {"parked_out", "0"}},
         -50},
        {hound::dog_card_rules(), kDog, {}, 121},
        {hound::dog_card_rules(), kDog, {{"last_speed", "60.00"}}, 121 - 7 - 8},
        {hound::dog_card_rules(), kDog, {{"last_speed", "30"}, {"dog_name", ""}}, 121},
        {hound::dog_card_rules(), kDog, {{"inside_remarks", "6"}}, 121},
    };
    for (const Good& g : cases) {
        const auto read = card::read_card(card_of(g.base, {g.change}), "c.csv", g.rules);
        // This must stop the test on a refused card, since the std::get on the next line throws
        // when the variant holds faults.
        ASSERT_EQ(faults(read), std::vector<std::string>{});
        const auto& races = std::get<std::vector<card::Race>>(read);
        ASSERT_EQ(races.size(), 1u);
        // With one row in the card the first placing is that row, whatever its rating.
        EXPECT_EQ(races[0].placings[0].entrant.breakdown.rating(), g.rating);
    }
}

TEST(CardValues, EveryBadRowIsReportedNotOnlyTheFirst) {
    const auto read = card::read_card(
        card_of(kHorse, {{{"post_last", "0"}, {"parked_out", "9"}},
                         {},
                         {{"class_move", "Q"}},
                         // A high post's missing tier is named beside the row's other faults.
                         {{"post_this", "10"}, {"lengths_gained", "X"}}}),
        "c.csv", harness::horse_card_rules());
    // Faults run by line, and within a row in the order of the card's rules and not of the header:
    // post_last is named before parked_out though card_of writes parked_out first. Checks across
    // fields come after those of single fields, so tier_this follows lengths_gained.
    EXPECT_EQ(faults(read),
              (std::vector<std::string>{
                  "c.csv:2: post_last \"0\": The minimum value allowed in this field is  1",
                  "c.csv:2: parked_out \"9\": The maximum value allowed in this field is  4",
                  "c.csv:4: class_move \"Q\": You didn't fill in the CLASS field.",
                  "c.csv:5: lengths_gained \"X\": Only numeric values can be entered here. Please "
                  "re-enter.",
                  "c.csv:5: tier_this \"\": a post of 9 and above needs its tier: 1, or 2 for "
                  "the second tier"}));
    // And a greyhound's remark total beside another fault of its row.
    EXPECT_EQ(
        faults(card::read_card(
            card_of(kDog, {{{"inside_remarks", "4"}, {"outside_remarks", "3"}, {"box", "0"}}}),
            "c.csv", hound::dog_card_rules())),
        (std::vector<std::string>{
            "c.csv:2: box \"0\": The minimum value allowed in this field is  1",
            "c.csv:2: outside_remarks \"3\": You can't have more than 6 remarks."}));
}

// --- The file ------------------------------------------------------------------------------

std::string ranked_csv(std::string_view text, const card::CardRules& rules) {
    // Turns a card into one comparable string: the ranked CSV, or the first fault behind the word
    // "faults" when the card is refused.
    const auto read = card::read_card(text, "c.csv", rules);
    if (auto* f = std::get_if<std::vector<std::string>>(&read)) return "faults: " + (*f)[0];
    // The default scale sets the probabilities and fair odds, so comparing two of these strings
    // compares the chances as well as the ranks.
    return card::card_csv(std::get<std::vector<card::Race>>(read), rules, rules.default_scale);
}

TEST(CardFile, QuotingLineEndsAndColumnOrderDoNotMatter) {
    // The tier columns are left out of this header altogether: with posts of 8 or below no tier is
    // asked for, and the card is still taken. The comma in the second name makes quoting matter.
    const std::string plain =
        "race,horse_name,post_last,post_this,half_time,final_time,lengths_gained,parked_out,"
        "driver_last,driver_this,class_move\n"
        "1,SILVER STAR,2,2,1:02:3,2:03:1,3,2,N,Y,D\n"
        "1,\"LUCKY, THE LAD\",4,5,1:01:0,2:01:2,1,0,Y,Y,S\n";
    const std::string expected = ranked_csv(plain, harness::horse_card_rules());
    // Without this check a refused plain card would go unnoticed: variants refused with the same
    // first fault would all compare equal to it.
    ASSERT_EQ(expected.rfind("faults", 0), std::string::npos) << expected;
    // Each variant holds the same two horses and differs only in how the file is written, so each
    // must give the same output down to the last digit.
    const std::string variants[] = {
        // CRLF line ends, and no line end after the last row.
        "race,horse_name,post_last,post_this,half_time,final_time,lengths_gained,parked_out,"
        "driver_last,driver_this,class_move\r\n"
        "1,SILVER STAR,2,2,1:02:3,2:03:1,3,2,N,Y,D\r\n"
        "1,\"LUCKY, THE LAD\",4,5,1:01:0,2:01:2,1,0,Y,Y,S",
        // CR alone, as old Macintosh files end their lines.
        "race,horse_name,post_last,post_this,half_time,final_time,lengths_gained,parked_out,"
        "driver_last,driver_this,class_move\r"
        "1,SILVER STAR,2,2,1:02:3,2:03:1,3,2,N,Y,D\r\r"
        "1,\"LUCKY, THE LAD\",4,5,1:01:0,2:01:2,1,0,Y,Y,S\r",
        // A byte order mark, every field quoted, blank lines.
        "\xEF\xBB\xBF\"race\",\"horse_name\",\"post_last\",\"post_this\",\"half_time\","
        "\"final_time\",\"lengths_gained\",\"parked_out\",\"driver_last\",\"driver_this\","
        "\"class_move\"\n\n"
        "\"1\",\"SILVER STAR\",\"2\",\"2\",\"1:02:3\",\"2:03:1\",\"3\",\"2\",\"N\",\"Y\",\"D\"\n\n"
        "\"1\",\"LUCKY, THE "
        "LAD\",\"4\",\"5\",\"1:01:0\",\"2:01:2\",\"1\",\"0\",\"Y\",\"Y\",\"S\"\n",
        // Another column order, and the tier columns given though no post asks for them.
        "class_move,driver_this,driver_last,parked_out,lengths_gained,final_time,half_time,"
        "post_this,post_last,horse_name,race,tier_last,tier_this\n"
        "D,Y,N,2,3,2:03:1,1:02:3,2,2,SILVER STAR,1,,\n"
        "S,Y,Y,0,1,2:01:2,1:01:0,5,4,\"LUCKY, THE LAD\",1,1,1\n",
    };
    // The race column is in the header here, so its place may move as well: the last variant has
    // it third from the end.
    for (const std::string& v : variants)
        EXPECT_EQ(ranked_csv(v, harness::horse_card_rules()), expected);
}

std::string misspelt_dog_name() {
    std::string text = card_of(kDog, {});
    return text.replace(text.find("dog_name"), 8, "dg_name");
}

TEST(CardFile, HeaderAndShapeFaultsAreNamedWithTheirLine) {
    struct Case {
        std::string text;
        std::vector<std::string> faults;
    } cases[] = {
        {"", {"c.csv:1: no header row naming the columns"}},
        {misspelt_dog_name(),
         {"c.csv:1: column \"dg_name\" is not a column of a houndcap card",
          "c.csv:1: the column \"dog_name\" is missing"}},
        {card_of(kDog, {}).replace(card_of(kDog, {}).size() - 1, 0, ",box"),
         {"c.csv:1: column \"box\" is named twice"}},
        {card_of(kDog, {{}}) + "1,2\n", {"c.csv:3: 2 fields where the header names 13"}},
        {card_of(kDog, {{}}) + "\"1,2\n3\n", {"c.csv:3: a quoted field is never closed"}},
        {card_of(kDog, {{}, {}}).replace(card_of(kDog, {{}}).size() + 2, 0, "x\"y"),
         {"c.csv:3: a quote out of place: a quoted field must be quoted whole, and a quote "
          "inside it doubled"}},
        {"race," + card_of(kDog, {}).substr(0, card_of(kDog, {}).find('\n')) + "\n," +
             card_of(kDog, {{}}).substr(card_of(kDog, {}).size()),
         {"c.csv:2: race \"\": every row of a card with races names its race"}},
        {card_of(kDog, {{{"dog_name", "\xff"}}}),
         {"c.csv:2: dog_name: the value is not UTF-8 text"}},
        {card_of(kDog, {}), {"c.csv:1: no entrants: a row per entrant follows the header"}},
        // Each CR alone ends a line as LF and CRLF do.
        {[] {
             // A header and three rows, the third bad, so its line is 4.
             std::string text = card_of(kDog, {{}, {}, {{"box", "0"}}});
             std::replace(text.begin(), text.end(), '\n', '\r');
             return text.replace(text.find('\r'), 1, "\r\n");
         }(),
         {"c.csv:4: box \"0\": The minimum value allowed in this field is  1"}},
        {"\n" + card_of(kDog, {}) + "\r\n\n",
         {"c.csv:2: no entrants: a row per entrant follows the header"}},
        // What the file holds is quoted in a message with its control characters escaped, so
        // that each message stays one line and nothing reaches the terminal as a command.
        {card_of(kDog, {}).replace(0, 0, "d\xffg\xc2\x85,"),
         {"c.csv:1: column \"d\\xffg\\u0085\" is not a column of a houndcap card"}},
        {card_of(kDog, {{{"dog_name", "A\nB\x1b[2J"}}}),
         {"c.csv:2: dog_name \"A\\x0aB\\x1b[2J\": a name holds letters (with their accents), "
          "digits, spaces and punctuation only"}},
        // A race's name goes into the text table as it stands.
        {"race," + card_of(kDog, {{{"dog_name", "X"}}})
                       .replace(card_of(kDog, {}).size(), 0,
                                "\"2\n\xc2\x9b"
                                "31m\","),
         {"c.csv:2: race \"2\\x0a\\u009b31m\": a race's name is one line of printable "
          "characters"}},
    };
    for (const Case& c : cases) {
        // The text may hold control characters and long rows, but it is the one thing that tells
        // these cases apart.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(faults(card::read_card(c.text, "c.csv", hound::dog_card_rules())), c.faults);
    }
}

TEST(CardRanking, RacesInFileOrderTiesShareARankNegativeRatingsRankLast) {
    // The horse's base has no race column, so it is added here; the rows then override its value.
    Values with_race = kHorse;
    with_race["race"] = "1";
    // Race B's rows stand on both sides of race A's, so rows are gathered by race name and not by
    // being neighbours. LOW keeps the base's tier_last of 2 though its last post is 1, where a
    // tier does not count.
    const auto read = card::read_card(
        card_of(with_race, {{{"race", "B"},
                             {"horse_name", "LOW"},
                             {"half_time", "1:19:4"},
                             {"final_time", "2:23:4"},
                             {"post_this", "8"},
                             {"post_last", "1"},
                             {"lengths_gained", "0"},
                             {"class_move", "U"},
                             {"driver_this", "N"},
                             {"driver_last", "Y"},
                             {"parked_out", "0"}},
                            {{"race", "A"}, {"horse_name", "ONE"}},
                            {{"race", "B"}, {"horse_name", "TOP"}},
                            {{"race", "B"}, {"horse_name", "TWIN"}},
                            {{"race", "B"}, {"horse_name", "THIRD"}, {"parked_out", "0"}}}),
        "c.csv", harness::horse_card_rules());
    ASSERT_EQ(faults(read), std::vector<std::string>{});
    const auto& races = std::get<std::vector<card::Race>>(read);
    ASSERT_EQ(races.size(), 2u);
    // B appears first in the file and so comes first, although A sorts before it.
    EXPECT_EQ(races[0].name, "B");
    EXPECT_EQ(races[1].name, "A");
    // A flat copy of what the test compares in a placing. The defaulted == lets whole vectors be
    // compared in one step.
    struct Seen {
        int rank;
        std::string name;
        // Points behind the race's top rating, so the leader has 0 and a negative rating adds up:
        // 230 - (-50) = 280.
        int rating, behind;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> b;
    // Taken in the order the card holds them, so the comparison below checks the sorting as well
    // as the ranks.
    for (const auto& p : races[0].placings)
        b.push_back({p.rank, p.entrant.name, p.entrant.breakdown.rating(), p.behind});
    // The two at 230 share rank 1 and keep their order in the file; the next rank is then 3, since
    // two horses stand ahead. THIRD loses 24 points with its two parked-out turns: 230 - 206.
    EXPECT_EQ(
        b,
        (std::vector<Seen>{
            {1, "TOP", 230, 0}, {1, "TWIN", 230, 0}, {3, "THIRD", 206, 24}, {4, "LOW", -50, 280}}));
}

// --- What is written -------------------------------------------------------------------------

std::vector<card::Race> sample(const Values& base, const card::CardRules& rules,
                               const std::vector<Values>& rows) {
    // For cards known to be good: a refused one makes std::get throw, which fails the test without
    // showing the faults.
    return std::get<std::vector<card::Race>>(card::read_card(card_of(base, rows), "c", rules));
}

TEST(CardOutput, CsvHasTheHeaderThenARowPerEntrant) {
    const auto& rules = hound::dog_card_rules();
    // The second name holds both a comma and quotes, so it must come out quoted with its inner
    // quotes doubled. Box 4 costs it 5 box points and 11 of running style, 121 down to 105.
    const auto races = sample(kDog, rules, {{}, {{"dog_name", "2 \"QUOTED\", DOG"}, {"box", "4"}}});
    // The chances can be checked by hand: the dogs are 16 points apart and the figures fit
    // exp(-0.05 * 16) = 0.4493, so the leader has 1 / 1.4493 = 0.68997 and its fair odds are
    // 1.4493. No price was given, so the four cells from morning_line to value_against are empty.
    EXPECT_EQ(card::card_csv(races, rules, rules.default_scale),
              "race,rank,name,box,rating,behind,base,speed,class_change,box_points,running_style,"
              "early_speed,beaten_favourite,top_kennel,probability,fair_odds,morning_line,odds,"
              "value,value_against,scratched\n"
              "1,1,4 FAST EDDIE,1,121,0,50,7,10,5,26,18,5,0,0.6899744811276126,1.4493289641172211,"
              ",,,,N\n"
              "1,2,\"2 \"\"QUOTED\"\", DOG\",4,105,16,50,7,10,0,15,18,5,0,0.3100255188723874,"
              "3.225540928492469,,,,,N\n");
}

TEST(CardOutput, JsonIsOneDocumentOfRacesEntrantsAndPoints) {
    const auto& rules = harness::horse_card_rules();
    const auto races = sample(kHorse, rules, {{}});
    // Parsing the output is a check in itself, as parse throws unless the text is one complete
    // JSON document.
    const auto doc = nlohmann::json::parse(card::card_json(races, rules, rules.default_scale));
    EXPECT_EQ(doc["program"], "harncap");
    EXPECT_EQ(doc["factors"].size(), 7u);
    const auto& e = doc["races"][0]["entrants"][0];
    // The card has no race column, and its single race is then named 1.
    EXPECT_EQ(doc["races"][0]["race"], "1");
    EXPECT_EQ(e["rank"], 1);
    EXPECT_EQ(e["name"], "SILVER STAR");
    EXPECT_EQ(e["rating"], 230);
    EXPECT_EQ(e["behind"], 0);
    // The points are written already doubled, in the units of the final rating: 88 here stands for
    // 44 points before doubling, and the 4 below for 2.
    EXPECT_EQ(e["points"]["final_time_term"], 88);
    EXPECT_EQ(e["points"]["post_position_term"], 4);
    // Adding up the factors guards against one being left out or written undoubled: they must give
    // 230 and not 115.
    int sum = 0;
    for (auto& [name, points] : e["points"].items()) sum += points.get<int>();
    EXPECT_EQ(sum, 230);
}

TEST(CardOutput, TextFitsEightyColumnsWithLongNamesOnALineOfTheirOwn) {
    for (const auto* rules : {&harness::horse_card_rules(), &hound::dog_card_rules()}) {
        // Comparing addresses works because each rules function returns a reference to one lasting
        // object, so the same pointer comes back on a second call.
        const Values& base = rules == &harness::horse_card_rules() ? kHorse : kDog;
        const std::string name_column =
            rules == &harness::horse_card_rules() ? "horse_name" : "dog_name";
        // The first name fills the 29 characters a horse's name may have, the widest case for the
        // layout. The two rows differ only in name, so they tie.
        const auto races =
            sample(base, *rules,
                   {{{name_column, "A NAME OF TWENTY-NINE LETTERS"}}, {{name_column, "SHORT"}}});
        const std::string text = card::card_text(races, *rules, rules->default_scale);
        size_t start = 0, lines = 0;
        while (start < text.size()) {
            // Steps through the text a line at a time, with start set just past each line end
            // found. It counts on the text ending in a line end.
            const size_t end = text.find('\n', start);
            // Length here is in bytes, which equals columns because these names are plain ASCII.
            EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
            start = end + 1;
            ++lines;
        }
        // The line end straight after the name shows that the long name's figures go on a line of
        // their own.
        EXPECT_NE(text.find("   1 A NAME OF TWENTY-NINE LETTERS\n"), std::string::npos) << text;
        // The heading follows the race's title directly; the race has no name in the card and is
        // shown as 1.
        EXPECT_NE(text.find("Race 1\nRank Name"), std::string::npos) << text;
        EXPECT_NE(text.find("   1 SHORT"), std::string::npos) << text;  // the same rating
    }
}

TEST(CardRun, ExitStatusesAndNothingOnStandardOutputAfterAFault) {
    namespace fs = std::filesystem;
    // The process number keeps test programs that run at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("card_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed out. Binary mode keeps the line ends as given on every
        // platform.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    const std::string good = write("good.csv", card_of(kDog, {{}}));
    const std::string bad = write("bad.csv", card_of(kDog, {{{"box", "0"}}}));
    struct Case {
        std::string path;
        int status;
        // Output and errors exclude each other: true means bytes on out and none on err, false the
        // reverse.
        bool output;
    };
    // Two kinds of failure have different statuses: a card that was read and found faulty, and a
    // path that gives no card to read.
    std::vector<Case> cases = {
        {good, 0, true},
        {bad, card::kExitDataError, false},
        {(dir / "missing.csv").string(), card::kExitNoInput, false},
        {dir.string(), card::kExitNoInput, false},  // a folder is not a card
    };
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    // Nor are files that never end or that wait for a writer: refused at once, not read.
    mkfifo((dir / "fifo").c_str(), 0600);
    // Reading any of these to its end would never finish, or would block in opening the pipe, so a
    // regression here shows as a hanging test and not as a failed comparison.
    for (const std::string& endless :
         {std::string("/dev/zero"), std::string("/dev/urandom"), (dir / "fifo").string()})
        cases.push_back({endless, card::kExitNoInput, false});
#endif
    for (const Case& c : cases) {
        // Fresh files for each case, so a position above zero afterwards can only come from this
        // run.
        std::FILE* out = testing_support::temporary_file();
        std::FILE* err = testing_support::temporary_file();
        // The path names the card in each of these cases; stdin is passed because the call needs
        // an input stream, which is read when the path is "-".
        EXPECT_EQ(card::rate_file(c.path, {card::Format::csv, {}}, hound::dog_card_rules(), stdin,
                                  out, err),
                  c.status)
            << c.path;
        // The position in a newly opened file is the number of bytes written so far, so nothing
        // has to be read back.
        EXPECT_EQ(std::ftell(out) > 0, c.output) << c.path;
        EXPECT_EQ(std::ftell(err) > 0, !c.output) << c.path;
        std::fclose(out);
        std::fclose(err);
    }
    // Takes away the folder with the cards in it, and the pipe where one was made.
    fs::remove_all(dir);
}

}  // namespace

namespace {

// --- The race night's columns ----------------------------------------------------------------

std::vector<card::Race> races_of(const std::string& text, const card::CardRules& rules) {
    const Read read = card::read_card(text, "c", rules);
    // An expectation and not an assertion, since gtest's ASSERT macros return without a value and
    // cannot stand in a function that returns one. The faults are still reported here with the
    // text of the card.
    EXPECT_EQ(faults(read), std::vector<std::string>{}) << text;
    // A refused card gives no races, so a caller's check on the number of races stops its test
    // before anything is indexed.
    return std::holds_alternative<std::vector<card::Race>>(read)
               ? std::get<std::vector<card::Race>>(read)
               : std::vector<card::Race>{};
}

TEST(CardRaceNight, EachColumnTakesWhatItShouldAndRefusesTheRestWithItsPlace) {
    const auto& rules = hound::dog_card_rules();
    struct Case {
        // Fractional and decimal odds share the columns morning_line and odds, so a bare 3 is
        // refused there as it could be 3-1 or 3.00. Odds paid in win_odds are decimal only, and a
        // bare 4 is taken.
        Values change;
        std::string fault;  // empty: taken
    } const cases[] = {
        {{{"scratched", "Y"}}, ""},
        {{{"scratched", "n"}}, ""},
        {{{"scratched", ""}}, ""},
        {{{"scratched", "yes"}},
         "c:2: scratched \"yes\": scratched is Y, or N or empty for a starter"},
        {{{"morning_line", "5/2"}}, ""},
        {{{"morning_line", "EVEN"}}, ""},
        {{{"morning_line", "3"}},
         "c:2: morning_line \"3\": write 3-1 for fractional odds or 3.00 for decimal odds"},
        {{{"morning_line", "0-1"}}, "c:2: morning_line \"0-1\": odds of 0 pay nothing"},
        {{{"odds", "5-2"}}, ""},
        {{{"odds", "3.50"}}, ""},
        {{{"odds", "even"}}, ""},
        {{{"odds", "3"}},
         "c:2: odds \"3\": write 3-1 for fractional odds or 3.00 for decimal odds"},
        {{{"finish", "1"}}, ""},
        {{{"finish", "0"}},
         "c:2: finish \"0\": the finishing position is a whole number from 1 (the winner) to 99"},
        {{{"finish", "1st"}},
         "c:2: finish \"1st\": the finishing position is a whole number from 1 (the winner) to 99"},
        {{{"finish", "3"}, {"scratched", "Y"}},
         "c:2: finish \"3\": a scratched entrant did not run, so it has no finish"},
        {{{"win_odds", "4.20"}}, ""},
        {{{"win_odds", "4"}}, ""},
        {{{"win_odds", "5-2"}},
         "c:2: win_odds \"5-2\": odds paid are decimal, stake included: a $2 payout of $8.40 is "
         "4.20"},
        {{{"win_odds", "1.00"}},
         "c:2: win_odds \"1.00\": the odds must pay more than the stake back"},
        // With the row's own faults, every one.
        {{{"box", "0"}, {"scratched", "X"}},
         "c:2: box \"0\": The minimum value allowed in this field is  1\n"
         "c:2: scratched \"X\": scratched is Y, or N or empty for a starter"},
    };
    for (const Case& c : cases) {
        Values row = kDog;
        // The columns must be in the base for card_of to name them in the header. Left empty they
        // count as not given, so each case sees only its own change.
        for (const char* column : {"scratched", "morning_line", "finish", "win_odds", "odds"})
            row[column] = "";
        const Read read = card::read_card(card_of(row, {c.change}), "c", rules);
        std::string joined;
        // Several faults are joined by line ends, so one string can stand for none, one or many.
        for (const std::string& f : faults(read)) joined += (joined.empty() ? "" : "\n") + f;
        // The label is the change's alphabetically first column, enough to find the case in the
        // table.
        EXPECT_EQ(joined, c.fault) << c.change.begin()->first << " " << c.change.begin()->second;
    }
}

TEST(CardRaceNight, TheScratchedAreLeftOutOfTheRanksAndTheChancesAndListedAfter) {
    const auto& rules = harness::horse_card_rules();
    // SILVER STAR 230 twice (one scratched), a slower horse, their morning lines.
    Values base = kHorse;
    // Added empty, so that a row may set either column without the others becoming scratched or
    // priced.
    base["scratched"] = base["morning_line"] = "";
    // TOP is scratched and stands first in the file, so neither its place nor its rating may keep
    // it among the starters.
    const std::string text =
        card_of(base, {{{"horse_name", "TOP"}, {"scratched", "Y"}, {"post_this", "3"}},
                       {{"morning_line", "4-1"}},
                       {{"horse_name", "SLOW"}, {"half_time", "1:04:0"}, {"morning_line", "9-5"}}});
    const auto races = races_of(text, rules);
    ASSERT_EQ(races.size(), 1u);
    const card::Race& race = races[0];
    // Placings hold the starters only; the scratched horse is in a list of its own.
    ASSERT_EQ(race.placings.size(), 2u);
    EXPECT_EQ(race.placings[0].entrant.name, "SILVER STAR");
    EXPECT_EQ(race.placings[0].rank, 1);
    EXPECT_EQ(race.placings[1].rank, 2);  // the scratched twin does not share first place
    ASSERT_EQ(race.scratched.size(), 1u);
    EXPECT_EQ(race.scratched[0].name, "TOP");
    // The logit over the two starters, at the program's scale and at one given.
    for (double scale : {rules.default_scale, 0.0, 0.2}) {
        const auto p = card::win_chances(race, scale);
        // The leader is 0 behind, so the gap is negative or zero and the second starter's chance
        // is the leader's times exp(scale * gap), which is at most 1.
        const double gap = race.placings[0].behind - race.placings[1].behind;
        ASSERT_EQ(p.size(), 2u);
        EXPECT_NEAR(p[0] + p[1], 1, 1e-12);
        EXPECT_NEAR(p[1] / p[0], std::exp(scale * gap), 1e-12) << scale;
    }
    // A scale set by hand, to show that the one passed in is both used for the chances and written
    // in the document.
    const double scale = 0.02;
    const auto doc = nlohmann::json::parse(card::card_json(races, rules, scale));
    EXPECT_EQ(doc["scale"], scale);
    const auto& e = doc["races"][0]["entrants"];
    // Starters come first in rank order and the scratched after them, so index 2 is TOP.
    ASSERT_EQ(e.size(), 3u);
    const auto p = card::win_chances(race, scale);
    // Exact equality holds only if the JSON carries enough digits to read back the very same
    // double, so a shorter number format would fail here.
    EXPECT_EQ(e[0]["probability"].get<double>(), p[0]);
    EXPECT_EQ(e[0]["fair_odds"].get<double>(), 1 / p[0]);
    // Fractional odds are stored as decimal with the stake included: 4-1 is 4 / 1 + 1 = 5.0, and
    // 9-5 below is 9 / 5 + 1 = 2.8.
    EXPECT_EQ(e[0]["morning_line"].get<double>(), 5.0);
    // Value is the decimal price times the chance, the return expected for each unit staked; above
    // 1 the price is better than fair.
    EXPECT_DOUBLE_EQ(e[0]["value"].get<double>(), 5.0 * p[0]);
    EXPECT_EQ(e[0]["scratched"], false);
    EXPECT_EQ(e[1]["morning_line"].get<double>(), 2.8);
    EXPECT_EQ(e[2]["name"], "TOP");
    EXPECT_EQ(e[2]["scratched"], true);
    // The keys are still present for a scratched horse but null, since it has no rank and no
    // chance.
    EXPECT_TRUE(e[2]["rank"].is_null());
    EXPECT_TRUE(e[2]["probability"].is_null());
    const std::string csv = card::card_csv(races, rules, scale);
    // The scratched row keeps its race, name, post and rating, with the rank and the points behind
    // left empty.
    EXPECT_NE(csv.find("\n1,,TOP,3," + std::to_string(race.scratched[0].rating()) + ",,"),
              std::string::npos)
        << csv;
    EXPECT_TRUE(csv.ends_with(",,,,,Y\n")) << csv;
    // The leader of two starters has at least half the chance, so at 5.0 its value is 2.5 or more
    // and the key to the overlay mark has to appear.
    const std::string shown = card::card_text(races, rules, scale);
    EXPECT_NE(shown.find("\nScratched: TOP\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("marks an overlay"), std::string::npos) << shown;
}

// The tote's odds, where a starter has them, are what its value is worked out against: the
// morning line is the track's guess of hours before.
TEST(CardRaceNight, TheTotesOddsMoveTheValueOffTheMorningLine) {
    const auto& rules = harness::horse_card_rules();
    Values base = kHorse;
    // Both starters have the same morning line, so a difference in what their value is held
    // against comes from the odds column alone.
    base["morning_line"] = "4-1";
    base["odds"] = "";
    const std::string text = card_of(
        base,
        {{{"odds", "9-5"}}, {{"horse_name", "SLOW"}, {"half_time", "1:04:0"}, {"post_this", "3"}}});
    const auto races = races_of(text, rules);
    ASSERT_EQ(races.size(), 1u);
    const double scale = rules.default_scale;
    // Worked out once from the same race and scale, so the expected values below are built from
    // the very chances the writers use.
    const auto p = card::win_chances(races[0], scale);
    const auto doc = nlohmann::json::parse(card::card_json(races, rules, scale));
    const auto& e = doc["races"][0]["entrants"];
    // The SILVER STAR row starts from post 2 and rates above SLOW, so it is entrant 0.
    EXPECT_EQ(e[0]["post"], 2);
    EXPECT_EQ(e[0]["odds"].get<double>(), 2.8);
    EXPECT_EQ(e[0]["value_against"], "odds");
    // Had the morning line been used, this would be 5.0 times the chance and not 2.8.
    EXPECT_DOUBLE_EQ(e[0]["value"].get<double>(), 2.8 * p[0]);
    EXPECT_TRUE(e[1]["odds"].is_null());
    EXPECT_EQ(e[1]["value_against"], "morning_line");
    // With the odds cell empty, the value falls back to the morning line.
    EXPECT_DOUBLE_EQ(e[1]["value"].get<double>(), 5.0 * p[1]);
    const std::string csv = card::card_csv(races, rules, scale);
    // Reads morning line, odds, value, what it was held against, not scratched. exact_number gives
    // the same digits as the CSV writer, which a number typed here could miss in its last place.
    EXPECT_NE(csv.find(",5.0,2.8," + card::exact_number(2.8 * p[0]) + ",odds,N\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",5.0,," + card::exact_number(5.0 * p[1]) + ",morning_line,N\n"),
              std::string::npos)
        << csv;
    // Without a price, nothing to hold the chance against.
    const auto bare = races_of(card_of(kHorse, {{}}), rules);
    EXPECT_TRUE(nlohmann::json::parse(
                    card::card_json(bare, rules, scale))["races"][0]["entrants"][0]["value_against"]
                    .is_null());
    // The text gives both prices and the value of the one used, the tote's first.
    const std::string shown = card::card_text(races, rules, scale);
    EXPECT_NE(shown.find("Rank Post Name         Win %   Fair     ML   Odds  Value\n"),
              std::string::npos)
        << shown;
    // The text shows prices as fractions, 4-1 and 9-5, where JSON and CSV have 5.0 and 2.8.
    EXPECT_NE(shown.find("    4-1    9-5"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Odds are the tote's"), std::string::npos) << shown;
}

TEST(CardRaceNight, LikelySlipsAreWarnedOfAndTheCardRatedAllTheSame) {
    struct Case {
        const card::CardRules* rules;
        const Values* base;
        // Rows left unchanged share the base dog's box 1, which is why dogs A and B in the second
        // case clash while C, moved to box 2, does not.
        std::vector<Values> rows;
        // A warning is given at the later of two matching lines and points back to the earlier.
        // Names are matched after capitals are made, so 4 fast eddie meets 4 FAST EDDIE.
        std::vector<std::string> warnings;
    } const cases[] = {
        {&hound::dog_card_rules(),
         &kDog,
         {{{"box", "1"}}, {{"dog_name", "4 fast eddie"}, {"box", "2"}}},
         {"c:3: warning: race \"1\": the name \"4 FAST EDDIE\" is on line 2 too"}},
        {&hound::dog_card_rules(),
         &kDog,
         {{{"dog_name", "A"}}, {{"dog_name", "B"}}, {{"dog_name", "C"}, {"box", "2"}}},
         {"c:3: warning: race \"1\": box 1 is on line 2 too"}},
        // A scratched twin, or one in another race, is no slip.
        {&hound::dog_card_rules(),
         &kDog,
         {{{"dog_name", "A"}, {"race", "1"}},
          {{"dog_name", "A"}, {"race", "2"}},
          {{"dog_name", "B"}, {"race", "1"}, {"scratched", "Y"}}},
         {}},
        {&harness::horse_card_rules(),
         &kHorse,
         {{{"tier_this", "2"}}},
         {"c:2: warning: tier_this \"2\": a post of 8 or below has no tier, so it is not counted"}},
    };
    for (const Case& c : cases) {
        Values base = *c.base;
        // Set for each case, as the third one changes both race and scratched and card_of needs
        // them in the header.
        base["race"] = "1";
        base["scratched"] = "";
        std::vector<std::string> warned;
        // races_of also expects no faults, which is the second half of the test: a warned card is
        // still rated. Warnings are held by race, so those of all races are joined here.
        for (const card::Race& race : races_of(card_of(base, c.rows), *c.rules))
            warned.insert(warned.end(), race.warnings.begin(), race.warnings.end());
        EXPECT_EQ(warned, c.warnings);
    }
}

TEST(CardFile, ARowOfEmptyFieldsIsNoEntrant) {
    // As a spreadsheet saves the rows below its last: a comma for each column but the first.
    std::string text = card_of(kDog, {{}});
    // Twelve commas make 13 empty fields, as many as the header names, so these rows have the
    // right length and are passed over for being empty. One ends in LF and one in CRLF.
    text += std::string(kDog.size() - 1, ',') + "\n" + std::string(kDog.size() - 1, ',') + "\r\n";
    const auto races = races_of(text, hound::dog_card_rules());
    ASSERT_EQ(races.size(), 1u);
    EXPECT_EQ(races[0].placings.size(), 1u);
}

TEST(CardFile, AFileNamedWithControlsIsNamedInEscapes) {
    // One column alone leaves the others missing, so faults are certain, and each is placed by the
    // name of the file. The name holds an escape and a bell, which a terminal would act on.
    const Read read = card::read_card("dog_name\n", "a\x1b]0;x\x07.csv", hound::dog_card_rules());
    ASSERT_FALSE(faults(read).empty());
    EXPECT_TRUE(faults(read).front().starts_with("a\\x1b]0;x\\x07.csv:1: "))
        << faults(read).front();
}

TEST(CardRaceNight, ARaceNamedWithBlanksAroundItIsTheSameRace) {
    // The base's race is empty only to bring the column into the header; both rows fill it.
    Values base = kDog;
    base["race"] = "";
    const auto races =
        races_of(card_of(base, {{{"race", "7"}}, {{"race", " 7 "}, {"dog_name", "B"}}}),
                 hound::dog_card_rules());
    // Blanks are taken off before races are told apart: otherwise " 7 " would make a second race
    // of one dog. Both dogs have box 1, which draws a warning and not a fault.
    ASSERT_EQ(races.size(), 1u);
    EXPECT_EQ(races[0].name, "7");
    EXPECT_EQ(races[0].placings.size(), 2u);
}

}  // namespace

namespace {

// --- What a spreadsheet and a slip make of a card ---------------------------------------------

TEST(CardValues, ASpreadsheetsBlanksClockTimesAndAClassBesideOtherFaults) {
    const auto& rules = harness::horse_card_rules();
    struct Case {
        // Blanks are taken off before a value is measured: " D " is three characters in a field of
        // one. Two digits after the second colon mark 2:03:10 as a clock time, where 2:03:9 gets
        // the message about fifths.
        Values change;
        // A post of 44 is refused for itself and is not asked for its tier as well, though
        // tier_this is empty; a valid post of 10 would be.
        std::vector<std::string> faults;
    } const cases[] = {
        // Blanks around a value, as a spreadsheet's cell may hold them, are no fault.
        {{{"lengths_gained", " 5"}, {"post_last", " 3 "}, {"class_move", " D "}}, {}},
        {{{"half_time", "01:02:03 AM"}},
         {"c:2: half_time \"01:02:03 AM\": a clock time, as a spreadsheet writes one: write the "
          "race time as m:ss:f (1:02:3), in a column formatted as text"}},
        {{{"final_time", "2:03:10"}},
         {"c:2: final_time \"2:03:10\": a clock time, as a spreadsheet writes one: write the race "
          "time as m:ss:f (1:02:3), in a column formatted as text"}},
        // A class the record refuses is named beside a bad post, not only alone.
        {{{"class_move", "Z"}}, {"c:2: class_move \"Z\": You didn't fill in the CLASS field."}},
        {{{"class_move", "Z"}, {"post_this", "44"}},
         {"c:2: post_this \"44\": The maximum value allowed in this field is  18",
          "c:2: class_move \"Z\": You didn't fill in the CLASS field."}},
    };
    // As in the row's other faults, the order is that of the rules: post_this is named before
    // class_move.
    for (const Case& c : cases)
        EXPECT_EQ(faults(card::read_card(card_of(kHorse, {c.change}), "c", rules)), c.faults)
            << c.change.begin()->first;
}

TEST(CardRun, AnotherProgramsCardIsNamedInOneLine) {
    // The cards that can be recognised besides the one asked for. The list holds both programs,
    // the one being run included.
    const card::CardRules* others[] = {&harness::horse_card_rules(), &hound::dog_card_rules()};
    std::FILE* in = testing_support::temporary_file();
    const std::string text = card_of(kDog, {{}});
    std::fwrite(text.data(), 1, text.size(), in);
    // Back to the start after writing, so that the card is read from its first byte.
    std::rewind(in);
    std::FILE* out = testing_support::temporary_file();
    std::FILE* err = testing_support::temporary_file();
    // The path "-" means the stream passed as input, and its messages carry the name (standard
    // input). The dog card is given to the horse rules on purpose.
    EXPECT_EQ(card::rate_file("-", {card::Format::text, {}, others}, harness::horse_card_rules(),
                              in, out, err),
              card::kExitDataError);
    // C streams need a repositioning between writing and reading; this does that and returns to
    // the start of what was said.
    std::rewind(err);
    char line[256] = {};
    std::string said;
    while (std::fgets(line, sizeof line, err)) said += line;
    // All of the error output is compared, so a list of unknown and missing columns beside this
    // line would fail.
    EXPECT_EQ(said,
              "(standard input):1: a houndcap card, not a harncap one: rate it with houndcap\n");
    for (std::FILE* f : {in, out, err}) std::fclose(f);
}

}  // namespace

namespace {

// --- Cards as spreadsheets save them ---------------------------------------------------------

struct Rated {
    // The exit status that rate_file returned: 0 for a rated card, even one with warnings.
    int status;
    // Everything written to each stream. A rated card may still have text in err, as warnings go
    // there.
    std::string out, err;
};

// --rate of a text on standard input.
Rated rate_text(const std::string& text, const card::CardRules& rules,
                card::Format format = card::Format::csv) {
    std::FILE* in = testing_support::temporary_file();
    std::fwrite(text.data(), 1, text.size(), in);
    std::rewind(in);
    std::FILE* out = testing_support::temporary_file();
    std::FILE* err = testing_support::temporary_file();
    // The streams are filled during the call; out and err start empty and are read back below.
    Rated r{card::rate_file("-", {format, {}}, rules, in, out, err), {}, {}};
    // The pairs hold pointers into r, so the loop fills the result in place.
    for (auto [file, into] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
        std::rewind(file);
        char buffer[4096];
        // Reads by count until nothing is left, so zero bytes and long lines come through
        // unchanged.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            into->append(buffer, n);
    }
    for (std::FILE* f : {in, out, err}) std::fclose(f);
    return r;
}

// The card with cells added at the end of its header, and at the end of every row.
std::string with_own_columns(const std::string& card, const std::string& header_cells,
                             const std::string& row_cells) {
    std::string out;
    // Works line by line, so no cell of the card may hold a line break, and the last line must end
    // in one as card_of's do.
    for (size_t at = 0; at < card.size();) {
        const size_t end = card.find('\n', at);
        // Position 0 is the header; each later line is a row.
        out += card.substr(at, end - at) + (at == 0 ? header_cells : row_cells) + "\n";
        at = end + 1;
    }
    return out;
}

TEST(CardSpreadsheet, ColumnsOfTheUsersOwnAreReadPastAndNamedOnce) {
    const auto& rules = harness::horse_card_rules();
    // Two horses, so that a warning given for each row would show up as a repeat.
    const std::string plain = card_of(kHorse, {{}, {{"horse_name", "OTHER"}, {"post_this", "3"}}});
    // A notes column, Excel's empty cells after the last column, in the header and the rows.
    const std::string spreadsheet =
        with_own_columns(plain, ",notes,trainer,,", ",\"fast, late\",J. SMITH,,");
    const Rated r = rate_text(spreadsheet, rules);
    EXPECT_EQ(r.status, 0) << r.err;
    // One line for both columns, and none for the empty header cells.
    EXPECT_EQ(r.err,
              "(standard input):1: warning: columns harncap does not use, read past: \"notes\", "
              "\"trainer\"\n");
    // The user's columns leave no trace in the output.
    EXPECT_EQ(r.out, rate_text(plain, rules).out);
    // Rows that stop at the last named column rate as well.
    EXPECT_EQ(rate_text(with_own_columns(plain, ",notes,,", ",x"), rules).status, 0);
    // A row of another length is still a fault, counted against the named columns.
    const Rated short_row = rate_text(with_own_columns(plain, ",notes,,", ""), rules);
    EXPECT_EQ(short_row.err,
              "(standard input):2: 12 fields where the header names 13\n"
              "(standard input):3: 12 fields where the header names 13\n");
}

TEST(CardSpreadsheet, ACardSavedWithSemicolonsOrTabsIsNamedInOneLine) {
    const auto& rules = hound::dog_card_rules();
    const std::string commas = card_of(kDog, {{}});
    struct Case {
        char separator;
        // Whether each cell is put in quotes, which hides the separator from a look at unquoted
        // text only.
        bool quoted;
        const char* said;
    } cases[] = {
        {';', false, "semicolons (;)"}, {';', true, "semicolons (;)"}, {'\t', false, "tabs"}};
    for (const Case& c : cases) {
        std::string text;
        // Rewrites the comma card character by character. This is sound for kDog because none of
        // its values holds a comma or a quote.
        for (char ch : commas) {
            if (ch == ',')
                text +=
                    c.quoted ? std::string("\"") + c.separator + "\"" : std::string(1, c.separator);
            else if (ch == '\n' && c.quoted)
                text += "\"\n\"";
            else
                text += ch;
        }
        // The loop leaves the outermost quotes wrong: a,b and a line end become a";"b"⏎" without
        // an opening quote and with one too many after the last line end. Adding the first and
        // cutting the last mends both.
        if (c.quoted) text = "\"" + text.substr(0, text.size() - 1);
        SCOPED_TRACE(text);
        const std::string expected = std::string("(standard input):1: the columns are split by ") +
                                     c.said +
                                     ", not commas: save the card as CSV, with commas between "
                                     "the values\n";
        const Rated r = rate_text(text, rules);
        EXPECT_EQ(r.status, card::kExitDataError);
        EXPECT_EQ(r.err, expected);
        // The same finding comes from read_card itself, without the line end that the printed
        // message has.
        EXPECT_EQ(faults(card::read_card(text, "(standard input)", rules)),
                  std::vector<std::string>{expected.substr(0, expected.size() - 1)});
    }
}

TEST(CardSpreadsheet, NamesInAnyScriptAreKeptByteForByte) {
    const auto& rules = harness::horse_card_rules();
    // The literal is split because a hex escape takes as many hex digits as follow, and the C of
    // CLAIR would be read as part of \x89. The same holds for \x85 only if a hex digit came next,
    // and S is none.
    const std::string eclair =
        "\xC3\x89"
        "CLAIR D'\xC3\x85SA";
    // The two horses differ only in name, so they tie and stay in file order.
    const std::string text =
        card_of(kHorse, {{{"horse_name", eclair}}, {{"horse_name", "\xC3\xa9t\xC3\xa9 lady"}}});
    const Rated csv = rate_text(text, rules);
    ASSERT_EQ(csv.status, 0) << csv.err;
    // The commas on both sides show that the whole cell is the name, with nothing added or lost.
    EXPECT_NE(csv.out.find("," + eclair + ","), std::string::npos) << csv.out;
    // Small ASCII letters are made capitals, as the name's field makes them; the rest is kept.
    EXPECT_NE(csv.out.find(",\xC3\xa9T\xC3\xa9 LADY,"), std::string::npos) << csv.out;
    const Rated json = rate_text(text, rules, card::Format::json);
    // JSON must be valid UTF-8, so parsing would throw if a letter had been cut in two.
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["races"][0]["entrants"][0]["name"], eclair);
    // The text lines its columns up by what a terminal shows, not by bytes: the two tie.
    const Rated shown = rate_text(text, rules, card::Format::text);
    auto line_of = [&](const std::string& name) {
        // Finds the line end before the name and starts just after it. On the first line rfind
        // gives npos, and adding 1 wraps it to 0, the start of the text.
        const size_t at = shown.out.rfind('\n', shown.out.find(name)) + 1;
        return shown.out.substr(at, shown.out.find('\n', at) - at);
    };
    // The first name is 14 bytes for 12 columns, as its two accented letters take two bytes each.
    // Tied horses have figures of equal width, so equal lines mean the names were padded alike.
    EXPECT_EQ(pc::text_columns(line_of(eclair)), pc::text_columns(line_of("LADY"))) << shown.out;
}

// A name or race a spreadsheet would take for a formula and run (OWASP's list: =, +, -, @, a tab,
// a carriage return first) is written in --rate's CSV after a ', which the spreadsheet shows it
// without; a plain number is left a number, the other formats and the card keep what was typed.
TEST(CardSpreadsheet, ATextCellASpreadsheetWouldRunIsWrittenAfterAQuote) {
    const auto& rules = harness::horse_card_rules();
    // Holds commas and quotes as well as the leading =, so the quote put before it and the usual
    // CSV quoting both apply to one cell.
    const std::string link = "=HYPERLINK(\"http://x\",\"y\")";
    Values base = kHorse;
    // A race named by a plain negative number, which must come out without the quote.
    base["race"] = "-1";
    base["scratched"] = "";
    // Each way of opening a formula that is not a control character is here once, beside A=B,
    // where the = is not first, and -14, a number.
    const std::string text =
        card_of(base, {{{"horse_name", "=1+1"}, {"post_this", "1"}},
                       {{"horse_name", "+SUM(A1:A9)"}, {"post_this", "2"}},
                       {{"horse_name", "@CMD"}, {"post_this", "3"}},
                       {{"horse_name", "-2+3"}, {"post_this", "4"}},
                       {{"horse_name", "A=B"}, {"post_this", "5"}},
                       {{"race", link}, {"horse_name", "-14"}},
                       {{"race", link}, {"horse_name", "=SCRATCHED"}, {"scratched", "Y"}}});
    const Rated csv = rate_text(text, rules);
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::vector<std::string> cells;  // each row's race and name
    std::istringstream lines(csv.out);
    std::string line;
    // The header is read and dropped.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // Each line is parsed as a CSV of its own, which holds as no cell here has a line break.
        // This undoes the CSV quoting, so what is compared is what a spreadsheet would see.
        const auto read = card::read_csv(line);
        const auto& fields = std::get<std::vector<card::CsvRecord>>(read).front().fields;
        // Fields 0 and 2 are the race and the name; 1, 3 and 4 are rank, post and rating.
        cells.push_back(fields[0] + " | " + fields[2]);
        // The numbers the program writes stay numbers: the rank, the rating.
        if (fields[2] != "'=SCRATCHED") {
            // Not asked of the scratched horse, which has no rank.
            EXPECT_EQ(fields[1].find_first_not_of("0123456789"), std::string::npos) << line;
        }
        // Digits alone, so a minus would fail too: these horses differ from the base in post and
        // rate above zero.
        EXPECT_EQ(fields[4].find_first_not_of("0123456789"), std::string::npos) << line;
    }
    // Sorted so that the check does not rest on how a post changes the rating. The apostrophe
    // sorts before the minus, which puts the race with the link first.
    std::sort(cells.begin(), cells.end());
    const std::string quoted_link = "'" + link;
    EXPECT_EQ(cells,
              (std::vector<std::string>{quoted_link + " | '=SCRATCHED", quoted_link + " | -14",
                                        "-1 | '+SUM(A1:A9)", "-1 | '-2+3", "-1 | '=1+1",
                                        "-1 | '@CMD", "-1 | A=B"}))
        << csv.out;
    // In JSON the link stands without the added quote, and its race is second because the race -1
    // comes first in the file.
    const auto doc = nlohmann::json::parse(rate_text(text, rules, card::Format::json).out);
    EXPECT_EQ(doc["races"][1]["race"], link);
    EXPECT_NE(rate_text(text, rules, card::Format::text).out.find("=1+1"), std::string::npos);

    const struct {
        const char* cell;
        // A leading sign is harmless when the whole cell is one number, as in -1.5 and +2. A sign
        // alone, or -1.2.3, is no number and counts as a formula; 1-1 opens with a digit and does
        // not.
        bool formula;
    } cases[] = {{"", false},    {"-", true},    {"+", true},      {"-1.5", false},
                 {"+2", false},  {"1-1", false}, {"-1.2.3", true}, {"\tTAB", true},
                 {"\rCR", true}, {"@", true},    {"=", true},      {"A@B", false}};
    for (const auto& c : cases) EXPECT_EQ(card::opens_as_formula(c.cell), c.formula) << c.cell;
}

}  // namespace
