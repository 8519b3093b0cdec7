/*
 * Closed-form bounds on a rate, where no trials at all leave the whole range from 0 to 1 open.
 */
#include "odds/intervals.h"

#include <algorithm>
#include <cmath>

#include "odds/portable_math.h"

namespace odds {

Interval wilson_interval(int successes, int trials, double z) {
    if (trials <= 0) return {};
    const double n = trials, rate = successes / n, z2 = z * z;
    const double centre = (rate + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z / (1 + z2 / n) * std::sqrt(rate * (1 - rate) / n + z2 / (4 * n * n));
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

double none_seen_bound(int trials) {
    if (trials <= 0) return 1;
    // For 10 trials: exp(-2.9957 / 10) = 0.741, a bound of 0.259.
    return 1 - portable_exp(portable_log(0.05) / trials);
}

}  // namespace odds
