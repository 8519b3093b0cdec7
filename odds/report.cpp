/*
 * Turns a history of races into one Report of fits, scores, paired comparisons and advice.
 * make_report gives each way of rating a Scorer, a name with one loss per race in the order of the
 * races, and compare pairs two of them. What compare yields is appended to report.comparisons, and
 * the advice functions are handed entries looked up there by name, so a comparison has to be
 * pushed before the advice that rests on it is asked for. add_order and add_blend do the same for
 * the finishing order and the public's odds. The scale's advice comes near the end and settles the
 * scale that calibration is drawn at.
 */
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

// Folds are held from 0 and shown from 1: {0, 3, 6} reads "folds 1, 4 and 7". An empty list would
// leave a bare "folds ", so callers test for that first.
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
    // The side being argued for has to be the comparison's a, since its loss is printed first. The
    // figures are losses, so a positive difference means that a did worse.
    return printed("%.3f", c.a_log_loss) + " against " + printed("%.3f", c.b_log_loss) + " for " +
           other + ", on the same " + races_text(c.races) + " (" +
           difference_text(c.difference, c.standard_error) + " a race)";
}

// Why a difference that does not clear two errors is no evidence.
std::string short_of(const Comparison& c) {
    // Meant for a comparison whose a_better() is false, which the callers have established by
    // then; for one that clears two errors the second text would be untrue.
    return c.difference >= 0 ? "no better"
                             : "better by less than two standard errors, which luck could give";
}

// Each test returns the first reason to keep the scale, and the order matters: later tests read
// what earlier ones have shown to be there. The fitted scale is dereferenced only after the test
// for it, and make_report fills its standard error beside it. Verdict::use is left to the one case
// that gets past them all.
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
    // A fitted 0.030 with an error of 0.016 stops here, as 0.030 <= 0.032; with an error of 0.014
    // it goes on to the next tests.
    if (*r.scale.fitted <= 2 * *r.scale.standard_error)
        return keep("the fitted scale, " + fitted + " +- " + scale_text(*r.scale.standard_error) +
                    ", is within two standard errors of 0: in this history the ratings cannot "
                    "be told from picking at random, and no scale of them helps");
    if (*r.scale.fitted > largest)
        return keep("the fitted scale, " + fitted + ", is beyond the largest the programs rate " +
                    "with, " + scale_text(largest));
    // The races of a separable fold have no out-of-sample loss, so a comparison would rest on the
    // other races alone. One such fold is enough to keep the scale.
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
    // to_one_scale is null when that pair was not compared, as when a fold of the scale is
    // separable, and the base alone decides then. Otherwise the weights must beat both, since a
    // better single scale might have beaten the base as well.
    if (to_base->a_better() && (!to_one_scale || to_one_scale->a_better())) {
        std::string why = "out of sample the fitted weights scored " + held_against(*to_base, base);
        if (to_one_scale)
            why += ", and " +
                   difference_text(to_one_scale->difference, to_one_scale->standard_error) +
                   " a race against " + one;
        return {Verdict::use, why + ": more than two standard errors better"};
    }
    // Falling short of the one scale is named first, even if the base was not beaten either. The
    // last return is therefore reached only when the base is what the weights fell short of.
    if (to_one_scale && !to_one_scale->a_better())
        return keep("out of sample the fitted weights scored " + held_against(*to_one_scale, one) +
                    ", " + short_of(*to_one_scale));
    return keep("out of sample the fitted weights scored " + held_against(*to_base, base) + ", " +
                short_of(*to_base));
}

