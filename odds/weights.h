#pragma once
// The user's own weights: how much each factor's points count in the rating, read from and
// written to a small text file, and fitted to results.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "odds/history.h"

namespace odds {

// A weight is a number from -10 to 10 with at most three decimals, held in thousandths so
// that a rating weighted by them is exact.
inline constexpr int kWeightUnit = 1000;
inline constexpr int32_t kLargestWeight = 10 * kWeightUnit;

struct Weights {
    std::vector<int32_t> thousandths;  // by factor
};
Weights unit_weights(size_t factors);

struct WeightFault {
    int line;
    std::string message;
};

// A weights file: a line `name = number` per weight, names the factors' own (as in JSON);
// `#` starts a comment, blank lines are skipped, a factor not named weighs 1. An unknown name,
// a name given twice or a bad number is refused with its line.
std::variant<Weights, std::vector<WeightFault>> read_weights(std::string_view text,
                                                             std::span<const std::string> factors);

// The file read_weights takes back, a line per factor, after the comment lines given (each
// written after "# ").
std::string weights_text(const Weights& weights, std::span<const std::string> factors,
                         std::span<const std::string> comments = {});

// sum_k w_k * points_k, exact in thousandths, then rounded to the nearest point, halves away
// from zero. With every weight 1 it is the plain sum of the points.
int64_t weighted_rating(std::span<const int16_t> points, const Weights& weights);

// The weights fitted to results: the logit p_i ~ exp(s * sum_k w_k * points_ik) at a scale
// s the caller holds fixed (the one the programs rate with), so that rating with the weights
// at that scale gives the fitted model. The maximum of the log-likelihood less
// ridge / 2 * sum_k (w_k - 1)^2, a penalty toward today's rating that keeps a short history
// from running away; standard errors from the inverse of the penalised information (the
// spread of a weight given the results and the penalty as a prior of 1 +- 1/sqrt(ridge)).
inline constexpr double kRidge = 1.0;
struct WeightFit {
    std::vector<double> weights, standard_errors;
    // Factors whose points never differ within a race: nothing tells their weight, which
    // stays at 1.
    std::vector<bool> informative;
};
std::optional<WeightFit> fit_weights(std::span<const Counted> races, size_t factors, double scale,
                                     double ridge = kRidge);

// The log-likelihood of the winners under weights (as numbers) at a scale.
double weighted_log_likelihood(std::span<const Counted> races, std::span<const double> weights,
                               double scale);
// Out of sample, as cross_validated_log_loss does for the one scale: each fold fitted on the
// other nine.
std::optional<double> cross_validated_weights_log_loss(std::span<const Counted> races,
                                                       size_t factors, double scale,
                                                       double ridge = kRidge);

// A fit wants at least this many races for each weight the history can tell anything about.
inline constexpr int kRacesPerWeight = 20;

// The fitted weights as the file holds them: rounded to thousandths, held to +-10.
Weights rounded_weights(std::span<const double> weights);

}  // namespace odds
