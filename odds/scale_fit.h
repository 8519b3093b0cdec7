#pragma once
// The one scale of the logit fitted to results by maximum likelihood, and the log-loss of
// the winners under the models the report compares.
#include <optional>
#include <span>

#include "odds/history.h"

namespace odds {

// The log-likelihood of the winners at a scale: sum over races of ln p(winner).
double log_likelihood(std::span<const Counted> races, double scale);

// The maximum-likelihood scale, by Newton's method on the log-likelihood (concave in the
// scale), and its standard error from the observed information, 1 / sqrt(sum of the races'
// rating variances at the fitted scale). None where the likelihood has no finite maximum:
// no race whose ratings differ, or winners always (or never) among the top-rated, which
// drives the scale to infinity.
struct ScaleFit {
    double scale = 0;
    double standard_error = 0;
};
std::optional<ScaleFit> fit_scale(std::span<const Counted> races);

// Mean over races of -ln p(winner): at a scale; of 1/n; none for no races.
std::optional<double> log_loss(std::span<const Counted> races, double scale);
std::optional<double> uniform_log_loss(std::span<const Counted> races);

// The log-loss of the fitted scale out of sample: each fold fitted on the other nine and
// scored on its own races (fold_of). None where a fold's fit has no maximum, or for fewer
// than two races.
std::optional<double> cross_validated_log_loss(std::span<const Counted> races);

// The morning line's own probabilities, 1 / odds normalised to sum 1, over the races where
// every starter has one: their log-loss and the number of such races.
struct MorningLineLoss {
    std::optional<double> log_loss;
    int races = 0;
};
MorningLineLoss morning_line_log_loss(std::span<const Counted> races);

}  // namespace odds
