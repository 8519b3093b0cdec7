// The user's weights: the file read (and refused line by line) and written back, the weighted
// rating exact and, with every weight 1, today's rating; and the fit that recovers the weights
// simulated winners were drawn with.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "odds/scale_fit.h"
#include "odds/weights.h"
#include "support/every_program.h"
#include "tests/support/race_night.h"

namespace {

const std::vector<std::string> kFactors = {"speed", "box", "early_speed"};

odds::Weights read(const std::string& text) {
    auto read = odds::read_weights(text, kFactors);
    if (auto* faults = std::get_if<std::vector<odds::WeightFault>>(&read)) {
        ADD_FAILURE() << "refused: line " << faults->front().line << ": "
                      << faults->front().message;
        return {};
    }
    return std::get<odds::Weights>(read);
}

TEST(ReadWeights, TakesNamesAndNumbersWithCommentsAndBlankLines) {
    EXPECT_EQ(
        read("# mine\r\n\nspeed = 1.5\r\n  box=-0.25   # the rail\nearly_speed = 2\n").thousandths,
        (std::vector<int32_t>{1500, -250, 2000}));
    // A factor not named weighs 1; an empty file is today's rating.
    EXPECT_EQ(read("box = 0.125").thousandths, (std::vector<int32_t>{1000, 125, 1000}));
    EXPECT_EQ(read("").thousandths, odds::unit_weights(3).thousandths);
    EXPECT_EQ(read("speed = 10\nbox = -10.000\nearly_speed = +0.001\n").thousandths,
              (std::vector<int32_t>{10000, -10000, 1}));
}

TEST(ReadWeights, RefusesEveryBadLineWithItsNumber) {
    const std::string text =
        "speed = 1\n"      // 1
        "pace = 2\n"       // 2 unknown
        "box = abc\n"      // 3
        "speed = 2\n"      // 4 twice
        "early_speed 2\n"  // 5 no =
        "# fine\n"         // 6
        "box = 10.5\n";    // 7: box already named on line 3
    auto read = odds::read_weights(text, kFactors);
    ASSERT_EQ(read.index(), 1u);
    const auto& faults = std::get<1>(read);
    std::vector<int> lines;
    for (const auto& f : faults) {
        lines.push_back(f.line);
        EXPECT_EQ(f.message.find('\n'), std::string::npos);
    }
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 4, 5, 7}));
    EXPECT_EQ(faults[0].message,
              "\"pace\" is not a factor; the factors are speed, box, early_speed");
    for (const char* number : {"", "1.2345", "11", "-10.001", "1e3", "nan", "inf", "1,5", ".5",
                               "1.", "--1", "0x10", "1 2"}) {
        auto bad = odds::read_weights("speed = " + std::string(number), kFactors);
        ASSERT_EQ(bad.index(), 1u) << number;
        EXPECT_EQ(std::get<1>(bad)[0].line, 1);
    }
    // Control characters of the file stay out of the message.
    auto escaped = odds::read_weights("sp\x1b[2Jeed = 1", kFactors);
    EXPECT_EQ(std::get<1>(escaped)[0].message.find('\x1b'), std::string::npos);
}

