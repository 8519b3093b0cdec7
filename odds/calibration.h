#pragma once
// Calibration: the starters grouped by the chance the model gave them, 5 % a group, and how
// often each group won against how often it was expected to.
#include <span>
#include <vector>

#include "odds/history.h"

namespace odds {

inline constexpr int kCalibrationGroups = 20;

struct CalibrationGroup {
    double from = 0, to = 0;  // from <= p < to; the last group takes p = 1 too
    int starters = 0, wins = 0;
    double predicted = 0;  // the mean p of its starters
    double observed = 0;   // wins / starters
};

// The group of a probability: the k whose [k/20, (k+1)/20) holds it.
int calibration_group(double probability);

// The groups that have starters, in order, at the given scale.
std::vector<CalibrationGroup> calibration(std::span<const Counted> races, double scale);

}  // namespace odds
