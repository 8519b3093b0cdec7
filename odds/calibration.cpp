#include "odds/calibration.h"

#include <algorithm>
#include <cmath>

#include "odds/probability.h"

namespace odds {
namespace {

double bound(int k) {
    return static_cast<double>(k) / kCalibrationGroups;
}

}  // namespace

int calibration_group(double p) {
    int k = static_cast<int>(std::floor(p * kCalibrationGroups));
    // Held to the bounds as they are written, so that a reader comparing p with from and to
    // puts every starter where the report did.
    while (k > 0 && p < bound(k)) --k;
    while (k < kCalibrationGroups - 1 && p >= bound(k + 1)) ++k;
    return std::clamp(k, 0, kCalibrationGroups - 1);
}

std::vector<CalibrationGroup> calibration(std::span<const Counted> races, double scale) {
    std::vector<CalibrationGroup> groups(kCalibrationGroups);
    for (const Counted& c : races) {
        const std::vector<double> p = win_probabilities(c.ratings, scale);
        for (size_t i = 0; i < p.size(); ++i) {
            CalibrationGroup& g = groups[calibration_group(p[i])];
            ++g.starters;
            g.wins += i == c.winner;
            g.predicted += p[i];
        }
    }
    std::vector<CalibrationGroup> kept;
    for (int k = 0; k < kCalibrationGroups; ++k) {
        CalibrationGroup g = groups[k];
        if (g.starters == 0) continue;
        g.from = bound(k);
        g.to = bound(k + 1);
        g.predicted /= g.starters;
        g.observed = static_cast<double>(g.wins) / g.starters;
        kept.push_back(g);
    }
    return kept;
}

}  // namespace odds
