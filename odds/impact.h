#pragma once
// Impact values: for each factor, how the starters with the race's highest points for it did,
// as their share of the winners over their share of the starters. 1 is no better than the
// field; a factor equal for every starter of a race gives all of them the top.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "odds/history.h"

namespace odds {

struct Impact {
    std::string factor;
    int starters = 0, wins = 0;          // those with the race's top points for it, ties included
    std::optional<double> impact_value;  // none without races
};

std::vector<Impact> impact_values(std::span<const Counted> races,
                                  std::span<const std::string> factors);

}  // namespace odds
