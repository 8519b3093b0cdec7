#include "harness/horse_times.h"

#include <algorithm>

namespace harness {
namespace {

bool between(char c, char low, char high) {
    return c >= low && c <= high;
}

// Texts compared by character code, as std::string_view compares them, in a loop: a time is
// a few characters, fewer than a call to the C library's compare takes to start.
int compared(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// m:ss:f as fifths of a second, and back.
int in_fifths(std::string_view t) {
    return ((t[0] - '0') * 60 + (t[2] - '0') * 10 + (t[3] - '0')) * 5 + (t[5] - '0');
}

kit::Text time_text(int fifths) {
    const int seconds = fifths / 5;
    const char text[] = {
        static_cast<char>('0' + seconds / 60), ':', static_cast<char>('0' + seconds % 60 / 10),
        static_cast<char>('0' + seconds % 10), ':', static_cast<char>('0' + fifths % 5)};
    return kit::Text(text, sizeof text);
}

}  // namespace

kit::Text adjusted_time(const TimeRule& rule, std::string_view time, int variant) {
    if (variant == 0 || time.size() != 6) return kit::Text(time);
    const int lowest = in_fifths(rule.lowest), highest = in_fifths(rule.highest);
    return time_text(std::clamp(in_fifths(time) - variant, lowest, highest));
}

TimeFault time_fault(const TimeRule& rule, std::string_view time) {
    if (compared(time, rule.lowest) < 0 || compared(time, rule.highest) > 0)
        return TimeFault::range;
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
