#pragma once
// The model's chances and the public's, combined as the second stage of a betting model does:
// p_i proportional to exp(a ln m_i + b ln q_i), m the model's win chances and q the public's,
// read from the tote's odds (1 / odds, made to sum to 1). The weights a and b are fitted to a
// history by the report.
#include <span>
#include <vector>

namespace odds {

struct Blend {
    double model = 1, public_odds = 0;
};

// The public's chances from the tote's decimal odds, proportionally: 1 / odds over their sum.
// None unless every starter has odds above 1.
std::vector<double> public_chances(std::span<const double> odds);

// The model's win chances as logarithms, from the logit of the ratings at a scale: exact where
// a chance itself would be too small for a double.
std::vector<double> log_win_probabilities(std::span<const double> ratings, double scale);

// The blend over one race, from the model's log-chances and the tote's odds (every starter's):
// summing to 1. None where a starter has no odds.
std::vector<double> blend_chances(std::span<const double> log_model, std::span<const double> odds,
                                  const Blend& blend);

}  // namespace odds
