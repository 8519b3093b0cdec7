#include "odds/kelly.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "odds/portable_math.h"

namespace odds {

std::vector<double> kelly_shares(std::span<const double> chances, std::span<const double> prices) {
    const size_t n = std::min(chances.size(), prices.size());
    std::vector<double> shares(chances.size(), 0);
    std::vector<size_t> order;
    for (size_t i = 0; i < n; ++i)
        if (prices[i] > 1 && chances[i] > 0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return chances[a] * prices[a] > chances[b] * prices[b];
    });
    // R, what a unit kept back is worth against the set so far: 1 with no bet. A starter taken
    // in only lowers it, and one whose return does not beat it would lower the growth.
    double chance = 0, book = 0, kept = 1;
    size_t taken = 0;
    for (size_t i : order) {
        if (!(chances[i] * prices[i] > kept)) break;
        chance += chances[i];
        book += 1 / prices[i];
        ++taken;
        // The set's book stays below 1 while each taken in beats R (its chance would otherwise
        // be more than all those left have); where the set has every chance there is, nothing
        // is kept back.
        kept = book < 1 ? std::max(0.0, (1 - chance) / (1 - book)) : 0;
    }
    for (size_t t = 0; t < taken; ++t) {
        const size_t i = order[t];
        shares[i] = std::max(0.0, chances[i] - kept / prices[i]);
    }
    return shares;
}

double expected_log_growth(std::span<const double> chances, std::span<const double> prices,
                           std::span<const double> shares) {
    const double staked = std::accumulate(shares.begin(), shares.end(), 0.0);
    double growth = 0;
    for (size_t i = 0; i < chances.size(); ++i) {
        if (!(chances[i] > 0)) continue;
        const double paid = i < shares.size() && shares[i] > 0 ? shares[i] * prices[i] : 0;
        const double after = 1 - staked + paid;
        if (!(after > 0)) return -INFINITY;
        growth += chances[i] * portable_log(after);
    }
    return growth;
}

}  // namespace odds
