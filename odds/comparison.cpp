#include "odds/comparison.h"

#include <algorithm>
#include <cmath>

namespace odds {

std::optional<MeanLoss> mean_loss(const Scorer& scorer) {
    double sum = 0;
    int n = 0;
    for (double l : scorer.losses)
        if (!std::isnan(l)) {
            sum += l;
            ++n;
        }
    if (n == 0) return std::nullopt;
    return MeanLoss{sum / n, n};
}

std::optional<Comparison> compare(const Scorer& a, const Scorer& b) {
    const size_t n = std::min(a.losses.size(), b.losses.size());
    double sum_a = 0, sum_b = 0;
    int races = 0;
    for (size_t r = 0; r < n; ++r)
        if (!std::isnan(a.losses[r]) && !std::isnan(b.losses[r])) {
            sum_a += a.losses[r];
            sum_b += b.losses[r];
            ++races;
        }
    if (races == 0) return std::nullopt;
    Comparison c;
    c.a = a.name;
    c.b = b.name;
    c.races = races;
    c.a_log_loss = sum_a / races;
    c.b_log_loss = sum_b / races;
    c.difference = c.a_log_loss - c.b_log_loss;
    if (races >= 2) {
        // The spread of the races' differences about their mean, in a second pass: the mean of
        // squares less the square of the mean would lose it to cancellation.
        double squares = 0;
        for (size_t r = 0; r < n; ++r)
            if (!std::isnan(a.losses[r]) && !std::isnan(b.losses[r])) {
                const double d = a.losses[r] - b.losses[r] - c.difference;
                squares += d * d;
            }
        c.standard_error = std::sqrt(squares / (races - 1) / races);
    }
    return c;
}

}  // namespace odds
