#include "odds/rank_returns.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace odds {

std::vector<int> ranks_of(std::span<const double> ratings) {
    std::vector<int> ranks(ratings.size());
    for (size_t i = 0; i < ratings.size(); ++i) {
        int above = 0;
        for (double r : ratings) above += r > ratings[i];
        ranks[i] = above + 1;
    }
    return ranks;
}

std::vector<RankReturn> returns_by_rank(std::span<const Counted> races) {
    struct Tally {
        RankReturn row;
        double returns = 0, squares = 0;
    };
    std::map<int, Tally> by_rank;
    for (const Counted& c : races) {
        const std::vector<int> ranks = ranks_of(c.ratings);
        const std::optional<double> paid = c.race->starters[c.winner].win_odds;
        for (size_t i = 0; i < ranks.size(); ++i) {
            Tally& t = by_rank[ranks[i]];
            const bool won = i == c.winner;
            ++t.row.starters;
            t.row.wins += won;
            if (!paid) continue;
            ++t.row.bets;
            t.row.bet_wins += won;
            const double back = won ? *paid : 0;
            t.returns += back;
            t.squares += back * back;
        }
    }
    std::vector<RankReturn> rows;
    for (auto& [rank, t] : by_rank) {
        RankReturn row = t.row;
        row.rank = rank;
        if (row.bets > 0) {
            const double n = row.bets, mean = t.returns / n;
            row.roi = mean - 1;
            if (row.bets > 1) {
                const double variance = std::max(0.0, (t.squares - n * mean * mean) / (n - 1));
                row.roi_standard_error = std::sqrt(variance / n);
            }
        }
        row.small_sample = !row.roi_standard_error ||
                           *row.roi_standard_error > kLargestTellingError ||
                           row.bet_wins < kFewestTellingWins;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace odds
