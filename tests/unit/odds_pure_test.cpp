// The small pure functions under the report, each against a direct computation: e^x and ln x
// of our own (and the same bits on every system), Wilson's interval and the bound of a rate
// never seen, the morning line's chances proportionally and by Shin's method, and two scorers
// compared on the races both score.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "odds/comparison.h"
#include "odds/intervals.h"
#include "odds/morning_line.h"
#include "odds/portable_math.h"

namespace {

uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// How many representable doubles lie between a and b.
int64_t ulps_apart(double a, double b) {
    const auto x = static_cast<int64_t>(bits(a)), y = static_cast<int64_t>(bits(b));
    return x > y ? x - y : y - x;
}

TEST(PortableMath, IsWithinAUnitInTheLastPlaceOfTheTrueValue) {
    // long double's exp and log carry 11 more bits on x86: the true value to well within a
    // unit of a double. Elsewhere the system's double exp is as close as may be checked.
    std::mt19937_64 random(2603);
    std::uniform_real_distribution<double> wide(-745, 709), race(-60, 0), near_one(0.5, 2);
    for (int i = 0; i < 200000; ++i) {
        const double x = i % 2 ? wide(random) : race(random);
        const double e = odds::portable_exp(x);
        EXPECT_LE(ulps_apart(e, static_cast<double>(std::exp(static_cast<long double>(x)))),
                  sizeof(long double) > sizeof(double) ? 1 : 2)
            << x;
        const double y = i % 3 ? near_one(random)
                               : std::ldexp(near_one(random), static_cast<int>(i % 2000) - 1000);
        EXPECT_LE(ulps_apart(odds::portable_log(y),
                             static_cast<double>(std::log(static_cast<long double>(y)))),
                  sizeof(long double) > sizeof(double) ? 1 : 2)
            << y;
    }
}

TEST(PortableMath, GivesTheSameBitsOnEverySystem) {
    // Pinned: the Windows and page builds run this test too, and must agree with Linux.
    const struct {
        double x;
        uint64_t exp_bits;
    } exps[] = {{1, 0x4005bf0a8b14576a},
                {-1, 0x3fd78b56362cef38},
                {0.5, 0x3ffa61298e1e069c},
                {-10.5, 0x3efcdfc263f6a0ba},
                {0, 0x3ff0000000000000}};
    for (const auto& c : exps) EXPECT_EQ(bits(odds::portable_exp(c.x)), c.exp_bits) << c.x;
    const struct {
        double x;
        uint64_t log_bits;
    } logs[] = {{2, 0x3fe62e42fefa39ef},
                {10, 0x40026bb1bbb55516},
                {0.3, 0xbff34378fcbda721},
                {1, 0},
                {1e-300, 0xc085963447f87fb5}};
    for (const auto& c : logs) EXPECT_EQ(bits(odds::portable_log(c.x)), c.log_bits) << c.x;
    // A long walk, folded into one number.
    uint64_t folded = 0;
    for (int i = 0; i < 10000; ++i) {
        const double x = -50.0 + i * 0.0071;
        folded = folded * 1000003 ^ bits(odds::portable_exp(x));
        folded = folded * 1000003 ^ bits(odds::portable_log(1.0 + i * 0.37));
    }
    EXPECT_EQ(folded, 0x1f6b7aad17262eefu);
}

TEST(PortableMath, KeepsToTheEdgesOfTheRange) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(odds::portable_exp(710), inf);
    EXPECT_EQ(odds::portable_exp(-746), 0.0);
    EXPECT_GT(odds::portable_exp(-740), 0.0);  // subnormal, not nothing
    EXPECT_LT(odds::portable_exp(-740), 1e-300);
    EXPECT_TRUE(std::isnan(odds::portable_exp(std::nan(""))));
    EXPECT_EQ(odds::portable_log(0), -inf);
    EXPECT_TRUE(std::isnan(odds::portable_log(-1)));
    EXPECT_EQ(odds::portable_log(inf), inf);
    EXPECT_NEAR(odds::portable_log(4.9e-324), -744.44007192138126, 1e-12);
}

TEST(WilsonInterval, IsTheScoreIntervalWrittenOut) {
    const struct {
        int successes, trials;
        double low, high;
    } cases[] = {
        {0, 10, 0.0, 0.27753279986289},
        {5, 10, 0.23659309051256, 0.76340690948744},
        {10, 10, 0.72246720013711, 1.0},
        {37, 115, 0.24331638964206, 0.41168616243986},
    };
    for (const auto& c : cases) {
        const odds::Interval i = odds::wilson_interval(c.successes, c.trials);
        EXPECT_NEAR(i.low, c.low, 1e-12) << c.successes << "/" << c.trials;
        EXPECT_NEAR(i.high, c.high, 1e-12) << c.successes << "/" << c.trials;
    }
}

TEST(NoneSeenBound, IsTheRateWhoseChanceOfNoneInNIsFivePercent) {
    for (int n : {1, 3, 32, 300, 10000}) {
        const double bound = odds::none_seen_bound(n);
        EXPECT_NEAR(std::pow(1 - bound, n), 0.05, 1e-12) << n;
    }
    EXPECT_NEAR(odds::none_seen_bound(300), 3.0 / 300, 1e-3);  // the rule of three
}

