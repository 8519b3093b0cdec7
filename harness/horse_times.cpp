#include "harness/horse_times.h"

namespace harness {
namespace {

bool between(char c, char low, char high) {
    return c >= low && c <= high;
}

}  // namespace

TimeFault time_fault(const TimeRule& rule, const kit::Text& time) {
    if (time < rule.lowest || time > rule.highest) return TimeFault::range;
    // The text comparison lets 0:65:0 through; the points tables know no such second.
    if (time.size() < 4 || !between(time[2], '0', '5') || !between(time[3], '0', '9'))
        return TimeFault::seconds;
    if (!between(time.back(), '0', '4')) return TimeFault::fifths;
    return TimeFault::none;
}

std::string_view fault_message(const TimeRule& rule, TimeFault fault) {
    switch (fault) {
        case TimeFault::range:
            return rule.range_message;
        case TimeFault::seconds:
            return rule.seconds_message;
        case TimeFault::fifths:
            return rule.fifths_message;
        case TimeFault::none:
            break;
    }
    return {};
}

}  // namespace harness
