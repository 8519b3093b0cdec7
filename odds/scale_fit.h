#pragma once
// The one scale of the logit fitted to results by maximum likelihood, and the log-loss of
// the winners, race by race and on the mean, under the models the report compares.
#include <optional>
#include <vector>

#include "odds/morning_line.h"
#include "odds/races.h"

namespace odds {

// The log-likelihood of the winners at a scale: sum over the part's races of ln p(winner).
double log_likelihood(const Races& races, double scale, Part part = Part::all());

// Where the likelihood has no finite maximum, why: no race whose ratings differ, or every
// winner the top-rated (ties included), or every one the lowest, which drives the scale to
// plus or minus infinity. Such races are separable: the ratings split winners from losers
// exactly, and no scale is the best.
enum class Separation { none, no_spread, winners_top, winners_bottom };
Separation separation_of(const Races& races, Part part = Part::all());

// The maximum-likelihood scale, by Newton's method on the log-likelihood (concave in the
// scale) from `start`, and its standard error from the observed information, 1 / sqrt(sum of
// the races' rating variances at the fitted scale). None for no races, or separable ones.
struct ScaleFit {
    double scale = 0;
    double standard_error = 0;
};
std::optional<ScaleFit> fit_scale(const Races& races, Part part = Part::all(), double start = 0);

// -ln p(winner) of each race at a scale, and of 1/n.
std::vector<double> losses_at(const Races& races, double scale);
std::vector<double> uniform_losses(const Races& races);
// Their mean over races; none for no races.
std::optional<double> log_loss(const Races& races, double scale);
std::optional<double> uniform_log_loss(const Races& races);

// The fitted scale out of sample: each fold's races (fold_of) scored at the scale fitted on
// the other nine, each fit from `start`. A fold whose other nine are separable has no scale:
// its races are NaN, and the fold is named.
struct CrossValidation {
    std::vector<double> losses;
    std::vector<int> separable;
};
CrossValidation cross_validate_scale(const Races& races, double start = 0);
// Their mean; none where a fold has no fit, or for fewer than two races.
std::optional<double> cross_validated_log_loss(const Races& races);

// The morning line's own chances, over the races where every starter has one (NaN for the
// rest), race by race; and their mean with the number of such races.
std::vector<double> morning_line_losses(const Races& races,
                                        LineMethod method = LineMethod::proportional);
struct MorningLineLoss {
    std::optional<double> log_loss;
    int races = 0;
};
MorningLineLoss morning_line_log_loss(const Races& races,
                                      LineMethod method = LineMethod::proportional);

}  // namespace odds
