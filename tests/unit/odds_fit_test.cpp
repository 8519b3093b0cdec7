// The scale fitted to simulated race nights of both programs: it recovers the truth within its
// error, agrees with a grid search of the log-likelihood, and the log-losses the report gives
// are those computed directly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "odds/history.h"
#include "odds/scale_fit.h"
#include "tests/support/race_night.h"

namespace {

using testing_support::NightSettings;

// The rules come through a function pointer called when the night is simulated; scale is the truth
// to recover, and program only labels failures.
struct Night {
    const char* program;
    const card::CardRules& (*rules)();
    double scale;
    unsigned seed;
};
// Entries 0 and 2 are also picked by index in the log-loss tests, so their places matter. Each
// scale has to lie inside the grid of 0 to 0.2 searched below.
const Night kNights[] = {
    {"harncap", harness::horse_card_rules, 0.035, 11},
    {"harncap", harness::horse_card_rules, 0.08, 12},
    {"houndcap", hound::dog_card_rules, 0.05, 13},
    {"houndcap", hound::dog_card_rules, 0.02, 14},
};

odds::History simulated(const Night& n, int races) {
    NightSettings s;
    s.seed = n.seed;
    s.races = races;
    s.scale = n.scale;
    return testing_support::night_history(testing_support::simulate_night(n.rules(), s));
}

// The log-likelihood written out from its definition, with no care for overflow: an
// independent reading of the model for ratings of a few hundred points.
double direct_log_likelihood(const std::vector<odds::Counted>& races, double s) {
    double sum = 0;
    for (const odds::Counted& c : races) {
        double total = 0;
        // This stays finite until s * r passes about 709: at the grid's top scale of 0.2, a rating
        // of some 3500.
        for (double r : c.ratings) total += std::exp(s * r);
        sum += std::log(std::exp(s * c.ratings[c.winner]) / total);
    }
    return sum;
}

TEST(ScaleFit, RecoversTheScaleOfSimulatedNightsWithinThreeStandardErrors) {
    for (const Night& n : kNights) {
        // The history stays in a named variable because each counted race points back into it; a
        // temporary would leave those pointers dangling.
        const odds::History history = simulated(n, 600);
        const auto races = odds::counted_races(history);
        ASSERT_EQ(races.size(), 600u);
        const auto fit = odds::fit_scale(races);
        ASSERT_TRUE(fit) << n.program;
        EXPECT_GT(fit->standard_error, 0);
        // With another seed a correct fit can still miss by more than three errors, in roughly 3
        // nights of 1000.
        EXPECT_LT(std::fabs(fit->scale - n.scale), 3 * fit->standard_error)
            << n.program << " truth " << n.scale << " fitted " << fit->scale << " +- "
            << fit->standard_error;
    }
}

TEST(ScaleFit, IsTheMaximumOfAGridSearchAndItsErrorTheCurvatureThere) {
    for (const Night& n : kNights) {
        const odds::History history = simulated(n, 200);
        const auto races = odds::counted_races(history);
        const auto fit = odds::fit_scale(races);
        ASSERT_TRUE(fit);
        // A grid of 4001 scales over 0 to 0.2: the best is the fitted scale's neighbour.
        double best = 0, best_at = -INFINITY;
        for (int i = 0; i <= 4000; ++i) {
            const double s = 0.2 * i / 4000, ll = direct_log_likelihood(races, s);
            if (ll > best_at) {
                best = s;
                best_at = ll;
            }
        }
        // The log-likelihood is concave in the scale, so the best grid point lies next to the true
        // maximum, at most one step of 0.00005 away.
        EXPECT_NEAR(fit->scale, best, 0.2 / 4000) << n.program;
        EXPECT_GE(direct_log_likelihood(races, fit->scale) + 1e-9, best_at);
        // The observed information as a difference quotient of the direct log-likelihood.
        const double h = 1e-4, s = fit->scale;
        // Minus the central second difference, positive at a maximum. Its inverse root is the
        // standard error: a curvature of 250000 would give 0.002.
        const double curvature =
            -(direct_log_likelihood(races, s + h) - 2 * direct_log_likelihood(races, s) +
              direct_log_likelihood(races, s - h)) /
            (h * h);
        EXPECT_NEAR(fit->standard_error, 1 / std::sqrt(curvature), 1e-3 * fit->standard_error);
    }
}

TEST(LogLoss, IsTheMeanOfMinusLnPOfTheWinnerAndUniformIsLnN) {
    const odds::History history = simulated(kNights[2], 150);
    const auto races = odds::counted_races(history);
    const auto fit = odds::fit_scale(races);
    ASSERT_TRUE(fit);
    double uniform = 0;
    for (const odds::Counted& c : races) uniform += std::log(c.ratings.size());
    EXPECT_NEAR(*odds::uniform_log_loss(races), uniform / races.size(), 1e-12);
    EXPECT_NEAR(*odds::log_loss(races, fit->scale),
                -direct_log_likelihood(races, fit->scale) / races.size(), 1e-12);
    // At scale 0 every exponential is 1, so each of n starters has the chance 1/n and the loss
    // equals the uniform one.
    EXPECT_NEAR(*odds::log_loss(races, 0), uniform / races.size(), 1e-12);
    // The fitted scale's log-loss in sample is the least of any scale's.
    for (double s : {0.0, 0.5 * fit->scale, 2 * fit->scale})
        EXPECT_LE(*odds::log_loss(races, fit->scale), *odds::log_loss(races, s));
}

TEST(LogLoss, OutOfSampleScoresEachTenthByTheFitOnTheRest) {
    const odds::History history = simulated(kNights[0], 95);
    const auto races = odds::counted_races(history);
    double loss = 0;
    for (size_t fold = 0; fold < 10; ++fold) {
        std::vector<odds::Counted> rest, own;
        // Race k belongs to fold k % 10, and the library must split alike for the sums to agree to
        // 1e-12. With 95 races, folds 0 to 4 hold ten and the others nine, so the loss is averaged
        // over races, not folds.
        for (size_t k = 0; k < races.size(); ++k) (k % 10 == fold ? own : rest).push_back(races[k]);
        loss -= direct_log_likelihood(own, odds::fit_scale(rest)->scale);
    }
    const auto cv = odds::cross_validated_log_loss(races);
    ASSERT_TRUE(cv);
    EXPECT_NEAR(*cv, loss / races.size(), 1e-12);
    // The fit on the rest is best for the rest and the full fit is best for all races together, so
    // on the held-out tenth the full fit does at least as well. The two tie only where the scales
    // coincide.
    EXPECT_GT(*cv, *odds::log_loss(races, odds::fit_scale(races)->scale));
}

// The winner is an index into ratings, and -1 matches no starter, leaving the race without one.
// Starters past the end of lines get no morning line.
odds::HistoryRace race_of(std::vector<double> ratings, int winner, std::vector<double> lines = {}) {
    odds::HistoryRace race;
    for (size_t i = 0; i < ratings.size(); ++i) {
        odds::Starter s;
        s.rating = ratings[i];
        if (static_cast<int>(i) == winner) s.finish = 1;
        if (i < lines.size()) s.morning_line = lines[i];
        race.starters.push_back(s);
    }
    return race;
}

TEST(ScaleFit, HasNoFiniteMaximumWhereTheWinnersAreAlwaysAtOneEnd) {
    // With ratings 9, 9, 3 a joint top wins: its chance climbs toward 1/2 as the scale grows but
    // never reaches it. Where ratings are equal the likelihood is flat, so no scale is better than
    // another.
    const struct {
        const char* what;
        std::vector<odds::HistoryRace> races;
    } cases[] = {
        {"no races", {}},
        {"the top-rated always wins", {race_of({50, 40, 30}, 0), race_of({9, 9, 3}, 1)}},
        {"the lowest always wins", {race_of({50, 40, 30}, 2), race_of({1, 2}, 0)}},
        {"no race's ratings differ", {race_of({7, 7}, 0), race_of({3, 3, 3}, 2)}},
    };
    for (const auto& c : cases) {
        odds::History h{{}, c.races};
        EXPECT_FALSE(odds::fit_scale(odds::counted_races(h))) << c.what;
    }
    // One upset is enough for a finite fit.
    odds::History h{{}, {race_of({50, 40, 30}, 0), race_of({50, 40, 30}, 1)}};
    // At the maximum the winners' ratings, 50 + 40, equal the sum of the expected ones, so the
    // mean under the chances is 45 in each race. That happens at a scale of about 0.083.
    EXPECT_TRUE(odds::fit_scale(odds::counted_races(h)));
}

TEST(CountedRaces, AreThoseWithExactlyOneWinnerAmongTheStarters) {
    odds::HistoryRace dead_heat = race_of({5, 4, 3}, 0);
    dead_heat.starters[1].finish = 1;
    odds::HistoryRace unknown = race_of({5, 4, 3}, -1);
    odds::HistoryRace placed = race_of({5, 4, 3}, 2);
    placed.starters[0].finish = 2;
    odds::History h{{}, {dead_heat, unknown, placed}};
    const auto counted = odds::counted_races(h);
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0].race, &h.races[2]);
    EXPECT_EQ(counted[0].winner, 2u);
}

TEST(LogLoss, OfTheMorningLineIsOverTheRacesWhereEveryStarterHasOne) {
    // Lines 2-1, 3-1, 5-1 (3.0, 4.0, 6.0): chances 1/3, 1/4, 1/6 of a book of 3/4.
    odds::History h{{},
                    {race_of({1, 2, 3}, 1, {3.0, 4.0, 6.0}), race_of({1, 2, 3}, 0, {3.0, 4.0}),
                     race_of({1, 2}, 0)}};
    const auto line = odds::morning_line_log_loss(odds::counted_races(h));
    // The second race lacks a line for its third starter and the third race has none, so neither
    // counts.
    EXPECT_EQ(line.races, 1);
    ASSERT_TRUE(line.log_loss);
    // Starter 1 won at 4.0: its 1/4 over the book of 3/4 is 1/3, a loss of ln 3, about 1.0986.
    EXPECT_NEAR(*line.log_loss, -std::log(0.25 / 0.75), 1e-12);
    EXPECT_FALSE(odds::morning_line_log_loss({}).log_loss);
}

}  // namespace