// The discounts: use those fitted where, held out, they scored the exactas (for second) or the
// trifectas (for third) better than Harville's formula by more than two errors.
Advice order_advice(const OrderReport& o, const Comparison* exacta, const Comparison* trifecta) {
    const auto keep = [](std::string why) { return Advice{Verdict::keep, std::move(why)}; };
    if (!o.second.fit)
        return keep(o.second.separation == PlaceSeparation::none
                        ? "too few races tell who finished second to fit its discount"
                        : "no discount fits the seconds of these races: their chances never "
                          "differ, or the second was always the likeliest (or the least likely) "
                          "of those left");
    if (!o.second.failed_folds.empty())
        return keep("the discount's fit on the other nine failed for " +
                    folds_text(o.second.failed_folds) + ", so it cannot be scored on every race");
    if (!exacta || !exacta->standard_error)
        return keep("too few races to score the discounts out of sample");
    const std::string against = held_against(*exacta, "Harville's formula");
    std::string head = "out of sample the fitted discount of second place, " +
                       printed("%.3f", o.second.fit->discount) + ", scored the exactas " + against;
    if (!exacta->a_better()) return keep(head + ", " + short_of(*exacta));
    // Scoring better is not enough: the discount must also lie in the range the programs price
    // with. A use verdict therefore promises add_order a fitted second-place discount above 0 and
    // at most 10.
    if (o.second.fit->discount <= 0 || o.second.fit->discount > kLargestDiscountWritten)
        return keep(head + ", but a discount of " + printed("%.3f", o.second.fit->discount) +
                    " is beyond those the programs price with (above 0, at most 10)");
    head += ": more than two standard errors better";
    if (trifecta && trifecta->standard_error && o.third.fit) {
        const std::string third =
            ", and the third's, " + printed("%.3f", o.third.fit->discount) + ", the trifectas " +
            difference_text(trifecta->difference, trifecta->standard_error) + " a race";
        head += third + (trifecta->a_better() ? ", also better" : ", not better: third stays 1");
    }
    return {Verdict::use, head};
}

// The blend: use it where, held out, it beat both the public alone and the model alone by more
// than two errors.
Advice blend_advice(const BlendReport& b, const Comparison* to_public, const Comparison* to_model) {
    const auto keep = [](std::string why) { return Advice{Verdict::keep, std::move(why)}; };
    if (!b.fit)
        return keep(
            "no blend fits these races: the winners split the model and the "
            "public exactly, or too few races have the tote's odds for every "
            "starter");
    if (!b.failed_folds.empty())
        return keep("the blend's fit on the other nine failed for " + folds_text(b.failed_folds) +
                    ", so it cannot be scored on every race");
    if (!to_public || !to_model || !to_public->standard_error || !to_model->standard_error)
        return keep("too few races to score the blend out of sample");
    if (to_public->a_better() && to_model->a_better())
        return {Verdict::use, "out of sample the blend scored " +
                                  held_against(*to_public, "the public's odds alone") + ", and " +
                                  difference_text(to_model->difference, to_model->standard_error) +
                                  " a race against the model alone: more than two standard "
                                  "errors better than each"};
    // At least one of the two was not beaten by here. The public is named if it is that one, even
    // when the model was not beaten either; the model is named only where the public was beaten.
    const Comparison& short_one = to_public->a_better() ? *to_model : *to_public;
    return keep("out of sample the blend scored " +
                held_against(short_one, short_one.b == scorer::kPublic ? "the public's odds alone"
                                                                       : "the model alone") +
                ", " + short_of(short_one));
}

}  // namespace

std::string scale_text(double scale) {
    return printed("%.6g", scale);
}

int difference_decimals(std::optional<double> standard_error) {
    // The negated test also catches NaN, and turning zero away keeps log10 from giving minus
    // infinity, whose conversion to int is undefined.
    if (!standard_error || !(*standard_error > 0)) return 3;
    // An error of 0.012 has floor(log10) = -2 and gets 3 decimals; 0.00034 has -4 and gets 1 + 4 =
    // 5, enough to show both the 3 and the 4. The clamp holds large errors at 3 decimals and tiny
    // ones at 8.
    return std::clamp(1 - static_cast<int>(std::floor(std::log10(*standard_error))), 3, 8);
}

std::string difference_text(double difference, std::optional<double> standard_error) {
    const int decimals = difference_decimals(standard_error);
    char text[64];
    // Difference and error share their decimals so that one can be read against the other, and the
    // plus flag prints a sign for gains and losses alike. A missing error prints as 0.000.
    std::snprintf(text, sizeof text, "%+.*f +- %.*f", decimals, difference, decimals,
                  standard_error.value_or(0));
    return text;
}

// The pointer goes into the comparisons vector, so a later push_back may leave it dangling: look
// up after the last push, or use it at once. The pair is found only in the order it was made, a
// against b. Null means that no such comparison was made.
const Comparison* Report::comparison(std::string_view a, std::string_view b) const {
    for (const Comparison& c : comparisons)
        if (c.a == a && c.b == b) return &c;
    return nullptr;
}

