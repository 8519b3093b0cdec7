/*
 * Ranks the starters of each race by rating and tallies, over the whole history, what a flat
 * one-unit win bet on each rank returned. returns_by_rank calls ranks_of race by race, adds into
 * one tally per rank, and only after the last race turns the sums into returns, errors and
 * verdicts on luck.
 */
#include "odds/rank_returns.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "odds/intervals.h"

namespace odds {

std::vector<int> ranks_of(std::span<const double> ratings) {
    const size_t n = ratings.size();
    std::vector<int> ranks(n);
    // A field's size: every pair, as few steps as sorting would take.
    constexpr size_t kFew = 32;
    if (n <= kFew) {
        for (size_t i = 0; i < n; ++i) {
            int above = 0;
            for (double r : ratings) above += r > ratings[i];
            ranks[i] = above + 1;
        }
        return ranks;
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ratings[a] > ratings[b]; });
    // Going best first has the rank to copy ready: for 9, 7, 7, 5 the second 7 takes the first
    // one's rank 2, and 5 gets k + 1 = 4.
    for (size_t k = 0; k < n; ++k)
        ranks[order[k]] = k > 0 && ratings[order[k]] == ratings[order[k - 1]]
                              ? ranks[order[k - 1]]
                              : static_cast<int>(k) + 1;
    return ranks;
}

std::vector<RankReturn> returns_by_rank(const Races& races) {
    struct Tally {
        RankReturn row;
        double returns = 0, squares = 0;
    };
    std::vector<Tally> by_rank;  // by rank - 1
    for (size_t r = 0; r < races.size(); ++r) {
        const Races::Race race = races[r];
        const std::vector<int> ranks = ranks_of(race.ratings);
        const bool paid = known(race.paid);
        for (size_t i = 0; i < ranks.size(); ++i) {
            if (by_rank.size() < static_cast<size_t>(ranks[i])) by_rank.resize(ranks[i]);
            Tally& t = by_rank[ranks[i] - 1];
            const bool won = i == race.winner;
            ++t.row.starters;
            t.row.wins += won;
            if (!paid) continue;
            ++t.row.bets;
            t.row.bet_wins += won;
            const double back = won ? race.paid : 0;
            t.returns += back;
            t.squares += back * back;
        }
    }
    std::vector<RankReturn> rows;
    for (size_t k = 0; k < by_rank.size(); ++k) {
        const Tally& t = by_rank[k];
        if (t.row.starters == 0) continue;  // ranks that ties skip
        RankReturn row = t.row;
        row.rank = static_cast<int>(k) + 1;
        if (row.bets > 0) {
            const double n = row.bets, mean = t.returns / n;
            row.roi = mean - 1;
            if (row.bets > 1) {
                // One winner paid 6 in 4 bets gives a mean of 1.5, a variance of (36 - 4 * 2.25) /
                // 3 = 9 and an error of sqrt(9 / 4) = 1.5. Rounding can take the difference just
                // below 0, where the root would be NaN, hence the max.
                const double variance = std::max(0.0, (t.squares - n * mean * mean) / (n - 1));
                row.roi_standard_error = std::sqrt(variance / n);
            }
            if (row.bet_wins == 0) row.win_rate_bound = none_seen_bound(row.bets);
        }
        row.small_sample = !row.roi_standard_error ||
                           *row.roi_standard_error > kLargestTellingError ||
                           row.bet_wins < kFewestTellingWins;
        // small_sample is tested first because it is true whenever the error is missing, so
        // neither optional is read empty.
        row.luck = row.small_sample || std::fabs(*row.roi) <= 2 * *row.roi_standard_error;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace odds
