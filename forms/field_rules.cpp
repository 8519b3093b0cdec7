#include "forms/field_rules.h"

#include <algorithm>

namespace forms {
namespace {

constexpr std::string_view kOnlyNumeric =
    " Only numeric values can be entered here. Please re-enter. ";
constexpr std::string_view kNumericOrBlank =
    " Only numeric values or blanks can be entered here. Please re-enter. ";
constexpr std::string_view kOnlyYesNo = " Only 'Y' or 'N' can be entered here. Please re-enter. ";
constexpr std::string_view kOnlyMaleFemale =
    " Only 'M' or 'F' can be entered here. Please re-enter. ";

constexpr std::string_view kMonths = "01,02,03,04,05,06,07,08,09,10,11,12";
constexpr char kEmptyDate[] = "  /  /  ";

bool is_picture(char c) {
    switch (c) {
        case 'U':
        case 'L':
        case 'X':
        case '#':
        case '8':
        case '9':
            return true;
        default:
            return false;
    }
}

bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

KeyCheck stored(uint8_t ch) {
    return {KeyCheck::Kind::stored, ch};
}
KeyCheck refused(std::string_view message) {
    return {KeyCheck::Kind::refused, 0, message};
}

// A YYMMDD limit as MM/DD/YY, taken apart by the digit positions of its number text.
kit::Text as_mmddyy(int32_t limit) {
    kit::Text s = kit::number_text(static_cast<long>(limit));
    s.resize(7, ' ');
    return s.substr(3, 2) + "/" + s.substr(5, 2) + "/" + s.substr(1, 2);
}

std::string count(int n, std::string_view thing) {
    return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
}

using TextOrFault = std::variant<kit::Text, kit::Text>;
TextOrFault fault(std::string_view message) {
    return TextOrFault(std::in_place_index<1>, kit::trimmed(message));
}

// In the file's own calls made in line: a card checks every character of every field with it.
[[gnu::always_inline]] inline KeyCheck typed_key(char type, char mask_char, bool blanks_before,
                                                 uint8_t ch) {
    // ASCII's capitals, whatever the locale: nothing else is compared with them or stored so.
    const uint8_t upper = ch >= 'a' && ch <= 'z' ? static_cast<uint8_t>(ch - 'a' + 'A') : ch;
    switch (type) {
        case 'N':
            if (is_digit(ch)) return stored(ch);
            if ((ch == '+' || ch == '-' || ch == ' ') && blanks_before) return stored(ch);
            return refused(kOnlyNumeric);
        case 'Y':
            if (upper == 'Y' || upper == 'N') return stored(upper);
            return refused(kOnlyYesNo);
        case 'M':
            if (upper == 'M' || upper == 'F') return stored(upper);
            return refused(kOnlyMaleFemale);
        case 'D':
            if (is_digit(ch) || ch == ' ') return stored(ch);
            return refused(kNumericOrBlank);
        default:
            break;
    }
    switch (mask_char) {
        case 'U':
            return stored(ch >= 'a' && ch <= 'z' ? upper : ch);
        case 'L':
            return stored(ch >= 'A' && ch <= 'Z' ? static_cast<uint8_t>(ch - 'A' + 'a') : ch);
        case 'X':
            return stored(ch);
        case '#':
            if (is_digit(ch) || ch == '+' || ch == '-' || ch == ' ') return stored(ch);
            return refused(kOnlyNumeric);
        case '8':
            if (is_digit(ch)) return stored(ch);
            return refused(kOnlyNumeric);
        case '9':
            if (is_digit(ch) || ch == ' ') return stored(ch);
            return refused(kNumericOrBlank);
        default:
            return {KeyCheck::Kind::bad_picture};
    }
}

// A number field: a sign, digits and a point where the picture has one, as many as it has
// room for; then the field's limits.
TextOrFault number_text_for(const field_def& f, std::string_view value) {
    // A loop: the picture is a few characters, shorter than a search takes to start.
    const auto dot = std::find(f.mask.begin(), f.mask.end(), '.');
    const size_t point =
        dot == f.mask.end() ? kit::Text::npos : static_cast<size_t>(dot - f.mask.begin());
    const int decimals = point == kit::Text::npos ? 0 : f.len - static_cast<int>(point) - 1;
    const int whole = point == kit::Text::npos ? f.len : static_cast<int>(point);
    int whole_used = 0, decimals_used = 0;
    bool seen_point = false, seen_digit = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const auto ch = static_cast<uint8_t>(value[i]);
        if (ch == '.' && !seen_point) {
            if (point == kit::Text::npos) return fault("the field takes whole numbers only");
            seen_point = true;
            continue;
        }
        const bool sign = ch == '+' || ch == '-';
        const KeyCheck check = typed_key(f.type, '#', i == 0, ch);
        if (check.kind != KeyCheck::Kind::stored || ch == ' ' || (sign && i != 0))
            return fault(kOnlyNumeric);
        seen_digit = seen_digit || !sign;
        (seen_point ? decimals_used : whole_used) += 1;
    }
    if (!seen_digit) return fault(kOnlyNumeric);
    if (decimals_used > decimals)
        return fault("the field has room for " + count(decimals, "decimal"));
    if (whole_used > whole)
        return fault("the field has room for " + count(whole, "digit") +
                     (point == kit::Text::npos ? "" : " before the point"));
    kit::Text text(value);
    if (auto range = field_fault(f, text)) return fault(*range);
    return TextOrFault(std::in_place_index<0>, std::move(text));
}

}  // namespace