namespace {

// The losses of two places added race by race; NaN where either is.
std::vector<double> plus(std::vector<double> a, const std::vector<double>& b) {
    // The chance of an exacta is the winner's chance times the second's given that winner, so the
    // losses, being minus logs, add up: 0.25 and 0.5 give 1.386 + 0.693 = 2.079, which is -ln
    // 0.125. A NaN on either side carries into the sum and keeps that race unknown.
    for (size_t r = 0; r < a.size() && r < b.size(); ++r) a[r] += b[r];
    return a;
}

OrderReport::Place place_report(const PlaceHistory& h, const CrossValidation& cv,
                                const std::optional<DiscountFit>& fit) {
    OrderReport::Place p;
    p.fit = fit;
    p.races = h.races();
    p.separation = h.separation();
    p.failed_folds = cv.separable;
    return p;
}

// One place's fit and its losses, in and out of sample; the races that tell of it are let go
// before the next place's are gathered.
struct PlaceFit {
    OrderReport::Place report;
    std::optional<DiscountFit> fit;
    CrossValidation cv;
    std::vector<double> harville;  // at a discount of 1
};

PlaceFit place_fit(const Races& races, double scale, int place) {
    const PlaceHistory h(races, scale, place);
    PlaceFit p;
    p.fit = h.fit();
    p.cv = h.cross_validate(races.size(), p.fit ? p.fit->discount : 1);
    p.report = place_report(h, p.cv, p.fit);
    p.harville = h.losses(1, races.size());
    return p;
}

// With no race that tells of second place, report.order and its advice stay unset. Otherwise the
// comparisons are pushed first, then looked up and judged, and the verdict decides which discounts
// are written.
void add_order(Report& report, const Races& races, double scale) {
    PlaceFit second = place_fit(races, scale, 2);
    if (second.report.races == 0) return;
    PlaceFit third = place_fit(races, scale, 3);
    OrderReport o;
    o.second = second.report;
    o.third = third.report;
    const auto& fit2 = second.fit;
    const auto& fit3 = third.fit;
    // The winner's loss enters both sides of each comparison below, so it cancels in the
    // difference. It is added to make the figures the loss of a whole exacta or trifecta.
    const std::vector<double> first = losses_at(races, scale);
    auto compared = [&](const char* a, std::vector<double> la, const char* b,
                        std::vector<double> lb) {
        if (auto c = compare(Scorer{a, std::move(la)}, Scorer{b, std::move(lb)}))
            report.comparisons.push_back(*c);
    };
    // A fold without a fit would leave its races without a discounted loss, so the comparison is
    // made only when no fold failed.
    if (fit2 && second.cv.separable.empty())
        compared(scorer::kExactaDiscounted, plus(first, second.cv.losses), scorer::kExactaHarville,
                 plus(first, second.harville));
    if (fit2 && fit3 && second.cv.separable.empty() && third.cv.separable.empty() &&
        third.report.races > 0)
        compared(scorer::kTrifectaDiscounted, plus(plus(first, second.cv.losses), third.cv.losses),
                 scorer::kTrifectaHarville, plus(plus(first, second.harville), third.harville));
    const Comparison* exacta =
        report.comparison(scorer::kExactaDiscounted, scorer::kExactaHarville);
    const Comparison* trifecta =
        report.comparison(scorer::kTrifectaDiscounted, scorer::kTrifectaHarville);
    report.advice.order = order_advice(o, exacta, trifecta);
    if (report.advice.order->verdict == Verdict::use) {
        o.written.second = fit2->discount;
        // order_advice checked the range of the second's discount but not of the third's, so that
        // is tested here. If any of these tests fails, third keeps its default even though
        // second's discount is written.
        if (trifecta && trifecta->a_better() && fit3 && fit3->discount > 0 &&
            fit3->discount <= kLargestDiscountWritten)
            o.written.third = fit3->discount;
    }
    report.order = std::move(o);
}

void add_blend(Report& report, const Races& races, double scale) {
    const BlendHistory history(races, scale);
    if (history.races() == 0) return;
    const size_t n = races.size();
    BlendReport b;
    b.races = history.races();
    b.fit = history.fit();
    const CrossValidation cv = history.cross_validate(n, b.fit ? &b.fit->blend : nullptr);
    b.failed_folds = cv.separable;
    const Scorer pub{scorer::kPublic, history.public_losses(n)};
    const Scorer model{scorer::kModel, history.model_losses(n)};
    const Scorer blend{scorer::kBlend, cv.losses};
    if (const auto m = mean_loss(pub)) b.public_log_loss = m->log_loss;
    if (const auto m = mean_loss(model)) b.model_log_loss = m->log_loss;
    if (b.fit)
        if (const auto m = mean_loss(Scorer{scorer::kBlend, history.losses(b.fit->blend, n)}))
            b.fitted_log_loss = m->log_loss;
    if (const auto m = mean_loss(blend)) {
        b.cross_validated_log_loss = m->log_loss;
        b.cross_validated_races = m->races;
    }
    auto compared = [&](const Scorer& x, const Scorer& y) {
        if (auto c = compare(x, y)) report.comparisons.push_back(*c);
    };
    // Where this is false, blend_advice stops at the missing fit or the failed folds, before it
    // reads the two comparisons, which are then null.
    const bool scored = b.fit && cv.separable.empty();
    if (scored) {
        compared(blend, pub);
        compared(blend, model);
    }
    compared(model, pub);
    report.advice.blend = blend_advice(b, report.comparison(scorer::kBlend, scorer::kPublic),
                                       report.comparison(scorer::kBlend, scorer::kModel));
    report.blend = std::move(b);
}

}  // namespace

