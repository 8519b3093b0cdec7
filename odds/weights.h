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
#include "odds/races.h"
#include "odds/scale_fit.h"

namespace odds {

// A weight is a number from -10 to 10 with at most three decimals, held in thousandths so
// that a rating weighted by them is exact.
inline constexpr int kWeightUnit = 1000;
inline constexpr int32_t kLargestWeight = 10 * kWeightUnit;

struct Weights {
    std::vector<int32_t> thousandths;  // by factor
    // How the chances are priced, where the file says: the discounts of second and third place
    // in the exotics (above 0), and the blend's weights of the model's chances and the
    // public's (the tote's odds). In thousandths, as the factors' weights.
    std::optional<int32_t> second = {}, third = {}, model = {}, public_odds = {};
    bool blends() const { return model && public_odds; }
};
// The names a weights file gives those.
inline constexpr std::string_view kSecondName = "second", kThirdName = "third",
                                  kModelName = "model", kPublicName = "public";
Weights unit_weights(size_t factors);

struct WeightFault {
    int line;
    std::string message;
};

// A weights file: a line `name = number` per weight, names the factors' own (as in JSON);
// `#` starts a comment, blank lines are skipped, a factor not named weighs 1. Besides, second
// and third (each above 0), model and public (the blend: both or neither). An unknown name, a
// name given twice or a bad number is refused with its line. `former` may give, factor by
// factor, a name earlier files used for it (empty where none), read as the factor's own.
std::variant<Weights, std::vector<WeightFault>> read_weights(
    std::string_view text, std::span<const std::string> factors,
    std::span<const std::string> former = {});

// The file read_weights takes back, a line per factor and one for each of the pricing's that
// the weights hold, after the comment lines given (each written after "# ").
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
// Over the part's races, Newton's steps from `start` (every weight 1 where none is given).
std::optional<WeightFit> fit_weights(const Races& races, size_t factors, double scale,
                                     double ridge = kRidge, Part part = Part::all(),
                                     const std::vector<double>* start = nullptr);

// The log-likelihood of the winners under weights (as numbers) at a scale; and -ln p of each
// race's winner.
double weighted_log_likelihood(const Races& races, std::span<const double> weights, double scale,
                               Part part = Part::all());
std::vector<double> weighted_losses(const Races& races, std::span<const double> weights,
                                    double scale);
// Out of sample, as cross_validate_scale does for the one scale: each fold scored by the
// weights fitted on the other nine (from `start`), a fold without a fit named and NaN.
CrossValidation cross_validate_weights(const Races& races, size_t factors, double scale,
                                       double ridge = kRidge,
                                       const std::vector<double>* start = nullptr);
// Their mean; none where a fold has no fit, or for fewer than two races.
std::optional<double> cross_validated_weights_log_loss(const Races& races, size_t factors,
                                                       double scale, double ridge = kRidge);

// A fit wants at least this many races for each weight the history can tell anything about.
inline constexpr int kRacesPerWeight = 20;

// The fitted weights per point, as a weights file holds them: scaled so that the mean size of
// those the history can tell is 1, the points then counting about as today's rating counts
// them, with the scale that goes with them (the fit's times that mean). Rating with them at
// that scale gives the fitted model whatever scale it was fitted at, and their ratings are
// points of the usual size, so that rounding a rating to a whole point ties no more starters
// than today's rating does. The weights nothing tells stay 1.
struct PerPoint {
    std::vector<double> weights;
    double scale = 0;
};
PerPoint per_point(const WeightFit& fit, double scale);

// The fitted weights as the file holds them: rounded to thousandths, held to +-10.
Weights rounded_weights(std::span<const double> weights);

}  // namespace odds