KeyCheck check_typed_key(const field_def& f, char mask_char, bool blanks_before, uint8_t ch) {
    return typed_key(f.type, mask_char, blanks_before, ch);
}

std::optional<kit::Text> field_fault(const field_def& f, const kit::Text& text) {
    if (f.type == 'N') {
        const double v = kit::numeric_value(text);
        if (v > f.max_value)
            return " The maximum value allowed in this field is " +
                   kit::number_text(static_cast<long>(f.max_value));
        if (v < f.min_value)
            return " The minimum value allowed in this field is " +
                   kit::number_text(static_cast<long>(f.min_value));
        return std::nullopt;
    }
    if (f.type != 'D' || text == kEmptyDate) return std::nullopt;

    const kit::Text month = text.substr(0, 2), day = text.substr(3, 2), year = text.substr(6, 2);
    bool month_ok = false;
    for (size_t i = 0; i < kMonths.size(); i += 3)
        if (kMonths.substr(i, 2) == month) month_ok = true;
    if (!month_ok) return kit::Text("Invalid MONTH in date entered. Please re-enter.");
    const double day_value = kit::numeric_value(day);
    if (day.find(' ') != kit::Text::npos || day_value <= 0 || day_value >= 32)
        return kit::Text("Invalid DAY in date entered.  Please re-enter.");
    if (f.min_value == 0 && f.max_value == 0) return std::nullopt;
    const double d = kit::numeric_value(year + month + day);
    const int32_t lo = f.min_value <= f.max_value ? f.min_value : f.max_value;
    const int32_t hi = f.min_value <= f.max_value ? f.max_value : f.min_value;
    if (d >= lo && d <= hi) return std::nullopt;
    return "The date should be between " + as_mmddyy(lo) + " and " + as_mmddyy(hi);
}

std::variant<kit::Text, kit::Text> field_text_for(const field_def& f, std::string_view value) {
    if (f.type == 'N') return number_text_for(f, value);
    if (static_cast<int>(value.size()) > f.len)
        return fault("the field has room for " + count(f.len, "character"));
    // Made at its length at once and filled in place: a card checks every field of every row.
    kit::Text text(static_cast<size_t>(f.len), ' ');
    // Through plain pointers and copies: a write through a char* could be any of f's bytes, and
    // would have them read again at every position.
    char* out = text.data();
    const char* mask = f.mask.data();
    const char type = f.type;
    const bool literals = f.literal_count != 0;
    const size_t len = static_cast<size_t>(f.len), given = value.size();
    for (size_t pos = 0; pos < len; ++pos) {
        const char m = mask[pos];
        const bool literal = !is_picture(m);
        if (pos >= given) {
            if (!literals) break;  // blanks to the end, as the text already is
            if (literal) out[pos] = m;
            continue;
        }
        const auto ch = static_cast<uint8_t>(value[pos]);
        if (literal) {
            if (ch != static_cast<uint8_t>(m))
                return fault("write it as the field shows it: " + std::string(f.mask));
            out[pos] = m;
            continue;
        }
        // The keyboard types printable ASCII only; the editor drops anything else. Code page
        // 437's own letters come from a name read from a card, shown as the screen shows it.
        if (ch < 32 || ch == 127) return fault("the field takes printable ASCII characters only");
        const KeyCheck check = typed_key(type, m, false, ch);
        if (check.kind != KeyCheck::Kind::stored) return fault(check.message);
        out[pos] = static_cast<char>(check.stored);
    }
    if (auto bad = field_fault(f, text)) return fault(*bad);
    return TextOrFault(std::in_place_index<0>, std::move(text));
}

}  // namespace forms
