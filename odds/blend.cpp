/*
 * Turns ratings or odds into chances for one race that are scaled to sum to 1, and combines two
 * sets of them by a weighted sum of logarithms. Exponentials are taken relative to the race's
 * largest exponent, so the largest term is 1 and the sum cannot overflow. blend_chances relies on
 * public_chances to check the odds, and passes its empty result on.
 */
#include "odds/blend.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "odds/portable_math.h"

namespace odds {

std::vector<double> public_chances(std::span<const double> odds) {
    double book = 0;
    for (double o : odds) {
        // Written as a negation so that NaN is refused too.
        if (!(o > 1)) return {};
        book += 1 / o;
    }
    std::vector<double> q;
    q.reserve(odds.size());
    // Odds of 2, 2 and 4 make a book of 1.25, and chances of 0.4, 0.4 and 0.2.
    for (double o : odds) q.push_back(1 / o / book);
    return q;
}

std::vector<double> log_win_probabilities(std::span<const double> ratings, double scale) {
    std::vector<double> out(ratings.size());
    if (ratings.empty()) return out;
    double top = -std::numeric_limits<double>::infinity();
    for (double r : ratings) top = std::max(top, scale * r);
    double sum = 0;
    for (double r : ratings) sum += portable_exp(scale * r - top);
    const double log_sum = top + portable_log(sum);
    for (size_t i = 0; i < ratings.size(); ++i) out[i] = scale * ratings[i] - log_sum;
    return out;
}

std::vector<double> blend_chances(std::span<const double> log_model, std::span<const double> odds,
                                  const Blend& blend) {
    if (odds.size() != log_model.size()) return {};
    const std::vector<double> q = public_chances(odds);
    if (q.empty()) return {};
    std::vector<double> u(q.size());
    double top = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < q.size(); ++i) {
        u[i] = blend.model * log_model[i] + blend.public_odds * portable_log(q[i]);
        top = std::max(top, u[i]);
    }
    double sum = 0;
    for (double& x : u) sum += x = portable_exp(x - top);
    for (double& x : u) x /= sum;
    return u;
}

}  // namespace odds
