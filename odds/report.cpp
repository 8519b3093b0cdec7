#include "odds/report.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace odds {

Report make_report(const History& history, const ReportSettings& settings) {
    Report report;
    report.program = settings.program;
    const std::vector<Counted> races = counted_races(history);
    report.races = static_cast<int>(races.size());
    for (const Counted& c : races) report.starters += static_cast<int>(c.ratings.size());
    for (const HistoryRace& race : history.races) {
        const auto firsts = std::count_if(race.starters.begin(), race.starters.end(),
                                          [](const Starter& s) { return s.finish == 1; });
        report.several_winners += firsts > 1;
        report.no_winner += firsts == 0;
    }
    auto left_out = [&](int n, const char* why) {
        if (n > 0)
            report.notes.push_back(std::to_string(n) + (n == 1 ? " race" : " races") +
                                   " left out: " + why);
    };
    left_out(report.several_winners, "more than one starter finished first");
    left_out(report.no_winner, "no starter finished first (no result)");

    report.scale.default_scale = settings.default_scale;
    if (const auto fit = fit_scale(races)) {
        report.scale.fitted = fit->scale;
        report.scale.standard_error = fit->standard_error;
        report.log_loss.fitted = log_loss(races, fit->scale);
    } else if (!races.empty()) {
        report.notes.push_back(
            "no scale fits these races: their winners were always the top-rated (or always the "
            "lowest), or no race's ratings differ");
    }
    report.log_loss.cross_validated = cross_validated_log_loss(races);
    report.log_loss.default_scale = log_loss(races, settings.default_scale);
    report.log_loss.uniform = uniform_log_loss(races);
    const MorningLineLoss line = morning_line_log_loss(races);
    report.log_loss.morning_line = line.log_loss;
    report.log_loss.morning_line_races = line.races;

    report.by_rank = returns_by_rank(races);
    report.calibration_scale =
        settings.scale.value_or(report.scale.fitted.value_or(settings.default_scale));
    report.calibration = calibration(races, report.calibration_scale);
    report.impact = impact_values(races, history.factors);

    if (settings.fit_weights) {
        WeightsReport w;
        w.scale = settings.scale.value_or(settings.default_scale);
        w.ridge = settings.ridge;
        w.factors = history.factors;
        w.races = report.races;
        if (const auto fit = fit_weights(races, history.factors.size(), w.scale, w.ridge)) {
            w.weights = fit->weights;
            w.standard_errors = fit->standard_errors;
            w.informative = fit->informative;
            w.rounded = rounded_weights(fit->weights);
            for (size_t k = 0; k < fit->weights.size(); ++k) {
                w.informative_weights += fit->informative[k];
                const double written = static_cast<double>(w.rounded.thousandths[k]) / kWeightUnit;
                w.held = w.held || std::abs(written - fit->weights[k]) > 0.001;
            }
            w.fitted_log_loss = -weighted_log_likelihood(races, fit->weights, w.scale) /
                                static_cast<double>(races.size());
        } else {
            w.rounded = unit_weights(history.factors.size());
        }
        w.cross_validated_log_loss =
            cross_validated_weights_log_loss(races, history.factors.size(), w.scale, w.ridge);
        w.one_scale_log_loss = report.log_loss.cross_validated;
        w.uniform_log_loss = report.log_loss.uniform;
        w.too_short = w.races < kRacesPerWeight * std::max(1, w.informative_weights);
        report.weights = w;
    }
    return report;
}

}  // namespace odds
