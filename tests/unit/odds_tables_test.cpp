// Returns by rank, calibration and impact values over simulated nights, each against a direct
// count of the same history.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "odds/calibration.h"
#include "odds/impact.h"
#include "odds/probability.h"
#include "odds/rank_returns.h"
#include "support/every_program.h"
#include "tests/support/race_night.h"

namespace {

// The tests here play simulated race nights, turn them into a history and check the tables made
// from it against plain loops over the same starters. The history first goes through
// counted_races, and its result is what each table function takes; the recounts read either the
// raw history or those same counted races. The hand-built races cover what a simulation may not
// produce, such as a winner with unknown odds or fields full of equal chances. Seeds are fixed, so
// a failure comes back on the next run. Harncap is simulated at a scale of its own, and the
// calibration test repeats that choice.
odds::History simulated(const card::CardRules& rules, unsigned seed, int races = 400) {
    testing_support::NightSettings s;
    s.seed = seed;
    s.races = races;
    s.scale = rules.program == "harncap" ? 0.035 : 0.05;
    return testing_support::night_history(testing_support::simulate_night(rules, s));
}

const std::vector<const card::CardRules*> kRules = testing_support::every_card_rules();

TEST(RanksOf, ShareARankForEqualRatingsAsTheCardDoes) {
    // Equal ratings use up the places they share: with two 20s at rank 1, the 10 has two starters
    // above it and is 3, not 2.
    EXPECT_EQ(odds::ranks_of(std::vector<double>{10, 20, 20, 5}), (std::vector<int>{3, 1, 1, 4}));
    EXPECT_EQ(odds::ranks_of(std::vector<double>{7, 7, 7}), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(odds::ranks_of(std::vector<double>{1, 2, 3}), (std::vector<int>{3, 2, 1}));
}

TEST(ReturnsByRank, EqualADirectCountOfStartersWinsAndFlatBets) {
    for (const card::CardRules* rules : kRules) {
        const odds::History history = simulated(*rules, 21);
        struct Count {
            int starters = 0, wins = 0, bets = 0;
            // One entry per flat bet of one unit: the decimal odds, stake included, for a winner
            // and 0 for a loser.
            std::vector<double> returns;
        };
        std::map<int, Count> direct;
        for (const odds::HistoryRace& race : history.races) {
            int winners = 0;
            for (const odds::Starter& s : race.starters) winners += s.finish == 1;
            // A race with no winner or with a dead heat is left out, and the rows below can agree
            // only if counted_races leaves out the same races.
            if (winners != 1) continue;
            std::optional<double> paid;
            for (const odds::Starter& s : race.starters)
                if (s.finish == 1) paid = s.win_odds;
            for (const odds::Starter& s : race.starters) {
                int rank = 1;
                // A rank is one more than the number of strictly higher ratings, so equal ratings
                // get equal ranks and a starter never counts itself.
                for (const odds::Starter& t : race.starters) rank += t.rating > s.rating;
                Count& c = direct[rank];
                ++c.starters;
                c.wins += s.finish == 1;
                // Each starter of the race is a bet, but only when the winner's odds are known;
                // otherwise a losing rank would be charged for races whose winning rank could not
                // be paid.
                if (paid) c.returns.push_back(s.finish == 1 ? *paid : 0);
            }
        }
        const auto rows = odds::returns_by_rank(odds::counted_races(history));
        ASSERT_EQ(rows.size(), direct.size());
        for (const odds::RankReturn& row : rows) {
            const Count& c = direct.at(row.rank);
            EXPECT_EQ(row.starters, c.starters) << rules->program << " rank " << row.rank;
            EXPECT_EQ(row.wins, c.wins);
            ASSERT_EQ(row.bets, static_cast<int>(c.returns.size()));
            double back = 0;
            for (double r : c.returns) back += r;
            // The profit per unit staked: four bets that bring back 3.5 give (3.5 - 4) / 4 =
            // -0.125. n is a double, so the division keeps its fraction.
            const double n = c.returns.size(), roi = (back - n) / n;
            ASSERT_TRUE(row.roi);
            EXPECT_NEAR(*row.roi, roi, 1e-12);
            // The standard error of the mean return, with n - 1 for the sample variance. Taking
            // the stake off each return shifts the mean but not the spread, so it is the error of
            // the ROI too. It takes at least two bets per rank.
            double squares = 0;
            for (double r : c.returns) squares += (r - back / n) * (r - back / n);
            EXPECT_NEAR(*row.roi_standard_error, std::sqrt(squares / (n - 1) / n), 1e-12);
        }
        // Rank 1 of 400 races wins often enough to be read; the last ranks do not.
        EXPECT_FALSE(rows.front().small_sample) << rules->program;
        EXPECT_TRUE(rows.back().small_sample) << rules->program;
    }
}

TEST(ReturnsByRank, BetOnlyWhereTheWinnersOddsAreKnownAndFlagSmallSamples) {
    auto race = [](std::optional<double> paid) {
        odds::HistoryRace r;
        for (double rating : {30.0, 20.0}) r.starters.push_back({rating, {}, {}, {}, {}});
        r.starters[0].finish = 1;
        r.starters[0].win_odds = paid;
        return r;
    };
    // The middle race has no odds for its winner, so it adds to starters and wins but not to bets:
    // 3, 3 and 2 for the first rank.
    odds::History h{{}, {race(2.5), race(std::nullopt), race(1.5)}};
    const auto rows = odds::returns_by_rank(odds::counted_races(h));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].starters, 3);
    EXPECT_EQ(rows[0].wins, 3);
    EXPECT_EQ(rows[0].bets, 2);
    // Two units staked bring back 2.5 + 1.5 = 4, a profit of 2, so the ROI is 1.0.
    EXPECT_NEAR(*rows[0].roi, (2.5 + 1.5 - 2) / 2, 1e-12);
    EXPECT_NEAR(*rows[1].roi, -1.0, 1e-12);
    EXPECT_EQ(*rows[1].roi_standard_error, 0.0);
    // Losing every bet has no spread, yet two bets tell nothing.
    EXPECT_TRUE(rows[1].small_sample);
    // With no bet at all there is nothing to divide by, so the ROI and its error are absent rather
    // than 0.
    odds::History none{{}, {race(std::nullopt)}};
    const auto unknown = odds::returns_by_rank(odds::counted_races(none));
    EXPECT_FALSE(unknown[0].roi);
    EXPECT_FALSE(unknown[0].roi_standard_error);
}

