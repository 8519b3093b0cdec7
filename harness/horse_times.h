#pragma once
// What a time m:ss:f on the harness screen must be, for the field check and the record check.
#include <string_view>

#include "kit/text.h"

namespace harness {

struct TimeRule {
    int field;                         // field number on the entry screen
    std::string_view lowest, highest;  // compared as texts, by character code
    std::string_view range_message;
    std::string_view seconds_message;
    std::string_view fifths_message;
};

constexpr TimeRule kHalfTime{
    4,
    "0:50:0",
    "1:20:0",
    " Half-mile time must be between 0:50:0 and 1:20:0 ",
    " Half-mile seconds must be between 00 and 59 ",
    " You must use FIFTHS in last digit here here (0-4). ",
};

constexpr TimeRule kFinalTime{
    5,
    "1:42:0",
    "2:24:0",
    " Final time must be between 1:42:0 and 2:24:0 ",
    " Final time seconds must be between 00 and 59 ",
    " You must use FIFTHS in last digit here (0-4). ",
};

enum class TimeFault { none, range, seconds, fifths };

// A time the rule accepts, `variant` fifths of a second faster (slower for a negative one):
// the time the horse would have run on a surface of par. An adjusted time beyond the rule's
// range is held to its end, the fastest or slowest time the rating knows.
kit::Text adjusted_time(const TimeRule& rule, std::string_view time, int variant);

// The first rule the time breaks: its range, then seconds 00-59, then fifths 0-4.
TimeFault time_fault(const TimeRule& rule, std::string_view time);
std::string_view fault_message(const TimeRule& rule, TimeFault fault);

}  // namespace harness
