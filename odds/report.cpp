#include "odds/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace odds {
namespace {

std::string printed(const char* pattern, double x) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, x);
    return text;
}

std::string races_text(int n) {
    return std::to_string(n) + (n == 1 ? " race" : " races");
}

std::string folds_text(const std::vector<int>& folds) {
    std::string out = folds.size() == 1 ? "fold " : "folds ";
    for (size_t i = 0; i < folds.size(); ++i)
        out += (i == 0                  ? ""
                : i + 1 == folds.size() ? " and "
                                        : ", ") +
               std::to_string(folds[i] + 1);
    return out;
}

// "1.640 against 1.639 for the default scale, 0.035, on the same 300 races (+0.001 +- 0.003
// a race)"
std::string held_against(const Comparison& c, const std::string& other) {
    return printed("%.3f", c.a_log_loss) + " against " + printed("%.3f", c.b_log_loss) + " for " +
           other + ", on the same " + races_text(c.races) + " (" +
           difference_text(c.difference, c.standard_error) + " a race)";
}

// Why a difference that does not clear two errors is no evidence.
std::string short_of(const Comparison& c) {
    return c.difference >= 0 ? "no better"
                             : "better by less than two standard errors, which luck could give";
}

Advice scale_advice(const Report& r, const std::string& base, const Comparison* held,
                    double largest) {
    const auto keep = [](std::string why) { return Advice{Verdict::keep, std::move(why)}; };
    if (r.races == 0) return keep("no race has a result to fit a scale to");
    switch (r.scale.separation) {
        case Separation::no_spread:
            return keep("no race's ratings differ, so no scale can be fitted");
        case Separation::winners_top:
            return keep(
                "the history is separable: every winner was the top-rated (ties included), so "
                "the likelihood grows without end and no scale is the best one");
        case Separation::winners_bottom:
            return keep(
                "the history is separable: every winner was the lowest-rated (ties included), so "
                "no scale is the best one, and the ratings pick losers");
        case Separation::none:
            break;
    }
    if (!r.scale.fitted) return keep("no scale could be fitted to these races");
    const std::string fitted = scale_text(*r.scale.fitted);
    if (*r.scale.fitted <= 0)
        return keep("the fitted scale is " + fitted +
                    ", at or below 0: in this history the ratings do not pick winners (a "
                    "higher rating did not win more often), and no scale of them helps");
    if (*r.scale.fitted <= 2 * *r.scale.standard_error)
        return keep("the fitted scale, " + fitted + " +- " + scale_text(*r.scale.standard_error) +
                    ", is within two standard errors of 0: in this history the ratings cannot "
                    "be told from picking at random, and no scale of them helps");
    if (*r.scale.fitted > largest)
        return keep("the fitted scale, " + fitted + ", is beyond the largest the programs rate " +
                    "with, " + scale_text(largest));
    if (!r.separable_folds.empty())
        return keep(folds_text(r.separable_folds) + " of the ten out-of-sample folds " +
                    (r.separable_folds.size() == 1 ? "is" : "are") +
                    " separable (fitted on the other nine, the scale grows without end), so the "
                    "fitted scale cannot be scored on every race");
    if (!held || !held->standard_error)
        return keep("too few races to score the fitted scale out of sample");
    const std::string against = held_against(*held, base);
    if (held->a_better())
        return {Verdict::use, "out of sample the fitted scale, " + fitted + ", scored " + against +
                                  ": more than two standard errors better"};
    return keep("out of sample the fitted scale, " + fitted + ", scored " + against + ", " +
                short_of(*held));
}

Advice weights_advice(const WeightsReport& w, const std::string& base, const Comparison* to_base,
                      const Comparison* to_one_scale) {
    const auto keep = [](std::string why) { return Advice{Verdict::keep, std::move(why)}; };
    if (w.weights.empty()) return keep("no weights could be fitted: no race to fit them to");
    if (!w.failed_folds.empty())
        return keep("the weights' fit on the other nine folds failed for " +
                    folds_text(w.failed_folds) + ", so they cannot be scored on every race");
    if (!to_base || !to_base->standard_error)
        return keep("too few races to score the fitted weights out of sample");
    const std::string one = "one scale fitted to the same races";
    if (to_base->a_better() && (!to_one_scale || to_one_scale->a_better())) {
        std::string why = "out of sample the fitted weights scored " + held_against(*to_base, base);
        if (to_one_scale)
            why += ", and " +
                   difference_text(to_one_scale->difference, to_one_scale->standard_error) +
                   " a race against " + one;
        return {Verdict::use, why + ": more than two standard errors better"};
    }
    if (to_one_scale && !to_one_scale->a_better())
        return keep("out of sample the fitted weights scored " + held_against(*to_one_scale, one) +
                    ", " + short_of(*to_one_scale));
    return keep("out of sample the fitted weights scored " + held_against(*to_base, base) + ", " +
                short_of(*to_base));
}

}  // namespace