TEST(Calibration, GroupsEveryStarterByItsChanceAndCountsItsWins) {
    for (const card::CardRules* rules : kRules) {
        const odds::History history = simulated(*rules, 22);
        const auto races = odds::counted_races(history);
        const double scale = rules->program == "harncap" ? 0.035 : 0.05;
        const auto groups = odds::calibration(races, scale);
        int all = 0;
        for (const odds::Counted& c : races) all += c.ratings.size();
        // Twenty groups of equal counts, as near as equal chances (equal ratings) allow.
        ASSERT_EQ(groups.size(), 20u) << rules->program;
        int starters = 0;
        // Lower than a probability can be, so the first group passes the strict comparison even if
        // it starts at 0.
        double below = -1;
        for (const odds::CalibrationGroup& g : groups) {
            int n = 0, wins = 0;
            double sum = 0;
            for (const odds::Counted& c : races) {
                const auto p = odds::win_probabilities(c.ratings, scale);
                // Both ends of the range are included. The chances are worked out again by the
                // same function at the same scale, so they can be held against the group's bounds
                // without a tolerance.
                for (size_t i = 0; i < p.size(); ++i)
                    if (p[i] >= g.from && p[i] <= g.to) {
                        ++n;
                        wins += i == c.winner;
                        sum += p[i];
                    }
            }
            EXPECT_EQ(g.starters, n) << g.from;
            EXPECT_EQ(g.wins, wins);
            EXPECT_NEAR(g.predicted, sum / n, 1e-12);
            EXPECT_NEAR(g.observed, static_cast<double>(wins) / n, 1e-12);
            EXPECT_GT(g.from, below);  // the groups follow one another without overlapping
            EXPECT_LE(g.from, g.to);
            below = g.to;
            // Equal chances stay together and move the borders a little: 3200 starters would make
            // groups of 160, and 150 to 170 passes.
            EXPECT_NEAR(g.starters, all / 20.0, 10);
            // Wilson's interval, written out.
            const double z = 1.959963984540054, rate = g.observed, z2 = z * z;
            // With 10 wins from 100 starters the centre is about 0.115 and the half width about
            // 0.060, an interval of 0.055 to 0.174. It is not centred on the observed 0.1, and it
            // keeps a width even when the rate is 0.
            const double centre = (rate + z2 / (2 * n)) / (1 + z2 / n);
            const double half =
                z / (1 + z2 / n) * std::sqrt(rate * (1 - rate) / n + z2 / (4.0 * n * n));
            EXPECT_NEAR(g.low, centre - half, 1e-12);
            EXPECT_NEAR(g.high, centre + half, 1e-12);
            EXPECT_EQ(g.luck, g.predicted >= g.low && g.predicted <= g.high);
            starters += g.starters;
        }
        EXPECT_EQ(starters, all);
    }
}

