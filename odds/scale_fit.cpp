/*
 * Fits one multiplier for all ratings by maximum likelihood, taking a starter's win chance as
 * exp(scale * rating) over the sum of that in its race, then scores the result by log loss. A fit
 * first rules out data with no finite best scale, then climbs by Newton's steps on sums over the
 * chosen races. Cross-validation repeats that fit per fold and scores the fold's own races with
 * it. The uniform and morning-line losses are indexed by race in the same way, so they can be
 * compared race by race.
 */
#include "odds/scale_fit.h"

#include <algorithm>
#include <cmath>

#include "odds/portable_math.h"
#include "odds/probability.h"
#include "odds/side_by_side.h"

namespace odds {
namespace {

// Reaching this limit is not a failure: the last scale is still returned if it is finite and its
// information is positive.
constexpr int kMostSteps = 200;

struct Sums {
    double log_likelihood = 0;
    double first = 0;   // d/ds of the log-likelihood
    double second = 0;  // minus d2/ds2: the observed information
};

// One pass over the part's races at a scale: the three together, at one exponential a starter.
Sums sums_at(const Races& races, double scale, Part part) {
    Sums s;
    for (size_t r = 0; r < races.size(); ++r) {
        if (!part.has(r)) continue;
        const Races::Race race = races[r];
        const RaceMoments m = race_moments(race.ratings, scale);
        const double w = race.ratings[race.winner];
        // With ratings 1 and 0 at scale 0 the mean is 0.5 and the variance 0.25, so a win by the
        // first adds 0.5 to the slope and 0.25 to the information.
        s.log_likelihood += scale * w - m.log_sum;
        s.first += w - m.mean;
        s.second += m.variance;
    }
    return s;
}

// Minus the log of the winner's chance. Taking out the largest exponent keeps every exp at 1 or
// below and the sum at 1 or above, so large scales don't overflow. Ratings 2 and 0 at scale 1, the
// first winning: top is 2, the sum 1.135, the loss 0.127.
double race_loss(const Races::Race& race, double scale) {
    double top = scale * race.ratings[0];
    for (double x : race.ratings) top = std::max(top, scale * x);
    double sum = 0;
    for (double x : race.ratings) sum += portable_exp(scale * x - top);
    return top + portable_log(sum) - scale * race.ratings[race.winner];
}

}  // namespace

double log_likelihood(const Races& races, double scale, Part part) {
    double sum = 0;
    for (size_t r = 0; r < races.size(); ++r)
        if (part.has(r)) sum -= race_loss(races[r], scale);
    return sum;
}

// If every winner has its race's top rating, a larger scale always fits better, and if every
// winner has the lowest, a more negative one does. Ties count towards both, and one race that
// breaks the pattern clears its flag.
Separation separation_of(const Races& races, Part part) {
    bool spread = false, top = true, bottom = true;
    for (size_t r = 0; r < races.size(); ++r) {
        if (!part.has(r)) continue;
        const Races::Race race = races[r];
        const double w = race.ratings[race.winner];
        for (double x : race.ratings) {
            spread = spread || x != race.ratings[0];
            top = top && x <= w;
            bottom = bottom && x >= w;
        }
    }
    // Tested first, since equal ratings, or a part with no races, leave top and bottom true as
    // well.
    if (!spread) return Separation::no_spread;
    if (top) return Separation::winners_top;
    if (bottom) return Separation::winners_bottom;
    return Separation::none;
}

std::optional<ScaleFit> fit_scale(const Races& races, Part part, double start) {
    bool any = false;
    for (size_t r = 0; r < races.size() && !any; ++r) any = part.has(r);
    if (!any || separation_of(races, part) != Separation::none) return std::nullopt;
    // Otherwise the log-likelihood is strictly concave with a finite maximum: Newton's steps,
    // each one pass over the races, a step that does not raise it halved.
    double scale = std::isfinite(start) ? start : 0;
    Sums at = sums_at(races, scale, part);
    for (int i = 0; i < kMostSteps; ++i) {
        // Written as a negation so that NaN stops the fit too, as does a variance that has
        // underflowed to zero at an extreme scale.
        if (!(at.second > 0)) return std::nullopt;
        double step = at.first / at.second;
        if (std::fabs(step) <= 1e-12 * std::max(1.0, std::fabs(scale))) break;
        double next = scale + step;
        Sums there = sums_at(races, next, part);
        // Near the top a step changes the log-likelihood by less than its rounding: a fall
        // within that is no fall, and the step is taken whole.
        const double noise = 1e-13 * std::fabs(at.log_likelihood);
        for (int halving = 0; there.log_likelihood < at.log_likelihood - noise && halving < 60;
             ++halving) {
            step /= 2;
            next = scale + step;
            there = sums_at(races, next, part);
        }
        scale = next;
        at = there;
    }
    if (!std::isfinite(scale) || !(at.second > 0)) return std::nullopt;
    // The standard error is one over the root of the information at the final scale: 25 gives 0.2.
    return ScaleFit{scale, 1 / std::sqrt(at.second)};
}

std::vector<double> losses_at(const Races& races, double scale) {
    std::vector<double> losses(races.size());
    for (size_t r = 0; r < races.size(); ++r) losses[r] = race_loss(races[r], scale);
    return losses;
}

// The loss of giving each starter the same chance, ln(n): about 2.079 for eight starters.
std::vector<double> uniform_losses(const Races& races) {
    std::vector<double> losses(races.size());
    for (size_t r = 0; r < races.size(); ++r)
        losses[r] = portable_log(static_cast<double>(races[r].size()));
    return losses;
}

namespace {
std::optional<double> mean_of(const std::vector<double>& losses) {
    if (losses.empty()) return std::nullopt;
    double sum = 0;
    for (double l : losses) sum += l;
    return sum / static_cast<double>(losses.size());
}
}  // namespace

std::optional<double> log_loss(const Races& races, double scale) {
    return mean_of(losses_at(races, scale));
}

std::optional<double> uniform_log_loss(const Races& races) {
    return mean_of(uniform_losses(races));
}

CrossValidation cross_validate_scale(const Races& races, double start) {
    CrossValidation cv;
    cv.losses.assign(races.size(), kUnknown);
    if (races.size() < 2) return cv;
    const size_t folds = std::min<size_t>(kFolds, races.size());
    // Not vector<bool>, whose packed bits would make folds running at once write to the same byte.
    std::vector<char> separable(folds, 0);
    // The folds fitted side by side: each writes its own races' losses alone.
    side_by_side(folds, [&](size_t f) {
        const int fold = static_cast<int>(f);
        const auto fit = fit_scale(races, Part::training(fold), start);
        if (!fit) {
            separable[f] = 1;
            return;
        }
        // Fold f scores races f, f + kFolds and so on, so no two folds write the same element. A
        // fold without a fit leaves its races at kUnknown.
        for (size_t r = f; r < races.size(); r += kFolds)
            cv.losses[r] = race_loss(races[r], fit->scale);
    });
    for (size_t f = 0; f < folds; ++f)
        if (separable[f]) cv.separable.push_back(static_cast<int>(f));
    return cv;
}

std::optional<double> cross_validated_log_loss(const Races& races) {
    // From the whole history's fit, as the report starts each fold's.
    const auto whole = fit_scale(races);
    const CrossValidation cv = cross_validate_scale(races, whole ? whole->scale : 0);
    // One fold without a fit voids the whole figure, as the mean would otherwise take in kUnknown
    // losses.
    if (races.size() < 2 || !cv.separable.empty()) return std::nullopt;
    return mean_of(cv.losses);
}

std::vector<double> morning_line_losses(const Races& races, LineMethod method) {
    std::vector<double> losses(races.size(), kUnknown);
    for (size_t r = 0; r < races.size(); ++r) {
        const Races::Race race = races[r];
        const bool every = std::all_of(race.morning_lines.begin(), race.morning_lines.end(),
                                       [](double o) { return o > 1 && std::isfinite(o); });
        // One unusable price drops the whole race, which stays kUnknown, because the chances are
        // worked out from the full field.
        if (!every) continue;
        const std::vector<double> p = line_chances(race.morning_lines, method);
        losses[r] = -portable_log(p[race.winner]);
    }
    return losses;
}

MorningLineLoss morning_line_log_loss(const Races& races, LineMethod method) {
    MorningLineLoss result;
    double sum = 0;
    for (double l : morning_line_losses(races, method))
        if (known(l)) {
            sum += l;
            ++result.races;
        }
    if (result.races > 0) result.log_loss = sum / result.races;
    return result;
}

}  // namespace odds
