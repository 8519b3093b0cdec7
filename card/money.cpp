/*
 * Reads and writes amounts of money as text and checks that a date is one the calendar has. An
 * amount is gathered digit by digit in whole cents, so the limits are compared exactly before it
 * becomes a double. Nothing is kept between calls, and refused text comes back as an empty
 * optional or false.
 */
#include "card/money.h"

#include <cmath>
#include <cstdio>

namespace card {

std::optional<double> read_amount(std::string_view text) {
    if (text.starts_with('$')) text.remove_prefix(1);
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    // With no point the cents are empty and count as 00 below; "20." has a point and no cents, and
    // is refused.
    const std::string_view cents = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (whole.empty() && cents.empty()) return std::nullopt;
    if (point != std::string_view::npos && (cents.empty() || cents.size() > 2)) return std::nullopt;
    if (whole.size() > 10) return std::nullopt;
    long long value = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    long long part = 0;
    for (size_t i = 0; i < 2; ++i) {
        // A missing second decimal is a zero: "0.5" gives 5 then 0, so 50 cents.
        const char c = i < cents.size() ? cents[i] : '0';
        if (c < '0' || c > '9') return std::nullopt;
        part = part * 10 + (c - '0');
    }
    const long long in_cents = value * 100 + part;
    if (in_cents <= 0 || in_cents > static_cast<long long>(kLargestAmount) * 100)
        return std::nullopt;
    return static_cast<double>(in_cents) / 100;
}

std::string amount_text(double amount) {
    char text[48];
    // Rounded before the test for whole dollars: 19.999 becomes 2000 cents and is written "20".
    const double cents = std::round(amount * 100);
    if (std::fmod(cents, 100) == 0)
        std::snprintf(text, sizeof text, "%.0f", cents / 100);
    else
        std::snprintf(text, sizeof text, "%.2f", cents / 100);
    return text;
}

bool is_date(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    int n[3] = {0, 0, 0};
    const size_t starts[3] = {0, 5, 8}, sizes[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (size_t i = 0; i < sizes[k]; ++i) {
            const char c = t[starts[k] + i];
            if (c < '0' || c > '9') return false;
            n[k] = n[k] * 10 + (c - '0');
        }
    const int year = n[0], month = n[1], day = n[2];
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap);
}

}  // namespace card
