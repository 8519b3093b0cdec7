// The report's store of races: starters collected one at a time as a file gives them (a race's
// rows together or not, chunks filled and crossed) come out as the counted races of the same
// history built whole, and the races that do not count are counted by why.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "odds/history.h"
#include "odds/races.h"

namespace {

struct Drawn {
    odds::History history;
    // The rows in the order a file gives them: (race, starter).
    std::vector<std::pair<uint32_t, uint32_t>> rows;
};

// Races of 1 to 12 starters with points of three factors, some without a winner or with two;
// most races' rows together, some split in two runs with another race between.
Drawn drawn(unsigned seed, int races) {
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    Drawn d;
    d.history.factors = {"a", "b", "c"};
    for (int r = 0; r < races; ++r) {
        odds::HistoryRace race;
        const int n = pick(0, 30) == 0 ? 1 : pick(2, 12);
        const int winner = pick(0, n - 1);
        for (int i = 0; i < n; ++i) {
            odds::Starter s;
            s.points = {static_cast<double>(pick(-20, 40)), static_cast<double>(pick(0, 9)),
                        static_cast<double>(pick(0, 100))};
            s.rating = s.points[0] + s.points[1] + s.points[2];
            if (pick(0, 9) > 0) s.morning_line = 1 + pick(1, 400) / 20.0;
            const int kind = pick(0, 40);
            if (i == winner && kind != 0) s.finish = 1;
            if (i != winner && kind == 1) s.finish = 1;  // a dead heat
            if (s.finish == 1 && pick(0, 3) > 0) s.win_odds = 1 + pick(1, 300) / 10.0;
            race.starters.push_back(s);
        }
        d.history.races.push_back(race);
    }
    // Each race's rows, a tenth of them split around the next race's.
    for (uint32_t r = 0; r < d.history.races.size(); ++r) {
        const auto n = static_cast<uint32_t>(d.history.races[r].starters.size());
        const bool split = n > 1 && r + 1 < d.history.races.size() && pick(0, 9) == 0;
        const uint32_t half = split ? n / 2 : n;
        for (uint32_t i = 0; i < half; ++i) d.rows.push_back({r, i});
        if (!split) continue;
        const auto next = static_cast<uint32_t>(d.history.races[r + 1].starters.size());
        for (uint32_t i = 0; i < next; ++i) d.rows.push_back({r + 1, i});
        for (uint32_t i = half; i < n; ++i) d.rows.push_back({r, i});
        ++r;
    }
    return d;
}

void expect_same(const odds::Races& a, const odds::Races& b) {
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.starters(), b.starters());
    ASSERT_EQ(a.factors(), b.factors());
    for (size_t r = 0; r < a.size(); ++r) {
        const odds::Races::Race x = a[r], y = b[r];
        ASSERT_EQ(x.size(), y.size()) << "race " << r;
        EXPECT_EQ(x.winner, y.winner) << "race " << r;
        EXPECT_EQ(odds::known(x.paid), odds::known(y.paid));
        if (odds::known(x.paid)) {
            EXPECT_EQ(x.paid, y.paid);
        }
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x.ratings[i], y.ratings[i]);
            EXPECT_EQ(odds::known(x.morning_lines[i]), odds::known(y.morning_lines[i]));
            if (odds::known(x.morning_lines[i])) {
                EXPECT_EQ(x.morning_lines[i], y.morning_lines[i]);
            }
            for (size_t k = 0; k < a.factors(); ++k) EXPECT_EQ(x.point(i, k), y.point(i, k));
        }
    }
}

TEST(RaceCollector, GivesTheCountedRacesOfTheHistoryWhateverTheOrderOfItsRows) {
    // 20,000 races are some 140,000 starters: chunks are filled, and races cross their ends.
    for (const int races : {40, 20000}) {
        const Drawn d = drawn(races, races);
        odds::RaceCollector collector(3);
        for (const auto& [r, i] : d.rows) {
            const odds::Starter& s = d.history.races[r].starters[i];
            const int16_t points[] = {static_cast<int16_t>(s.points[0]),
                                      static_cast<int16_t>(s.points[1]),
                                      static_cast<int16_t>(s.points[2])};
            collector.add(r, s.rating, points, s.morning_line.value_or(odds::kUnknown),
                          s.finish.value_or(0), s.win_odds.value_or(odds::kUnknown));
        }
        odds::LeftOut left_out;
        const odds::Races collected = collector.races(left_out);
        const odds::Races whole(odds::counted_races(d.history));
        expect_same(collected, whole);
        // Every race is counted or left out for one reason.
        odds::LeftOut direct;
        for (const odds::HistoryRace& race : d.history.races) {
            int firsts = 0;
            for (const odds::Starter& s : race.starters) firsts += s.finish == 1;
            if (race.starters.size() < 2)
                ++direct.one_starter;
            else if (firsts > 1)
                ++direct.several_winners;
            else if (firsts == 0)
                ++direct.no_winner;
        }
        EXPECT_EQ(left_out.one_starter, direct.one_starter);
        EXPECT_EQ(left_out.several_winners, direct.several_winners);
        EXPECT_EQ(left_out.no_winner, direct.no_winner);
        EXPECT_GT(direct.one_starter + direct.several_winners + direct.no_winner, 0);
        EXPECT_EQ(
            collected.size() + left_out.one_starter + left_out.several_winners + left_out.no_winner,
            d.history.races.size());
    }
}

TEST(RaceCollector, KeepsARaceLargerThanAChunkSideBySide) {
    odds::RaceCollector collector(1);
    const int n = 150000;
    for (int i = 0; i < n; ++i) {
        const int16_t point[] = {static_cast<int16_t>(i % 1000)};
        collector.add(0, i % 1000, point, odds::kUnknown, i == n - 1 ? 1 : 0, 7.5);
        // A race of one between, as a file may have: the big race in two runs, the first
        // longer than a chunk.
        if (i == 0 || i == 100000) collector.add(1 + i / 100000, 1, point, 3.0, 1, odds::kUnknown);
    }
    odds::LeftOut left_out;
    const odds::Races races = collector.races(left_out);
    EXPECT_EQ(left_out.one_starter, 2);
    ASSERT_EQ(races.size(), 1u);
    const odds::Races::Race race = races[0];
    ASSERT_EQ(race.size(), static_cast<size_t>(n));
    EXPECT_EQ(race.winner, static_cast<size_t>(n - 1));
    EXPECT_EQ(race.paid, 7.5);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(race.ratings[i], i % 1000) << i;
        ASSERT_EQ(race.point(i, 0), i % 1000) << i;
    }
}

}  // namespace
