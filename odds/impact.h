#pragma once
// Impact values: for each factor, how the starters with the race's highest points for it did,
// as their share of the winners over their share of the starters. 1 is no better than the
// field; a factor equal for every starter of a race gives all of them the top.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "odds/races.h"

namespace odds {

struct Impact {
    std::string factor;
    int starters = 0, wins = 0;          // those with the race's top points for it, ties included
    std::optional<double> impact_value;  // none without races
    // What luck gives: the impact value a factor that tells nothing has on these fields on the
    // mean (each race's top scorers winning as often as their number over the field's), and the
    // spread of it about that mean.
    std::optional<double> expected, standard_error;
    // Cannot be told from luck: within two standard errors of what luck gives, or fewer than
    // kFewestTellingWins winners, too few for the error to mean much.
    bool luck = true;
};

std::vector<Impact> impact_values(const Races& races, std::span<const std::string> factors);

}  // namespace odds
