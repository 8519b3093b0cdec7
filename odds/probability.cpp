#include "odds/probability.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace odds {

std::vector<double> win_probabilities(std::span<const double> ratings, double scale) {
    std::vector<double> p(ratings.size());
    if (ratings.empty()) return p;
    // exp of the largest term is 1, so nothing overflows and the sum is at least 1.
    double top = scale * ratings[0];
    for (double r : ratings) top = std::max(top, scale * r);
    double sum = 0;
    for (size_t i = 0; i < ratings.size(); ++i) sum += p[i] = std::exp(scale * ratings[i] - top);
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
    double top = scale * values[0];
    for (double x : values) top = std::max(top, scale * x);
    double sum = 0, first = 0;
    for (double x : values) {
        const double w = std::exp(scale * x - top);
        sum += w;
        first += w * x;
    }
    m.log_sum = top + std::log(sum);
    m.mean = first / sum;
    // The variance about the mean, summed again: E[x^2] - E[x]^2 loses it to cancellation.
    double second = 0;
    for (double x : values) second += std::exp(scale * x - top) * (x - m.mean) * (x - m.mean);
    m.variance = second / sum;
    return m;
}

}  // namespace odds
