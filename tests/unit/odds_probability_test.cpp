// Win probabilities by the logit, against the formula computed directly; fair odds and value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "odds/probability.h"

namespace {

TEST(WinProbabilities, AreTheLogitOverTheStarters) {
    // The cases include a negative scale, where the lowest rating is the likeliest winner, and a
    // scale of 0, where ratings of 100 and 0 get a half each.
    const struct {
        std::vector<double> ratings;
        double scale;
    } cases[] = {
        {{302, 230, 212, 110}, 0.035},
        {{121, 89, 95, 60, 60, 77}, 0.05},
        {{10, 20, 30}, -0.1},
        {{5, 5, 5, 5}, 0.3},
        {{100, 0}, 0.0},
    };
    for (const auto& c : cases) {
        const std::vector<double> p = odds::win_probabilities(c.ratings, c.scale);
        ASSERT_EQ(p.size(), c.ratings.size());
        double sum = 0;
        for (double r : c.ratings) sum += std::exp(c.scale * r);
        for (size_t i = 0; i < p.size(); ++i)
            EXPECT_NEAR(p[i], std::exp(c.scale * c.ratings[i]) / sum, 1e-14);
        EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0), 1.0, 1e-14);
    }
}

TEST(WinProbabilities, StayFiniteWhereTheExponentialsWouldOverflow) {
    // Only differences between ratings matter: with the top 30000 taken off, the exponents are 0,
    // -1 and -60000.
    const std::vector<double> ratings = {30000, 29999, -30000};
    const std::vector<double> p = odds::win_probabilities(ratings, 1.0);
    EXPECT_NEAR(p[0], 1 / (1 + std::exp(-1.0)), 1e-14);
    EXPECT_NEAR(p[1], std::exp(-1.0) / (1 + std::exp(-1.0)), 1e-14);
    // e^-60000 is far below the smallest double, so the chance is exactly 0 and its fair odds,
    // 1/0, are infinite.
    EXPECT_EQ(p[2], 0.0);
    EXPECT_EQ(odds::fair_odds(p[2]), std::numeric_limits<double>::infinity());
}

TEST(WinProbabilities, OfALoneStarterIsCertainAndOfNoneIsNothing) {
    EXPECT_EQ(odds::win_probabilities(std::vector<double>{42}, 0.05), std::vector<double>{1.0});
    EXPECT_TRUE(odds::win_probabilities({}, 0.05).empty());
}

TEST(FairOddsAndValue, AreOneOverTheChanceAndTheLineOverThat) {
    EXPECT_DOUBLE_EQ(odds::fair_odds(0.25), 4.0);
    EXPECT_DOUBLE_EQ(odds::fair_odds(1.0), 1.0);
    // A 25 % chance (fair 4.00) at a morning line of 5-1 (6.00) pays half as much again.
    EXPECT_DOUBLE_EQ(odds::value(6.0, odds::fair_odds(0.25)), 1.5);
    // Below 1 the line pays less than the chance is worth: 3.00 against fair odds of 4.00.
    EXPECT_DOUBLE_EQ(odds::value(3.0, 4.0), 0.75);
}

TEST(RaceMoments, AreTheLogSumAndTheMomentsUnderTheRacesChances) {
    const std::vector<double> x = {302, 230, 212, 110};
    const double s = 0.035;
    const odds::RaceMoments m = odds::race_moments(x, s);
    double sum = 0, first = 0, second = 0;
    for (double v : x) sum += std::exp(s * v);
    // The passes cannot be merged, as each needs the finished result of the one before: the
    // chances need the sum, and the variance needs the mean.
    for (double v : x) first += std::exp(s * v) / sum * v;
    for (double v : x) second += std::exp(s * v) / sum * (v - first) * (v - first);
    EXPECT_NEAR(m.log_sum, std::log(sum), 1e-12);
    EXPECT_NEAR(m.mean, first, 1e-10);
    // The tolerances widen with the size of the values: about 10.7 for the log-sum, 293 for the
    // mean and 640 for the variance.
    EXPECT_NEAR(m.variance, second, 1e-8);
}

}  // namespace
