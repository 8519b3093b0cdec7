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

odds::History simulated(const card::CardRules& rules, unsigned seed, int races = 400) {
    testing_support::NightSettings s;
    s.seed = seed;
    s.races = races;
    s.scale = rules.program == "harncap" ? 0.035 : 0.05;
    return testing_support::night_history(testing_support::simulate_night(rules, s));
}

const std::vector<const card::CardRules*> kRules = testing_support::every_card_rules();

TEST(RanksOf, ShareARankForEqualRatingsAsTheCardDoes) {
    EXPECT_EQ(odds::ranks_of(std::vector<double>{10, 20, 20, 5}), (std::vector<int>{3, 1, 1, 4}));
    EXPECT_EQ(odds::ranks_of(std::vector<double>{7, 7, 7}), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(odds::ranks_of(std::vector<double>{1, 2, 3}), (std::vector<int>{3, 2, 1}));
}

TEST(ReturnsByRank, EqualADirectCountOfStartersWinsAndFlatBets) {
    for (const card::CardRules* rules : kRules) {
        const odds::History history = simulated(*rules, 21);
        struct Count {
            int starters = 0, wins = 0, bets = 0;
            std::vector<double> returns;
        };
        std::map<int, Count> direct;
        for (const odds::HistoryRace& race : history.races) {
            int winners = 0;
            for (const odds::Starter& s : race.starters) winners += s.finish == 1;
            if (winners != 1) continue;
            std::optional<double> paid;
            for (const odds::Starter& s : race.starters)
                if (s.finish == 1) paid = s.win_odds;
            for (const odds::Starter& s : race.starters) {
                int rank = 1;
                for (const odds::Starter& t : race.starters) rank += t.rating > s.rating;
                Count& c = direct[rank];
                ++c.starters;
                c.wins += s.finish == 1;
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
            const double n = c.returns.size(), roi = (back - n) / n;
            ASSERT_TRUE(row.roi);
            EXPECT_NEAR(*row.roi, roi, 1e-12);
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
    odds::History h{{}, {race(2.5), race(std::nullopt), race(1.5)}};
    const auto rows = odds::returns_by_rank(odds::counted_races(h));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].starters, 3);
    EXPECT_EQ(rows[0].wins, 3);
    EXPECT_EQ(rows[0].bets, 2);
    EXPECT_NEAR(*rows[0].roi, (2.5 + 1.5 - 2) / 2, 1e-12);
    EXPECT_NEAR(*rows[1].roi, -1.0, 1e-12);
    EXPECT_EQ(*rows[1].roi_standard_error, 0.0);
    // Losing every bet has no spread, yet two bets tell nothing.
    EXPECT_TRUE(rows[1].small_sample);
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
        int starters = 0;
        for (const odds::CalibrationGroup& g : groups) {
            int n = 0, wins = 0;
            double sum = 0;
            for (const odds::Counted& c : races) {
                const auto p = odds::win_probabilities(c.ratings, scale);
                for (size_t i = 0; i < p.size(); ++i)
                    if (p[i] >= g.from && (p[i] < g.to || (g.to == 1 && p[i] == 1))) {
                        ++n;
                        wins += i == c.winner;
                        sum += p[i];
                    }
            }
            EXPECT_EQ(g.starters, n) << g.from;
            EXPECT_EQ(g.wins, wins);
            EXPECT_NEAR(g.predicted, sum / n, 1e-12);
            EXPECT_NEAR(g.observed, static_cast<double>(wins) / n, 1e-12);
            EXPECT_NEAR(g.to - g.from, 0.05, 1e-12);
            starters += g.starters;
        }
        int all = 0;
        for (const odds::Counted& c : races) all += c.ratings.size();
        EXPECT_EQ(starters, all);
    }
}

TEST(Calibration, PutsAChanceOnABoundInTheGroupItOpens) {
    const struct {
        double p;
        int group;
    } cases[] = {{0, 0},    {0.0499, 0}, {0.05, 1},  {0.1, 2},   {0.15, 3}, {0.3, 6},
                 {0.35, 7}, {0.7, 14},   {0.95, 19}, {0.99, 19}, {1, 19}};
    for (const auto& c : cases) EXPECT_EQ(odds::calibration_group(c.p), c.group) << c.p;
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
                double best = -1e9;
                for (const odds::Starter& s : c.race->starters) best = std::max(best, s.points[k]);
                for (const odds::Starter& s : c.race->starters)
                    if (s.points[k] == best) {
                        ++top;
                        wins += s.finish == 1;
                    }
            }
            EXPECT_EQ(rows[k].factor, history.factors[k]);
            EXPECT_EQ(rows[k].starters, top) << rows[k].factor;
            EXPECT_EQ(rows[k].wins, wins) << rows[k].factor;
            EXPECT_NEAR(
                *rows[k].impact_value,
                (static_cast<double>(wins) / races.size()) / (static_cast<double>(top) / all),
                1e-12);
        }
    }
    // houndcap's base is 50 for every dog: all share the top, and it says nothing.
    const odds::History dogs = simulated(hound::dog_card_rules(), 24, 50);
    EXPECT_NEAR(*odds::impact_values(odds::counted_races(dogs), dogs.factors)[0].impact_value, 1.0,
                1e-12);
}

}  // namespace
