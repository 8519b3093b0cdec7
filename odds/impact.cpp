#include "odds/impact.h"

#include <algorithm>

namespace odds {

std::vector<Impact> impact_values(std::span<const Counted> races,
                                  std::span<const std::string> factors) {
    std::vector<Impact> rows;
    int all_starters = 0;
    for (const Counted& c : races) all_starters += static_cast<int>(c.ratings.size());
    for (size_t k = 0; k < factors.size(); ++k) {
        Impact row{factors[k], 0, 0, std::nullopt};
        for (const Counted& c : races) {
            const auto& starters = c.race->starters;
            auto points = [k](const Starter& s) { return k < s.points.size() ? s.points[k] : 0; };
            double top = points(starters.front());
            for (const Starter& s : starters) top = std::max(top, points(s));
            for (size_t i = 0; i < starters.size(); ++i)
                if (points(starters[i]) == top) {
                    ++row.starters;
                    row.wins += i == c.winner;
                }
        }
        if (!races.empty() && row.starters > 0)
            row.impact_value = (static_cast<double>(row.wins) / static_cast<double>(races.size())) /
                               (static_cast<double>(row.starters) / all_starters);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace odds
