#pragma once
// The report over a history of races: what the rating's ranks, probabilities and factors did
// against the results, every figure with the sample it rests on.
#include <optional>
#include <string>
#include <vector>

#include "odds/calibration.h"
#include "odds/history.h"
#include "odds/impact.h"
#include "odds/rank_returns.h"
#include "odds/scale_fit.h"
#include "odds/weights.h"

namespace odds {

struct ReportSettings {
    std::string program;
    double default_scale = 0;
    // The scale the user rates with (--scale), where given: calibration and the weights' fit
    // use it; without it they use the fitted scale (calibration) and the default (weights).
    std::optional<double> scale;
    bool fit_weights = false;
    double ridge = kRidge;
};

struct WeightsReport {
    double scale = 0;  // the scale the weights go with
    double ridge = 0;
    std::vector<std::string> factors;
    std::vector<double> weights, standard_errors;
    std::vector<bool> informative;
    Weights rounded;  // as the weights file holds them
    // Log-loss per race: the weights in sample and out of sample (10-fold by race), beside the
    // one scale out of sample and the uniform.
    std::optional<double> fitted_log_loss, cross_validated_log_loss, one_scale_log_loss,
        uniform_log_loss;
    int races = 0;
    int informative_weights = 0;
    bool too_short = false;  // fewer than kRacesPerWeight races per informative weight
    bool held = false;       // a weight was held to +-10 in the file
    std::string file;        // where they were written, as the text shows it; empty: nowhere
};

struct Report {
    std::string program;
    int races = 0, starters = 0;
    // The races that do not count: two or more starters finished first (a dead heat, or a
    // slip), or none did (no result yet).
    int several_winners = 0, no_winner = 0;
    struct Scale {
        std::optional<double> fitted, standard_error;
        double default_scale = 0;
    } scale;
    struct LogLoss {
        std::optional<double> fitted, cross_validated, default_scale, uniform, morning_line;
        int morning_line_races = 0;
    } log_loss;
    std::vector<RankReturn> by_rank;
    double calibration_scale = 0;
    std::vector<CalibrationGroup> calibration;
    std::vector<Impact> impact;
    std::optional<WeightsReport> weights;
    // Where the history could not be fitted, why; for the text.
    std::vector<std::string> notes;
};

Report make_report(const History& history, const ReportSettings& settings);

}  // namespace odds