// Shin's sum at z, less 1, by the formula.
double shin_excess(const std::vector<double>& odds, double z) {
    double book = 0;
    for (double o : odds) book += 1 / o;
    double sum = -1;
    for (double o : odds)
        sum += (std::sqrt(z * z + 4 * (1 - z) / (o * o) / book) - z) / (2 * (1 - z));
    return sum;
}

TEST(MorningLineChances, ProportionalAndByShinSumToOneAndShinFavoursTheFavourite) {
    const std::vector<std::vector<double>> lines = {
        {2.5, 3.5, 5.0, 9.0, 17.0, 31.0},
        {1.5, 4.0, 6.0},
        {3.0, 3.0, 3.0, 3.0},
        {11, 2.2, 8, 5, 6, 21, 31, 16},
    };
    for (const auto& odds : lines) {
        const std::vector<double> p = odds::proportional_chances(odds);
        double book = 0;
        for (double o : odds) book += 1 / o;
        for (size_t i = 0; i < odds.size(); ++i) EXPECT_NEAR(p[i], 1 / odds[i] / book, 1e-15);
        const odds::ShinChances shin = odds::shin_chances(odds);
        EXPECT_NEAR(std::accumulate(shin.chances.begin(), shin.chances.end(), 0.0), 1, 1e-14);
        // z by bisection of the formula, a reading of the method of its own.
        double low = 0, high = 1 - 1e-12;
        for (int i = 0; i < 200; ++i) {
            const double mid = (low + high) / 2;
            (shin_excess(odds, mid) > 0 ? low : high) = mid;
        }
        EXPECT_NEAR(shin.z, low, 1e-12);
        EXPECT_GT(shin.z, 0);
        size_t favourite = 0, longest = 0;
        for (size_t i = 0; i < odds.size(); ++i) {
            const double expected =
                (std::sqrt(low * low + 4 * (1 - low) / (odds[i] * odds[i]) / book) - low) /
                (2 * (1 - low));
            EXPECT_NEAR(shin.chances[i], expected, 1e-12);
            if (odds[i] < odds[favourite]) favourite = i;
            if (odds[i] > odds[longest]) longest = i;
        }
        // Equal odds are equal chances either way; otherwise the margin is taken more from
        // the longshots.
        if (odds[favourite] == odds[longest]) {
            for (double x : shin.chances) EXPECT_NEAR(x, 1.0 / odds.size(), 1e-14);
        } else {
            EXPECT_GT(shin.chances[favourite], p[favourite]);
            EXPECT_LT(shin.chances[longest], p[longest]);
        }
    }
    // A line without a margin has none to take: Shin's are the proportional chances.
    const std::vector<double> fair = {2.0, 4.0, 4.0}, under = {2.5, 5.0, 5.0};
    for (const auto& odds : {fair, under}) {
        const odds::ShinChances shin = odds::shin_chances(odds);
        EXPECT_EQ(shin.z, 0);
        EXPECT_EQ(shin.chances, odds::proportional_chances(odds));
    }
}

TEST(Compare, IsTheMeanDifferenceOverTheRacesBothScoreWithItsPairedError) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const odds::Scorer a{"a", {1.2, 0.8, nan, 2.0, 1.5, 0.9}};
    const odds::Scorer b{"b", {1.0, 1.1, 1.3, nan, 1.4, 1.0}};
    const auto c = odds::compare(a, b);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->a, "a");
    EXPECT_EQ(c->b, "b");
    EXPECT_EQ(c->races, 4);  // the second and the fourth are scored by one only
    EXPECT_NEAR(c->a_log_loss, (1.2 + 0.8 + 1.5 + 0.9) / 4, 1e-15);
    EXPECT_NEAR(c->b_log_loss, (1.0 + 1.1 + 1.4 + 1.0) / 4, 1e-15);
    const double d[] = {0.2, -0.3, 0.1, -0.1}, mean = -0.025;
    double squares = 0;
    for (double x : d) squares += (x - mean) * (x - mean);
    EXPECT_NEAR(c->difference, mean, 1e-15);
    EXPECT_NEAR(*c->standard_error, std::sqrt(squares / 3 / 4), 1e-15);
    EXPECT_FALSE(c->told());

    // Beyond two errors one side is better; a race alone has no error.
    const auto better = odds::compare({"a", {1.0, 1.1, 0.9, 1.0}}, {"b", {1.5, 1.5, 1.6, 1.4}});
    ASSERT_TRUE(better);
    EXPECT_TRUE(better->a_better());
    EXPECT_FALSE(better->b_better());
    const auto one = odds::compare({"a", {1.0, nan}}, {"b", {2.0, 1.0}});
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->standard_error);
    EXPECT_FALSE(one->told());
    EXPECT_FALSE(odds::compare({"a", {nan}}, {"b", {1.0}}));
    const auto mean_a = odds::mean_loss(a);
    ASSERT_TRUE(mean_a);
    EXPECT_EQ(mean_a->races, 5);
    EXPECT_NEAR(mean_a->log_loss, (1.2 + 0.8 + 2.0 + 1.5 + 0.9) / 5, 1e-15);
}

}  // namespace
