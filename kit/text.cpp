/*
 * Converts between numbers and decimal text, and strips blanks from the ends. The float form of
 * number_text passes whole values to the long form, so both lead with the same blank, which
 * numeric_value skips when reading back.
 */
#include "kit/text.h"

#include <cmath>
#include <cstdio>

namespace kit {

Text number_text(long value) {
    Text digits = std::to_string(value);
    return value >= 0 ? Text(1, ' ').append(digits) : digits;
}

Text number_text(float value) {
    // Below 1e7 the cast to long is in range, and a whole value prints without a point: 30.0f
    // gives " 30".
    if (value == std::floor(value) && std::fabs(value) < 1e7f)
        return number_text(static_cast<long>(value));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
    std::string s(buf);
    // The PC writes ".5" and "-.5", without a zero before the point.
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return value >= 0 ? " " + s : s;
}

double numeric_value(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    double sign = 1;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-') sign = -1;
        ++i;
    }
    double v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10 + (t[i] - '0');
    if (i < t.size() && t[i] == '.') {
        // Each decimal is worth a tenth of the one before: for "31.5" v goes 3, 31, 31.5.
        double scale = 0.1;
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, scale /= 10)
            v += (t[i] - '0') * scale;
    }
    return sign * v;
}

Text trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return Text(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

long round_half_even(double value) {
    // lrint follows the current rounding mode, which by default takes 2.5 to 2 and 3.5 to 4.
    return std::lrint(value);
}

}  // namespace kit
