/*
 * Fits the two weights of the blend by Newton's method on the winners' log-likelihood, and scores
 * races by the winner's negative log-chance. The constructor keeps the races with usable odds,
 * laying their public log-chances end to end with a record for each that says where they begin.
 * Later passes walk those records and read the ratings again from the history. One routine sums
 * likelihood, gradient and curvature for the fit, and another gives the loss of a single race.
 */
#include "odds/blend_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "odds/fold_fits.h"
#include "odds/portable_math.h"

namespace odds {
namespace {

// Reaching this cap is not a failure in itself: the last point is still returned if it passes the
// final checks.
constexpr int kMostSteps = 100;
// Weights this large are the fit running away: the winners all but split by the two.
constexpr double kLargestWeight = 50;

}  // namespace

BlendHistory::BlendHistory(const Races& races, double scale) : history_(races), scale_(scale) {
    for (size_t r = 0; r < races.size(); ++r) {
        const Races::Race race = races[r];
        if (!race.all_odds()) continue;
        const std::vector<double> q = public_chances(race.tote);
        if (q.empty()) continue;
        // The record takes the size of public_ as its offset, so it must be made before this
        // race's values are appended.
        races_.push_back({static_cast<uint32_t>(r), static_cast<uint32_t>(public_.size()),
                          static_cast<uint32_t>(race.size()), static_cast<uint32_t>(race.winner)});
        for (size_t i = 0; i < race.size(); ++i) public_.push_back(portable_log(q[i]));
    }
}

void BlendHistory::model_of(const Told& t, std::vector<double>& x) const {
    const Races::Race race = history_[t.race];
    x.resize(t.size);
    // The model's log-chances but for the race's own constant, which cancels in the blend.
    for (uint32_t i = 0; i < t.size; ++i) x[i] = scale_ * race.ratings[i];
}

int BlendHistory::races(Part part) const {
    int n = 0;
    for (const Told& t : races_) n += part.has(t.race);
    return n;
}

BlendHistory::Sums BlendHistory::sums(const Blend& b, Part part, bool derivatives) const {
    Sums s;
    std::vector<double> e, model;
    for (const Told& t : races_) {
        if (!part.has(t.race)) continue;
        model_of(t, model);
        const double* x = model.data();
        const double* y = public_.data() + t.first;
        e.resize(t.size);
        double top = -std::numeric_limits<double>::infinity();
        for (uint32_t i = 0; i < t.size; ++i)
            top = std::max(top, e[i] = b.model * x[i] + b.public_odds * y[i]);
        double sum = 0;
        for (double& v : e) sum += v = portable_exp(v - top);
        // The winner's exponent is worked out again because e now holds exponentials.
        s.log_likelihood += e.empty() ? 0
                                      : (b.model * x[t.winner] + b.public_odds * y[t.winner]) -
                                            (top + portable_log(sum));
        if (!derivatives) continue;
        // The means and covariances of the two under the race's chances, about the winner's
        // values, which keeps them clear of cancellation.
        double mx = 0, my = 0, xx = 0, xy = 0, yy = 0;
        for (uint32_t i = 0; i < t.size; ++i) {
            const double w = e[i] / sum, dx = x[i] - x[t.winner], dy = y[i] - y[t.winner];
            mx += w * dx;
            my += w * dy;
            xx += w * dx * dx;
            xy += w * dx * dy;
            yy += w * dy * dy;
        }
        // The gradient is the winner's value less the mean; as dx is measured from the winner,
        // that is -mx. With two even chances, the winner at x = 1 and the other at 0, mx is -0.5,
        // so g[0] gains 0.5 and h[0] gains 0.5 - 0.25 = 0.25.
        s.g[0] -= mx;
        s.g[1] -= my;
        // A variance cannot be negative, but rounding could make it so.
        s.h[0] += std::max(0.0, xx - mx * mx);
        s.h[1] += xy - mx * my;
        s.h[2] += std::max(0.0, yy - my * my);
    }
    return s;
}

// One race's share of the log-likelihood in sums, with its sign turned. The exponents in u are
// left as they are, so the winner's can be read at the end.
double BlendHistory::loss(const Told& t, const Blend& b) const {
    std::vector<double> m;
    model_of(t, m);
    std::vector<double> u(t.size);
    double top = -std::numeric_limits<double>::infinity();
    for (uint32_t i = 0; i < t.size; ++i)
        top = std::max(top, u[i] = b.model * m[i] + b.public_odds * public_[t.first + i]);
    double sum = 0;
    for (double v : u) sum += portable_exp(v - top);
    return top + portable_log(sum) - u[t.winner];
}

std::optional<BlendFit> BlendHistory::fit(Part part, const Blend* start) const {
    if (races(part) == 0) return std::nullopt;
    Blend b = start ? *start : Blend{1, 1};
    Sums at = sums(b, part, true);
    for (int i = 0; i < kMostSteps; ++i) {
        // The determinant is zero where some change of the weights alters no chance, as when the
        // ratings are equal within every race; no single step then solves the system. The negated
        // test refuses NaN as well.
        const double det = at.h[0] * at.h[2] - at.h[1] * at.h[1];
        if (!(det > 0) || !std::isfinite(det)) return std::nullopt;
        // The step solves h * s = g for the two weights together. With h = {2, 1, 2} and g = {3,
        // 0}, det is 3, sa is 2 and sb is -1.
        double sa = (at.h[2] * at.g[0] - at.h[1] * at.g[1]) / det;
        double sb = (at.h[0] * at.g[1] - at.h[1] * at.g[0]) / det;
        if (std::fabs(sa) + std::fabs(sb) <=
            1e-12 * std::max(1.0, std::fabs(b.model) + std::fabs(b.public_odds)))
            break;
        Blend next{b.model + sa, b.public_odds + sb};
        Sums there = sums(next, part, true);
        // Near the maximum the likelihood changes by no more than rounding, and a fall that small
        // must not set off halvings. At a log-likelihood of -10000 the allowance is 1e-9.
        const double noise = 1e-13 * std::fabs(at.log_likelihood);
        // A full step can overshoot, so it is halved until the likelihood no longer falls.
        for (int halving = 0; there.log_likelihood < at.log_likelihood - noise && halving < 60;
             ++halving) {
            sa /= 2;
            sb /= 2;
            next = {b.model + sa, b.public_odds + sb};
            there = sums(next, part, true);
        }
        // The point and its sums move together: the next step and the standard errors both read at
        // as belonging to b.
        b = next;
        at = there;
        if (std::fabs(b.model) > kLargestWeight || std::fabs(b.public_odds) > kLargestWeight)
            return std::nullopt;
    }
    const double det = at.h[0] * at.h[2] - at.h[1] * at.h[1];
    if (!(det > 0) || !std::isfinite(b.model) || !std::isfinite(b.public_odds)) return std::nullopt;
    // The standard errors: the diagonal of the information's inverse.
    return BlendFit{b, std::sqrt(at.h[2] / det), std::sqrt(at.h[0] / det)};
}

std::vector<double> BlendHistory::losses(const Blend& b, size_t history_races) const {
    // Races without a record keep kUnknown, and those beyond the size given are passed over.
    std::vector<double> out(history_races, kUnknown);
    for (const Told& t : races_)
        if (t.race < out.size()) out[t.race] = loss(t, b);
    return out;
}

std::vector<double> BlendHistory::public_losses(size_t history_races) const {
    // With no weight on the model, the blend is the public's own chances, which already sum to 1.
    return losses({0, 1}, history_races);
}

std::vector<double> BlendHistory::model_losses(size_t history_races) const {
    return losses({1, 0}, history_races);
}

// Each fit begins from the same start, and a race's loss is taken at the blend fitted for it.
CrossValidation BlendHistory::cross_validate(size_t history_races, const Blend* start) const {
    return cross_validate_folds(
        races_, history_races, [&](Part part) { return fit(part, start); },
        [&](const Told& t, const auto& fitted) { return loss(t, fitted.blend); });
}

}  // namespace odds
