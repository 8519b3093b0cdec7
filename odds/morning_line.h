#pragma once
// The morning line's own chances of a race, from its odds (decimal, stake included), two ways:
// proportionally, 1 / odds scaled to sum to 1; and by Shin's method, which takes the margin
// the line-maker adds as falling more on the longshots than on the favourites (the
// favourite-longshot bias) and so gives the favourites more than their proportional share.
#include <span>
#include <vector>

namespace odds {

enum class LineMethod { proportional, shin };

// In the order of the odds; they sum to 1. Every odds must be above 1.
std::vector<double> proportional_chances(std::span<const double> odds);

// Shin's chances: with pi_i = 1 / odds_i and the book B = sum pi_i,
//   p_i = (sqrt(z^2 + 4 (1 - z) pi_i^2 / B) - z) / (2 (1 - z)),
// z (the share of the money Shin's model puts down to bettors who know) found so that they sum
// to 1. A line without a margin (B <= 1) has none to take off: its chances are the proportional
// ones, and z is 0.
struct ShinChances {
    std::vector<double> chances;
    double z = 0;
};
ShinChances shin_chances(std::span<const double> odds);

std::vector<double> line_chances(std::span<const double> odds, LineMethod method);

}  // namespace odds