TEST(Calibration, KeepsEqualChancesInOneGroupAndNoGroupUnderThirty) {
    // Fields where three of four starters share a rating: their equal chances never straddle
    // two groups, and a group short of 30 joins its neighbour.
    auto race = [](std::vector<double> ratings, int winner) {
        odds::HistoryRace r;
        for (double x : ratings) r.starters.push_back({x, {}, {}, {}, {}});
        r.starters[static_cast<size_t>(winner)].finish = 1;
        return r;
    };
    // Four chances in all (two of each kind of field): four groups at most; one for fewer than
    // 30 starters.
    const struct {
        int races;
        size_t groups;
    } cases[] = {{5, 1}, {20, 4}, {100, 4}, {1000, 4}};
    // Twenty races hold 80 starters, so groups of at least 30 leave room for two at most; the 4 in
    // the table is an upper bound, not the expected count.
    for (const auto& c : cases) {
        odds::History h;
        // Every third race has a 40 against the three 10s and the others have a 0, while the
        // winner moves through the four positions in turn.
        for (int i = 0; i < c.races; ++i)
            h.races.push_back(race({10, 10, 10, i % 3 == 0 ? 40.0 : 0.0}, i % 4));
        const auto races = odds::counted_races(h);
        const auto groups = odds::calibration(races, 0.05);
        std::vector<double> chances;
        for (const odds::Counted& r : races)
            for (double p : odds::win_probabilities(r.ratings, 0.05)) chances.push_back(p);
        int total = 0;
        for (const odds::CalibrationGroup& g : groups) {
            total += g.starters;
            // Five races give only 20 chances, too few for one group of 30, so the floor is
            // checked on the larger cases alone.
            if (chances.size() >= 30) {
                EXPECT_GE(g.starters, 30) << c.races;
            }
            for (double p : chances) {
                // Every chance lies in one group's range, or in none's.
                int in = 0;
                for (const odds::CalibrationGroup& o : groups) in += p >= o.from && p <= o.to;
                EXPECT_EQ(in, 1) << p;
            }
        }
        EXPECT_EQ(total, static_cast<int>(chances.size()));
        EXPECT_LE(groups.size(), c.groups) << c.races;
    }
    EXPECT_TRUE(odds::calibration(odds::Races(), 0.05).empty());
}

TEST(ImpactValues, AreTheTopScorersShareOfWinnersOverTheirShareOfStarters) {
    for (const card::CardRules* rules : kRules) {
        const odds::History history = simulated(*rules, 23);
        const auto races = odds::counted_races(history);
        const auto rows = odds::impact_values(races, history.factors);
        ASSERT_EQ(rows.size(), history.factors.size());
        int all = 0;
        for (const odds::Counted& c : races) all += c.ratings.size();
        for (size_t k = 0; k < rows.size(); ++k) {
            int top = 0, wins = 0;
            for (const odds::Counted& c : races) {
                // The start lies below the points a factor gives. The exact comparison that
                // follows is sound because best is a copy of one of the values it is compared
                // with.
                double best = -1e9;
                for (const odds::Starter& s : c.race->starters) best = std::max(best, s.points[k]);
                for (const odds::Starter& s : c.race->starters)
                    if (s.points[k] == best) {
                        // Starters tied for the top all count, so top can exceed the number of
                        // races.
                        ++top;
                        wins += s.finish == 1;
                    }
            }
            EXPECT_EQ(rows[k].factor, history.factors[k]);
            EXPECT_EQ(rows[k].starters, top) << rows[k].factor;
            EXPECT_EQ(rows[k].wins, wins) << rows[k].factor;
            // For example, 100 wins in 400 races by 500 top scorers among 3200 starters is 0.25 /
            // 0.15625 = 1.6. Dividing by the races works because each counted race has one winner.
            EXPECT_NEAR(
                *rows[k].impact_value,
                (static_cast<double>(wins) / races.size()) / (static_cast<double>(top) / all),
                1e-12);
        }
    }
    // houndcap's base is 50 for every dog: all share the top, and it says nothing.
    const odds::History dogs = simulated(hound::dog_card_rules(), 24, 50);
    // When all tie, top equals the number of starters and wins equals the number of races, so both
    // shares are 1. The 50 passed to simulated is the number of races, not the base.
    EXPECT_NEAR(*odds::impact_values(odds::counted_races(dogs), dogs.factors)[0].impact_value, 1.0,
                1e-12);
}

}  // namespace
