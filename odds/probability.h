#pragma once
// Win probabilities of a race's starters from their ratings: the conditional logit
// p_i = exp(s * r_i) / sum_j exp(s * r_j), one scale s, and the odds that follow from them.
#include <span>
#include <vector>

namespace odds {

// In the order of the ratings; they sum to 1. None for no starters.
std::vector<double> win_probabilities(std::span<const double> ratings, double scale);

// Decimal odds, stake included: 1 / p (infinity for a chance of 0).
double fair_odds(double probability);

// What a price pays against what the chance is worth, both as decimal odds: above 1 an overlay.
double value(double morning_line, double fair_odds);

// The pieces of the logit over one race that the fits need, computed without overflow:
// log sum_j exp(s * x_j), and the mean and variance of x under the race's probabilities.
struct RaceMoments {
    double log_sum = 0;
    double mean = 0;
    double variance = 0;
};
RaceMoments race_moments(std::span<const double> values, double scale);

}  // namespace odds
