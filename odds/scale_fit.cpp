#include "odds/scale_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "odds/probability.h"

namespace odds {
namespace {

constexpr int kMostSteps = 200;

// Whether every winner's rating is the race's highest (sign +1) or lowest (-1), ties
// included: then the likelihood only grows toward that infinity.
bool winners_always_at(std::span<const Counted> races, int sign) {
    for (const Counted& c : races) {
        const double w = sign * c.ratings[c.winner];
        for (double r : c.ratings)
            if (sign * r > w) return false;
    }
    return true;
}

struct Slope {
    double first = 0;   // d/ds of the log-likelihood
    double second = 0;  // minus d2/ds2: the observed information
};

Slope slope_at(std::span<const Counted> races, double scale) {
    Slope s;
    for (const Counted& c : races) {
        const RaceMoments m = race_moments(c.ratings, scale);
        s.first += c.ratings[c.winner] - m.mean;
        s.second += m.variance;
    }
    return s;
}

}  // namespace

double log_likelihood(std::span<const Counted> races, double scale) {
    double sum = 0;
    for (const Counted& c : races)
        sum += scale * c.ratings[c.winner] - race_moments(c.ratings, scale).log_sum;
    return sum;
}

std::optional<ScaleFit> fit_scale(std::span<const Counted> races) {
    if (races.empty() || slope_at(races, 0).second <= 0) return std::nullopt;
    if (winners_always_at(races, +1) || winners_always_at(races, -1)) return std::nullopt;
    // Otherwise the log-likelihood is strictly concave with a finite maximum; a Newton step
    // that does not raise it is halved.
    double scale = 0, at = log_likelihood(races, 0);
    for (int i = 0; i < kMostSteps; ++i) {
        const Slope s = slope_at(races, scale);
        if (s.second <= 0) return std::nullopt;
        double step = s.first / s.second, next = scale + step, there = log_likelihood(races, next);
        for (int halving = 0; there < at && halving < 60; ++halving) {
            step /= 2;
            next = scale + step;
            there = log_likelihood(races, next);
        }
        scale = next;
        at = there;
        if (std::fabs(step) <= 1e-12 * std::max(1.0, std::fabs(scale))) break;
    }
    const Slope s = slope_at(races, scale);
    if (!std::isfinite(scale) || s.second <= 0) return std::nullopt;
    return ScaleFit{scale, 1 / std::sqrt(s.second)};
}

std::optional<double> log_loss(std::span<const Counted> races, double scale) {
    if (races.empty()) return std::nullopt;
    return -log_likelihood(races, scale) / static_cast<double>(races.size());
}

std::optional<double> uniform_log_loss(std::span<const Counted> races) {
    if (races.empty()) return std::nullopt;
    double sum = 0;
    for (const Counted& c : races) sum += std::log(static_cast<double>(c.ratings.size()));
    return sum / static_cast<double>(races.size());
}

std::optional<double> cross_validated_log_loss(std::span<const Counted> races) {
    if (races.size() < 2) return std::nullopt;
    double loss = 0;
    for (int fold = 0; fold < kFolds; ++fold) {
        std::vector<Counted> training, held_out;
        for (size_t k = 0; k < races.size(); ++k)
            (fold_of(k) == fold ? held_out : training).push_back(races[k]);
        if (held_out.empty()) continue;
        const auto fit = fit_scale(training);
        if (!fit) return std::nullopt;
        loss -= log_likelihood(held_out, fit->scale);
    }
    return loss / static_cast<double>(races.size());
}

MorningLineLoss morning_line_log_loss(std::span<const Counted> races) {
    MorningLineLoss result;
    double loss = 0;
    for (const Counted& c : races) {
        double sum = 0;
        bool every = true;
        for (const Starter& s : c.race->starters) {
            if (!s.morning_line || !(*s.morning_line > 0)) {
                every = false;
                break;
            }
            sum += 1 / *s.morning_line;
        }
        if (!every) continue;
        ++result.races;
        loss -= std::log((1 / *c.race->starters[c.winner].morning_line) / sum);
    }
    if (result.races > 0) result.log_loss = loss / result.races;
    return result;
}

}  // namespace odds
