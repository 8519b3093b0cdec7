/*
 * Sets each factor's top scorers' share of the wins against their share of the starters, then
 * compares that with what the same fields would give by lot.
 */
#include "odds/impact.h"

#include <algorithm>
#include <cmath>

#include "odds/rank_returns.h"

namespace odds {

std::vector<Impact> impact_values(const Races& races, std::span<const std::string> factors) {
    std::vector<Impact> rows;
    const double all_starters = static_cast<double>(races.starters());
    const double n_races = static_cast<double>(races.size());
    for (size_t k = 0; k < factors.size(); ++k) {
        Impact row{factors[k], 0, 0, std::nullopt, std::nullopt, std::nullopt, true};
        double mean = 0, variance = 0;  // of the top scorers' wins, had they won by lot
        for (size_t r = 0; r < races.size(); ++r) {
            const Races::Race race = races[r];
            auto points = [&](size_t i) { return k < races.factors() ? race.point(i, k) : 0; };
            // A factor beyond those the races hold reads as 0 for every starter, so whole fields
            // tie and its impact value is 1.
            int top = points(0);
            for (size_t i = 0; i < race.size(); ++i) top = std::max<int>(top, points(i));
            int tops = 0;
            for (size_t i = 0; i < race.size(); ++i)
                if (points(i) == top) {
                    ++tops;
                    row.wins += i == race.winner;
                }
            row.starters += tops;
            // 2 tops in a field of 8 give q = 0.25: 0.25 more expected wins and 0.1875 more
            // variance, summed over races taken as independent.
            const double q = static_cast<double>(tops) / static_cast<double>(race.size());
            mean += q;
            variance += q * (1 - q);
        }
        if (!races.empty() && row.starters > 0) {
            // wins / (races * share of the starters): the wins over what the share would bring.
            const double share_wins = n_races * (row.starters / all_starters);
            // 25 wins in 100 races from 100 of 800 starters: 0.25 / 0.125 = 2.
            row.impact_value = (row.wins / n_races) / (row.starters / all_starters);
            row.expected = mean / share_wins;
            row.standard_error = std::sqrt(variance) / share_wins;
            row.luck = row.wins < kFewestTellingWins ||
                       std::fabs(*row.impact_value - *row.expected) <= 2 * *row.standard_error;
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace odds