// A name or number of the file is shown as a card's values are: quoted, UTF-8 kept, what could
// drive the terminal or turn the line around escaped, and a long one cut at 60 characters.
TEST(ReadWeights, ShowsTheFilesTextAsACardsMessagesDo) {
    const std::string long_name(200, 'w');
    const struct {
        std::string line, shown;
    } cases[] = {
        {"caf\xc3\xa9_term = 1", "\"caf\xc3\xa9_term\""},
        {"sp\x1b[2Jeed = 1", "\"sp\\x1b[2Jeed\""},
        {"spe\xe2\x80\xae"
         "ed = 1",
         "\"spe\\u202eed\""},
        {"speed\xff = 1", "\"speed\\xff\""},
        {long_name + " = 1", "\"" + std::string(60, 'w') + "\xe2\x80\xa6\""},
        {"speed = 1\xe2\x80\xa8", "\"1\\u2028\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto read = odds::read_weights(c.line, kFactors);
        ASSERT_EQ(read.index(), 1u);
        const std::string& message = std::get<1>(read).front().message;
        EXPECT_TRUE(message.starts_with(c.shown + " ")) << message;
    }
}

// A byte order mark, as editors on Windows begin a UTF-8 file with, is read past as a card's is.
TEST(ReadWeights, ReadsPastAByteOrderMark) {
    EXPECT_EQ(read("\xef\xbb\xbf"
                   "box = 0.5\n")
                  .thousandths,
              (std::vector<int32_t>{1000, 500, 1000}));
    EXPECT_EQ(read("\xef\xbb\xbf").thousandths, odds::unit_weights(3).thousandths);
    // Anywhere else it is a character of the name.
    auto inside = odds::read_weights("box = 1\n\xef\xbb\xbfspeed = 1", kFactors);
    ASSERT_EQ(inside.index(), 1u);
    EXPECT_TRUE(std::get<1>(inside).front().message.starts_with("\"\\ufeffspeed\" "));
}

// A factor renamed since a file was written is still found by its former name, and counts as
// named once whichever of its names a file gives.
TEST(ReadWeights, TakesAFactorsFormerNameAsItsOwn) {
    const std::vector<std::string> factors = {"speed", "box_points"};
    const std::vector<std::string> former = {"", "box"};
    auto read = odds::read_weights("box = 0.5\n", factors, former);
    ASSERT_EQ(read.index(), 0u);
    EXPECT_EQ(std::get<0>(read).thousandths, (std::vector<int32_t>{1000, 500}));
    auto twice = odds::read_weights("box_points = 2\nbox = 0.5\n", factors, former);
    ASSERT_EQ(twice.index(), 1u);
    EXPECT_EQ(std::get<1>(twice)[0].line, 2);
    // Without the former names, the old one is no factor; an empty former name matches nothing.
    EXPECT_EQ(odds::read_weights("box = 0.5\n", factors).index(), 1u);
    EXPECT_EQ(odds::read_weights(" = 0.5\n", factors, former).index(), 1u);
}

TEST(WeightsText, ReadsBackAsTheSameWeights) {
    const odds::Weights w{{1500, -250, 1}};
    const std::string text = odds::weights_text(w, kFactors, std::vector<std::string>{"fitted"});
    EXPECT_EQ(text, "# fitted\nspeed = 1.500\nbox = -0.250\nearly_speed = 0.001\n");
    EXPECT_EQ(read(text).thousandths, w.thousandths);
}

TEST(WeightedRating, IsExactAndRoundsHalvesAwayFromZero) {
    const struct {
        std::vector<int16_t> points;
        std::vector<int32_t> weights;
        int64_t rating;
    } cases[] = {
        {{1}, {500}, 1},
        {{-1}, {500}, -1},
        {{3}, {500}, 2},
        {{1}, {499}, 0},
        {{10, 5}, {1100, 900}, 16},
        {{100, 7}, {333, 1000}, 40},
        {{50, -20}, {0, 2000}, -40},
        {{1, 1, 1}, {100, 100, 100}, 0},  // 0.3, not 0.30000000000000004
        {{5, 5}, {1, 1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(odds::weighted_rating(c.points, odds::Weights{c.weights}), c.rating);
}

TEST(WeightedRating, WithEveryWeightOneIsTheRatingOfEveryEntrant) {
    for (const card::CardRules* rules : testing_support::every_card_rules()) {
        testing_support::NightSettings s;
        s.seed = 31;
        s.races = 200;
        const auto night = testing_support::simulate_night(*rules, s);
        const odds::Weights ones = odds::unit_weights(rules->factors.size());
        for (const auto& race : night.races)
            for (const auto& e : race.entrants)
                ASSERT_EQ(odds::weighted_rating(e.rated.breakdown.points, ones),
                          e.rated.breakdown.rating());
    }
}

struct KnownWeights {
    const card::CardRules& (*rules)();
    double scale;
    std::vector<double> truth;
    unsigned seed;
};

TEST(WeightFit, RecoversTheWeightsTheWinnersWereDrawnWithWithinTheirErrors) {
    const KnownWeights cases[] = {
        {hound::dog_card_rules, 0.05, {1, 2, 0.5, 1.5, 1, 0.3, 1, 2}, 41},
        {harness::horse_card_rules, 0.035, {1.5, 0.5, 1, 2, 1, 0.7, 1.2}, 42},
    };
    for (const KnownWeights& k : cases) {
        testing_support::NightSettings s;
        s.seed = k.seed;
        s.races = 3000;
        s.scale = k.scale;
        s.weights = k.truth;
        const auto races =
            testing_support::night_history(testing_support::simulate_night(k.rules(), s));
        const auto counted = odds::counted_races(races);
        const auto fit = odds::fit_weights(counted, k.truth.size(), k.scale);
        ASSERT_TRUE(fit);
        for (size_t i = 0; i < k.truth.size(); ++i) {
            if (!fit->informative[i]) {
                EXPECT_NEAR(fit->weights[i], 1.0, 1e-9) << races.factors[i];
                continue;
            }
            EXPECT_LT(std::fabs(fit->weights[i] - k.truth[i]), 3 * fit->standard_errors[i])
                << races.factors[i] << ": " << fit->weights[i] << " +- " << fit->standard_errors[i]
                << ", truth " << k.truth[i];
        }
    }
}

TEST(WeightFit, OfOneFactorWithoutRidgeIsTheScaleFitInOtherUnits) {
    testing_support::NightSettings s;
    s.seed = 43;
    s.races = 300;
    const auto night = testing_support::simulate_night(hound::dog_card_rules(), s);
    odds::History h = testing_support::night_history(night);
    // The rating as the one factor.
    for (auto& race : h.races)
        for (auto& starter : race.starters) starter.points = {starter.rating};
    const auto counted = odds::counted_races(h);
    const auto scale = odds::fit_scale(counted);
    const auto fit = odds::fit_weights(counted, 1, 0.05, 1e-9);
    ASSERT_TRUE(scale && fit);
    EXPECT_NEAR(fit->weights[0] * 0.05, scale->scale, 1e-7);
    EXPECT_NEAR(fit->standard_errors[0] * 0.05, scale->standard_error, 1e-6);
}

TEST(WeightFit, StaysNearOneOnAFewRacesAndIsScoredOutOfSample) {
    testing_support::NightSettings s;
    s.seed = 44;
    s.races = 12;
    s.scale = 0.05;
    const odds::History history =
        testing_support::night_history(testing_support::simulate_night(hound::dog_card_rules(), s));
    const auto counted = odds::counted_races(history);
    const auto fit = odds::fit_weights(counted, 8, 0.05);
    ASSERT_TRUE(fit);
    for (double w : fit->weights) EXPECT_LT(std::fabs(w - 1), 3.0);
    const auto cv = odds::cross_validated_weights_log_loss(counted, 8, 0.05);
    ASSERT_TRUE(cv);
    EXPECT_TRUE(std::isfinite(*cv));
    EXPECT_FALSE(odds::fit_weights({}, 8, 0.05));
}

TEST(RoundedWeights, AreThousandthsHeldToTen) {
    EXPECT_EQ(
        odds::rounded_weights(std::vector<double>{1.23456, -0.0004, 12, -30, 0.99951}).thousandths,
        (std::vector<int32_t>{1235, 0, 10000, -10000, 1000}));
}

}  // namespace