Report make_report(const Races& races, const LeftOut& left_out,
                   const std::vector<std::string>& factors, const ReportSettings& settings) {
    Report report;
    report.program = settings.program;
    report.post_heading = settings.post_heading;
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
    // Without a fit the scorer is still made, with kUnknown for each race, so the means and
    // comparisons below need no separate case for it.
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
    // The name of base is "in_use" or "default" and becomes the b of the comparisons against it,
    // so the lookups further down go by base.name and not by a fixed name.
    const Scorer& base = settings.scale ? given : fixed;
    const std::string base_text = settings.scale
                                      ? "your scale, " + scale_text(*settings.scale)
                                      : "the default scale, " + scale_text(settings.default_scale);

    // Where mean_loss gives nothing, the value and the count keep their defaults, an empty
    // optional and 0. races may be null, as for Shin's line, which has no count of its own.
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
            // Each flag adds 0 or 1, so the sum counts the informative weights. held turns true
            // once a weight per point is beyond 10 either way: 12 or -12 sets it, exactly 10 does
            // not.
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
            // weights stays empty on this path, which weights_advice reads as no fit; only the
            // rounded ones get a fallback.
            w.rounded = unit_weights(factors.size());
        }
        w.one_scale_log_loss = report.log_loss.cross_validated;
        w.uniform_log_loss = report.log_loss.uniform;
        // The max asks for one weight's worth of races even where no weight is informative; with 3
        // informative ones the least is 3 * kRacesPerWeight.
        w.too_short = w.races < kRacesPerWeight * std::max(1, w.informative_weights);
        compared(held_weights, base);
        if (cv.separable.empty()) compared(held_weights, cross);
        report.advice.weights =
            weights_advice(w, base_text, report.comparison(scorer::kWeights, base.name),
                           report.comparison(scorer::kWeights, scorer::kCrossValidated));
        report.weights = std::move(w);
    }

    report.pricing_scale = in_use;
    add_order(report, races, in_use);
    add_blend(report, races, in_use);
    // Bets on races left out are only counted, as unsettled, but they are enough to open this
    // section even if no counted race has a bet.
    if (races.any_bets() || left_out.bets > 0) {
        report.bets = bets_report(races);
        report.bets->unsettled = left_out.bets;
    }
    report.by_value = returns_by_value(races, in_use);
    // One band with a starter keeps the whole table, empty bands included. Where none has any, the
    // table is cleared, so an empty by_value means there is nothing to show.
    if (std::all_of(report.by_value.begin(), report.by_value.end(),
                    [](const ValueBand& b) { return b.starters == 0; }))
        report.by_value.clear();
    report.by_post = wins_by_post(races, in_use);

    // This has to follow the separable folds and the comparison with base, which it reads, and
    // precede the calibration. A use verdict is returned only past the test for a fitted scale, so
    // the optional dereferenced below holds a value then.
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
        // The first test that holds gives the reason, so a race left out is counted once: a lone
        // starter that finished first goes to one_starter, though the race has exactly one winner.
        // Only a race with two or more starters and a single first reaches the continue.
        if (race.starters.size() < 2)
            ++left_out.one_starter;
        else if (firsts > 1)
            ++left_out.several_winners;
        else if (firsts == 0)
            ++left_out.no_winner;
        else
            continue;
        // Reached only for races left out, as the others have continued. The comparison adds 0 or
        // 1, so this counts the starters with a bet above 0 and does not add up the stakes.
        for (const Starter& s : race.starters) left_out.bets += s.bet.value_or(0) > 0;
    }
    return make_report(Races(counted_races(history)), left_out, history.factors, settings);
}

}  // namespace odds
