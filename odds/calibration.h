#pragma once
// Calibration: the starters grouped by the chance the model gave them, as many in each group as
// may be, and how often each group won against how often it was expected to; and the line
// that best maps the chances given onto the results.
#include <optional>
#include <vector>

#include "odds/races.h"

namespace odds {

// Twenty groups of equal counts, fewer where a group would have under 30 starters (or where
// equal chances, which always share a group, leave fewer).
inline constexpr int kCalibrationGroups = 20;
inline constexpr int kFewestInGroup = 30;

struct CalibrationGroup {
    double from = 0, to = 0;  // the least and the most chance given to one of its starters
    int starters = 0, wins = 0;
    double predicted = 0;      // the mean chance given to its starters
    double observed = 0;       // wins / starters
    double low = 0, high = 1;  // Wilson's 95 % interval of the observed rate
    // Cannot be told from luck: the chance given lies within the interval of the rate seen.
    bool luck = true;
};

// In order of the chance given, at the scale given.
std::vector<CalibrationGroup> calibration(const Races& races, double scale);

// The calibration line, logit P(win) = intercept + slope * logit p over every starter, fitted
// by maximum likelihood (a logistic regression on the log-odds the model gave), with standard
// errors from its information. A slope of 1 and an intercept of 0 are a model whose chances
// mean what they say; a slope below 1, chances too far apart (the favourites' too high, the
// longshots' too low), above 1 too close together. None for no starters, or where the results
// split exactly by the chance given.
struct CalibrationLine {
    double slope = 1, slope_standard_error = 0;
    double intercept = 0, intercept_standard_error = 0;
};
std::optional<CalibrationLine> calibration_line(const Races& races, double scale);

}  // namespace odds
