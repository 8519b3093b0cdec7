/*
 * Fits the power that win chances are raised to for second or third place, by maximum likelihood.
 * The constructor keeps the races that tell of the place; the fit first rules out data with no
 * finite best discount, then climbs by Newton's steps on sums of each race's moments. Losses are
 * the negative log chance of the starter that took the place, and cross-validation hands the same
 * fit and loss to the fold routine.
 */
#include "odds/order_fit.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "odds/fold_fits.h"
#include "odds/portable_math.h"
#include "odds/probability.h"

namespace odds {
namespace {

constexpr int kMostSteps = 100;
// A discount beyond this is the fit running away (the places all but separable).
constexpr double kLargestDiscount = 50;

}  // namespace

PlaceHistory::PlaceHistory(const Races& races, double scale, int place)
    : history_(races), scale_(scale), place_(place) {
    for (size_t r = 0; r < races.size(); ++r) {
        const Races::Race race = races[r];
        const uint32_t at = place == 2 ? race.second : race.third;
        // Third place needs the second known as well, as both starters ahead must be left out of
        // the field.
        if (at == kNoPlace || (place == 3 && race.second == kNoPlace)) continue;
        const size_t ahead = static_cast<size_t>(place) - 1;
        // At least two must be left to choose from, so 3 starters for second place and 4 for
        // third; a lone one left is certain at any discount.
        if (race.size() < ahead + 2) continue;
        // The highest and lowest start at the finisher, who is among those left, and the loop
        // widens them from there.
        Told t{static_cast<uint32_t>(r),           at, place == 3 ? race.second : kNoPlace,
               static_cast<uint32_t>(race.winner), at, at};
        const std::span<const double> x = race.ratings;
        for (uint32_t i = 0; i < x.size(); ++i) {
            if (i == t.winner || i == t.second) continue;
            if (x[i] > x[t.highest]) t.highest = i;
            if (x[i] < x[t.lowest]) t.lowest = i;
        }
        races_.push_back(t);
    }
}

int PlaceHistory::races(Part part) const {
    int n = 0;
    for (const Told& t : races_) n += part.has(t.race);
    return n;
}

// The log of the summed weights exp(discount * v), with v = scale * rating, and the mean and
// variance of v under those weights, over the starters left.
RaceMoments PlaceHistory::moments(const Told& t, double discount) const {
    // About the likeliest left, as race_moments does, one exponential a starter.
    const std::span<const double> x = history_.ratings(t.race);
    const double slope = discount * scale_;
    // The largest exponent is at the highest rating, or at the lowest when the slope is negative.
    // Measured from it the exponents do not rise above 0 but for rounding, so large ratings cannot
    // overflow and the sum cannot vanish.
    const uint32_t top = slope >= 0 ? t.highest : t.lowest;
    const double anchor = scale_ * x[top], lead = discount * anchor;
    double sum = 0, first = 0, second = 0;
    for (uint32_t i = 0; i < x.size(); ++i) {
        if (i == t.winner || i == t.second) continue;
        const double v = scale_ * x[i];
        const double w = portable_exp(discount * v - lead), d = v - anchor;
        sum += w;
        first += w * d;
        second += w * d * d;
    }
    const double mean = first / sum;
    RaceMoments m;
    // Undoes the shift for the log and the mean; the variance does not depend on it.
    m.log_sum = lead + portable_log(sum);
    m.mean = anchor + mean;
    m.variance = std::max(0.0, second / sum - mean * mean);
    return m;
}

PlaceSeparation PlaceHistory::separation(Part part) const {
    bool likeliest = true, least = true, any = false;
    for (const Told& t : races_) {
        if (!part.has(t.race)) continue;
        const Races::Race race = history_[t.race];
        const double own = race.ratings[t.finisher];
        std::optional<double> seen;
        for (size_t i = 0; i < race.size(); ++i) {
            if (i == race.winner || i == t.second) continue;
            const double x = race.ratings[i];
            if (seen && x != *seen) any = true;
            seen = x;
            likeliest = likeliest && x <= own;
            least = least && x >= own;
        }
    }
    // Where those left are level in each race, or the scale is 0, the discount changes no chance
    // and cannot be fitted.
    if (!any || scale_ == 0) return PlaceSeparation::no_spread;
    // Under a negative scale the highest rating is the least likely, so the two findings trade
    // places.
    if (scale_ < 0) std::swap(likeliest, least);
    if (likeliest) return PlaceSeparation::always_likeliest;
    if (least) return PlaceSeparation::always_least;
    return PlaceSeparation::none;
}

PlaceHistory::Sums PlaceHistory::sums(double discount, Part part) const {
    Sums s;
    for (const Told& t : races_) {
        if (!part.has(t.race)) continue;
        const RaceMoments m = moments(t, discount);
        const double own = scale_ * history_.ratings(t.race)[t.finisher];
        // The derivative in the discount is own less the mean, and the second derivative is minus
        // the variance; `second` adds up the variance, so it is positive at a proper top.
        s.log_likelihood += discount * own - m.log_sum;
        s.first += own - m.mean;
        s.second += m.variance;
    }
    return s;
}

double PlaceHistory::loss(const Told& t, double discount) const {
    return moments(t, discount).log_sum - discount * scale_ * history_.ratings(t.race)[t.finisher];
}

std::optional<DiscountFit> PlaceHistory::fit(Part part, double start) const {
    if (races(part) == 0 || separation(part) != PlaceSeparation::none) return std::nullopt;
    // Concave in the discount, with a finite top once the races are not separable.
    double lambda = std::isfinite(start) ? start : 1;
    Sums at = sums(lambda, part);
    for (int i = 0; i < kMostSteps; ++i) {
        if (!(at.second > 0)) return std::nullopt;
        double step = at.first / at.second;
        if (std::fabs(step) <= 1e-12 * std::max(1.0, std::fabs(lambda))) break;
        double next = lambda + step;
        Sums there = sums(next, part);
        // A fall this small is rounding in the sum, and halving for it would stall the climb near
        // the top.
        const double noise = 1e-13 * std::fabs(at.log_likelihood);
        // A full step can overshoot where the curve is far from a parabola; halving brings it back
        // until the likelihood no longer falls.
        for (int halving = 0; there.log_likelihood < at.log_likelihood - noise && halving < 60;
             ++halving) {
            step /= 2;
            next = lambda + step;
            there = sums(next, part);
        }
        lambda = next;
        at = there;
        if (std::fabs(lambda) > kLargestDiscount) return std::nullopt;
    }
    if (!std::isfinite(lambda) || !(at.second > 0)) return std::nullopt;
    // The standard error comes from the curvature at the top: a `second` of 400 gives 1 / 20 =
    // 0.05.
    return DiscountFit{lambda, 1 / std::sqrt(at.second)};
}

// Races that do not tell of the place keep kUnknown, so the result lines up with the history by
// race.
std::vector<double> PlaceHistory::losses(double discount, size_t history_races) const {
    std::vector<double> out(history_races, kUnknown);
    for (const Told& t : races_)
        if (t.race < out.size()) out[t.race] = loss(t, discount);
    return out;
}

CrossValidation PlaceHistory::cross_validate(size_t history_races, double start) const {
    // Each fold's fit starts from the same discount, so none depends on another's result.
    return cross_validate_folds(
        races_, history_races, [&](Part part) { return fit(part, start); },
        [&](const Told& t, const auto& fitted) { return loss(t, fitted.discount); });
}

std::vector<double> winner_losses(const Races& races, double scale) {
    return losses_at(races, scale);
}

}  // namespace odds
