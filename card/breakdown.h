#pragma once
// A rating and the points of every factor it adds up: what each program's one rating
// function returns, so that the entry screen, the card file and the card screen show the
// same sum.
#include <cstdint>
#include <numeric>
#include <span>
#include <string_view>
#include <vector>

namespace card {

struct Breakdown {
    std::vector<int16_t> points;  // in the order of the program's factor table

    int16_t rating() const {
        return static_cast<int16_t>(std::accumulate(points.begin(), points.end(), 0));
    }
};

// One factor of a program's rating: its name in CSV and JSON, and its short heading in text.
struct Factor {
    std::string_view name;
    std::string_view heading;  // at most 4 characters
    std::string_view meaning;  // for the legend under the text
    // The name weights files of earlier versions gave it, still read; empty: none.
    std::string_view former = {};
};

}  // namespace card
