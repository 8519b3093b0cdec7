#pragma once
// The report as text for a person in an 80-column terminal (tables with small bar charts),
// as CSV (a row per figure, with its section) and as JSON.
#include <string>

#include "odds/report.h"

namespace odds {

std::string report_text(const Report& report);
// section,group,figure,value,sample: the group is the rank, the calibration group or the
// factor; sample is the count the figure rests on.
std::string report_csv(const Report& report);
std::string report_json(const Report& report);

}  // namespace odds
