#include "odds/probability.h"

#include <algorithm>
#include <limits>

#include "odds/portable_math.h"

namespace odds {

std::vector<double> win_probabilities(std::span<const double> ratings, double scale) {
    std::vector<double> p(ratings.size());
    if (ratings.empty()) return p;
    // exp of the largest term is 1, so nothing overflows and the sum is at least 1.
    double top = scale * ratings[0];
    for (double r : ratings) top = std::max(top, scale * r);
    double sum = 0;
    for (size_t i = 0; i < ratings.size(); ++i)
        sum += p[i] = portable_exp(scale * ratings[i] - top);
    for (double& x : p) x /= sum;
    return p;
}

double fair_odds(double probability) {
    return probability > 0 ? 1 / probability : std::numeric_limits<double>::infinity();
}

double value(double morning_line, double fair_odds) {
    return morning_line / fair_odds;
}

RaceMoments race_moments(std::span<const double> values, double scale) {
    RaceMoments m;
    if (values.empty()) return m;
    size_t at = 0;
    for (size_t i = 1; i < values.size(); ++i)
        if (scale * values[i] > scale * values[at]) at = i;
    const double top = scale * values[at], anchor = values[at];
    // Moments about the most likely starter's value, which carries the largest weight: the
    // variance E[d^2] - E[d]^2 then loses at most a factor of the field's size to cancellation,
    // and one exponential a starter does it all.
    double sum = 0, first = 0, second = 0;
    for (double x : values) {
        const double w = portable_exp(scale * x - top), d = x - anchor;
        sum += w;
        first += w * d;
        second += w * d * d;
    }
    const double mean = first / sum;
    m.log_sum = top + portable_log(sum);
    m.mean = anchor + mean;
    m.variance = std::max(0.0, second / sum - mean * mean);
    return m;
}

}  // namespace odds