std::string scale_text(double scale) {
    return printed("%.6g", scale);
}

int difference_decimals(std::optional<double> standard_error) {
    if (!standard_error || !(*standard_error > 0)) return 3;
    return std::clamp(1 - static_cast<int>(std::floor(std::log10(*standard_error))), 3, 8);
}

std::string difference_text(double difference, std::optional<double> standard_error) {
    const int decimals = difference_decimals(standard_error);
    char text[64];
    std::snprintf(text, sizeof text, "%+.*f +- %.*f", decimals, difference, decimals,
                  standard_error.value_or(0));
    return text;
}

const Comparison* Report::comparison(std::string_view a, std::string_view b) const {
    for (const Comparison& c : comparisons)
        if (c.a == a && c.b == b) return &c;
    return nullptr;
}

Report make_report(const Races& races, const LeftOut& left_out,
                   const std::vector<std::string>& factors, const ReportSettings& settings) {
    Report report;
    report.program = settings.program;
    report.races = static_cast<int>(races.size());
    report.starters = static_cast<int>(races.starters());
    report.several_winners = left_out.several_winners;
    report.no_winner = left_out.no_winner;
    report.one_starter = left_out.one_starter;
    auto left = [&](int n, const char* why) {
        if (n > 0) report.notes.push_back(races_text(n) + " left out: " + why);
    };
    left(report.several_winners, "more than one starter finished first");
    left(report.no_winner, "no starter finished first (no result)");
    left(report.one_starter, "one starter or none, which tells nothing");

    const double in_use = settings.scale.value_or(settings.default_scale);
    report.scale.default_scale = settings.default_scale;
    report.scale.in_use = settings.scale;
    if (!races.empty()) report.scale.separation = separation_of(races);
    const auto fit = fit_scale(races);
    if (fit) {
        report.scale.fitted = fit->scale;
        report.scale.standard_error = fit->standard_error;
    } else if (!races.empty()) {
        report.notes.push_back(
            report.scale.separation == Separation::no_spread
                ? "no scale fits these races: no race's ratings differ"
                : "the history is separable: its winners were always the top-rated (or always "
                  "the lowest), so no scale fits, and none is recommended");
    }

    // Every scorer race by race: the comparisons are made on the races both score.
    const size_t n = races.size();
    const Scorer fitted{scorer::kFitted,
                        fit ? losses_at(races, fit->scale) : std::vector<double>(n, kUnknown)};
    const CrossValidation cv = cross_validate_scale(races, fit ? fit->scale : 0);
    report.separable_folds = cv.separable;
    if (!cv.separable.empty())
        report.notes.push_back(
            folds_text(cv.separable) + " of the ten out-of-sample folds " +
            (cv.separable.size() == 1 ? "is" : "are") +
            " separable: fitted on the other nine, the scale grows without end; " +
            (cv.separable.size() == 1 ? "its" : "their") +
            " races are left out of the out-of-sample figures, and no scale is recommended");
    const Scorer cross{scorer::kCrossValidated, cv.losses};
    const Scorer fixed{scorer::kDefault, losses_at(races, settings.default_scale)};
    const Scorer given{scorer::kInUse, settings.scale ? losses_at(races, *settings.scale)
                                                      : std::vector<double>(n, kUnknown)};
    const Scorer uniform{scorer::kUniform, uniform_losses(races)};
    const Scorer line{scorer::kMorningLine, morning_line_losses(races, LineMethod::proportional)};
    const Scorer shin{scorer::kMorningLineShin, morning_line_losses(races, LineMethod::shin)};
    const Scorer& base = settings.scale ? given : fixed;
    const std::string base_text = settings.scale
                                      ? "your scale, " + scale_text(*settings.scale)
                                      : "the default scale, " + scale_text(settings.default_scale);

    auto mean = [](const Scorer& s, std::optional<double>& value, int* races) {
        if (const auto m = mean_loss(s)) {
            value = m->log_loss;
            if (races) *races = m->races;
        }
    };
    mean(fitted, report.log_loss.fitted, &report.log_loss.fitted_races);
    mean(cross, report.log_loss.cross_validated, &report.log_loss.cross_validated_races);
    mean(fixed, report.log_loss.default_scale, &report.log_loss.default_races);
    if (settings.scale) mean(given, report.log_loss.in_use, &report.log_loss.in_use_races);
    mean(uniform, report.log_loss.uniform, &report.log_loss.uniform_races);
    mean(line, report.log_loss.morning_line, &report.log_loss.morning_line_races);
    mean(shin, report.log_loss.morning_line_shin, nullptr);

    auto compared = [&](const Scorer& a, const Scorer& b) {
        if (auto c = compare(a, b)) report.comparisons.push_back(*c);
    };
    compared(fitted, base);
    compared(cross, base);
    // The model as it stands out of sample, where every fold has a fit; else as it is rated.
    const Scorer& model = cv.separable.empty() && n >= 2 ? cross : base;
    compared(model, line);
    compared(model, shin);
    compared(shin, line);

    report.by_rank = returns_by_rank(races);
    report.impact = impact_values(races, factors);

    if (settings.fit_weights) {
        WeightsReport w;
        w.scale = in_use;
        w.ridge = settings.ridge;
        w.factors = factors;
        w.races = report.races;
        const auto wfit = fit_weights(races, factors.size(), w.scale, w.ridge);
        Scorer held_weights{scorer::kWeights, std::vector<double>(n, kUnknown)};
        if (wfit) {
            w.weights = wfit->weights;
            w.standard_errors = wfit->standard_errors;
            w.informative = wfit->informative;
            w.per_point = per_point(*wfit, w.scale);
            w.rounded = rounded_weights(w.per_point.weights);
            for (size_t k = 0; k < wfit->weights.size(); ++k) {
                w.informative_weights += wfit->informative[k];
                w.held = w.held || std::fabs(w.per_point.weights[k]) > 10;
            }
            w.fitted_log_loss = -weighted_log_likelihood(races, wfit->weights, w.scale) /
                                static_cast<double>(races.size());
            const CrossValidation wcv =
                cross_validate_weights(races, factors.size(), w.scale, w.ridge, &wfit->weights);
            w.failed_folds = wcv.separable;
            held_weights.losses = wcv.losses;
            if (const auto m = mean_loss(held_weights)) {
                w.cross_validated_log_loss = m->log_loss;
                w.cross_validated_races = m->races;
            }
        } else {
            w.rounded = unit_weights(factors.size());
        }
        w.one_scale_log_loss = report.log_loss.cross_validated;
        w.uniform_log_loss = report.log_loss.uniform;
        w.too_short = w.races < kRacesPerWeight * std::max(1, w.informative_weights);
        compared(held_weights, base);
        if (cv.separable.empty()) compared(held_weights, cross);
        report.advice.weights =
            weights_advice(w, base_text, report.comparison(scorer::kWeights, base.name),
                           report.comparison(scorer::kWeights, scorer::kCrossValidated));
        report.weights = std::move(w);
    }

    report.advice.scale =
        scale_advice(report, base_text, report.comparison(scorer::kCrossValidated, base.name),
                     settings.largest_scale);
    // The chances shown are those the advice leads to: the fitted scale's where it says to
    // change to it, else the scale rated with.
    report.calibration_scale =
        report.advice.scale.verdict == Verdict::use ? *report.scale.fitted : in_use;
    report.calibration = calibration(races, report.calibration_scale);
    report.calibration_line = calibration_line(races, report.calibration_scale);
    return report;
}

Report make_report(const History& history, const ReportSettings& settings) {
    LeftOut left_out;
    for (const HistoryRace& race : history.races) {
        const auto firsts = std::count_if(race.starters.begin(), race.starters.end(),
                                          [](const Starter& s) { return s.finish == 1; });
        if (race.starters.size() < 2)
            ++left_out.one_starter;
        else if (firsts > 1)
            ++left_out.several_winners;
        else if (firsts == 0)
            ++left_out.no_winner;
    }
    return make_report(Races(counted_races(history)), left_out, history.factors, settings);
}

}  // namespace odds
