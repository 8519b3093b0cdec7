#include "forms/field_rules.h"

#include <algorithm>
#include <cstring>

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

// How a key is taken, by the field's type and then the picture's character at its place: asked
// key by key by the editor, and once for every byte by a card's rules (FieldRule).
KeyCheck typed_key(char type, char mask_char, bool blanks_before, uint8_t ch) {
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

using Kind = ValueFault::Kind;
constexpr ValueFault message(std::string_view text) {
    return {Kind::message, text};
}

// The check of a field's whole text, as field_fault, without a text made for it.
std::optional<ValueFault> text_fault(const field_def& f, std::string_view text) {
    if (f.type == 'N') {
        const double v = kit::numeric_value(text);
        if (v > f.max_value) return ValueFault{Kind::maximum};
        if (v < f.min_value) return ValueFault{Kind::minimum};
        return std::nullopt;
    }
    if (f.type != 'D' || text == kEmptyDate) return std::nullopt;
    // A date's text always has the picture's eight positions.
    const std::string_view month = text.substr(0, 2), day = text.substr(3, 2),
                           year = text.substr(6, 2);
    bool month_ok = false;
    for (size_t i = 0; i < kMonths.size(); i += 3)
        if (kMonths.substr(i, 2) == month) month_ok = true;
    if (!month_ok) return message("Invalid MONTH in date entered. Please re-enter.");
    const double day_value = kit::numeric_value(day);
    if (day.find(' ') != std::string_view::npos || day_value <= 0 || day_value >= 32)
        return message("Invalid DAY in date entered.  Please re-enter.");
    if (f.min_value == 0 && f.max_value == 0) return std::nullopt;
    char digits[6];
    size_t n = 0;
    for (std::string_view part : {year, month, day})
        for (char c : part) digits[n++] = c;
    const double d = kit::numeric_value(std::string_view(digits, n));
    const int32_t lo = f.min_value <= f.max_value ? f.min_value : f.max_value;
    const int32_t hi = f.min_value <= f.max_value ? f.max_value : f.min_value;
    if (d >= lo && d <= hi) return std::nullopt;
    return ValueFault{Kind::date_range};
}

}  // namespace

KeyCheck check_typed_key(const field_def& f, char mask_char, bool blanks_before, uint8_t ch) {
    return typed_key(f.type, mask_char, blanks_before, ch);
}

namespace {
kit::Text as_shown(const field_def& f, const ValueFault& fault);
}  // namespace

std::optional<kit::Text> field_fault(const field_def& f, const kit::Text& text) {
    const auto fault = text_fault(f, text);
    if (!fault) return std::nullopt;
    return as_shown(f, *fault);
}

kit::Text fault_text(const field_def& f, const ValueFault& fault) {
    return kit::trimmed(as_shown(f, fault));
}

namespace {

// A fault's text as the message line shows it, its blanks kept.
kit::Text as_shown(const field_def& f, const ValueFault& fault) {
    const size_t point = f.mask.find('.');
    switch (fault.kind) {
        case Kind::message:
            return kit::Text(fault.message);
        case Kind::decimals:
            return "the field has room for " +
                   count(point == kit::Text::npos ? 0 : f.len - static_cast<int>(point) - 1,
                         "decimal");
        case Kind::digits:
            return "the field has room for " +
                   count(point == kit::Text::npos ? f.len : static_cast<int>(point), "digit") +
                   (point == kit::Text::npos ? "" : " before the point");
        case Kind::characters:
            return "the field has room for " + count(f.len, "character");
        case Kind::picture:
            return "write it as the field shows it: " + std::string(f.mask);
        case Kind::maximum:
            return " The maximum value allowed in this field is " +
                   kit::number_text(static_cast<long>(f.max_value));
        case Kind::minimum:
            return " The minimum value allowed in this field is " +
                   kit::number_text(static_cast<long>(f.min_value));
        case Kind::date_range: {
            const int32_t lo = f.min_value <= f.max_value ? f.min_value : f.max_value;
            const int32_t hi = f.min_value <= f.max_value ? f.max_value : f.min_value;
            return "The date should be between " + as_mmddyy(lo) + " and " + as_mmddyy(hi);
        }
    }
    return {};
}

}  // namespace

std::optional<ValueFault> hold_value(const field_def& f, std::string_view value, HeldText& held) {
    return FieldRule(f).hold(value, held);
}

FieldRule::FieldRule(const field_def& field)
    : field_(field),
      len_(
          std::min<size_t>(static_cast<size_t>(std::max<int16_t>(field.len, 0)), HeldText::kRoom)) {
    if (field_.type == 'N') {
        // A loop: the picture is a few characters, shorter than a search takes to start.
        const auto dot = std::find(field_.mask.begin(), field_.mask.end(), '.');
        point_ = dot == field_.mask.end() ? kit::Text::npos
                                          : static_cast<size_t>(dot - field_.mask.begin());
        decimals_ = point_ == kit::Text::npos ? 0 : field_.len - static_cast<int>(point_) - 1;
        whole_ = point_ == kit::Text::npos ? field_.len : static_cast<int>(point_);
        return;  // a number is read as a whole
    }
    std::string kinds;
    std::vector<int> kind_of;
    for (char m : field_.mask) {
        if (!is_picture(m)) {
            kind_of.push_back(-1);
            continue;
        }
        size_t k = kinds.find(m);
        if (k == std::string::npos) {
            k = kinds.size();
            kinds += m;
            std::array<uint8_t, 256>& keys = keys_.emplace_back();
            for (int ch = 0; ch < 256; ++ch) {
                // The keyboard types printable ASCII only; the editor drops anything else. Code
                // page 437's own letters come from a name read from a card, shown as the screen
                // shows it.
                const bool printable = ch >= 32 && ch != 127;
                const KeyCheck check = check_typed_key(field_, m, false, static_cast<uint8_t>(ch));
                keys[static_cast<size_t>(ch)] =
                    printable && check.kind == KeyCheck::Kind::stored ? check.stored : 0;
            }
        }
        kind_of.push_back(static_cast<int>(k));
    }
    // Positions past the picture (a mask shorter than the field) are literal blanks.
    kind_of.resize(len_, -1);
    picture_ = field_.mask;
    picture_.resize(len_, ' ');
    for (size_t pos = 0; pos < len_; ++pos) {
        const int k = kind_of[pos];
        keys_at_.push_back(k >= 0 ? keys_[static_cast<size_t>(k)].data() : nullptr);
        blanks_.push_back(k < 0 && field_.literal_count != 0 ? picture_[pos] : ' ');
    }
}

std::optional<ValueFault> FieldRule::hold_number(std::string_view value, HeldText& held,
                                                 double* number) const {
    // A sign, digits and a point where the picture has one, as many as it has room for; then the
    // field's limits.
    const field_def& f = field_;
    int whole_used = 0, decimals_used = 0;
    bool seen_point = false, seen_digit = false;
    // Its value made on the way, step for step as kit::numeric_value makes it from the text.
    double v = 0, scale = 0.1, sign = 1;
    for (size_t i = 0; i < value.size(); ++i) {
        const auto ch = static_cast<uint8_t>(value[i]);
        if (ch == '.' && !seen_point) {
            if (point_ == kit::Text::npos) return message("the field takes whole numbers only");
            seen_point = true;
            continue;
        }
        // As the editor takes a key in a number field: digits, and a sign before them; no
        // blank, which the editor takes only to clear the field.
        if (is_digit(ch)) {
            if (seen_point) {
                v += (ch - '0') * scale;
                scale /= 10;
            } else {
                v = v * 10 + (ch - '0');
            }
            seen_digit = true;
        } else if ((ch == '+' || ch == '-') && i == 0) {
            if (ch == '-') sign = -1;
        } else {
            return message(kOnlyNumeric);
        }
        (seen_point ? decimals_used : whole_used) += 1;
    }
    if (!seen_digit) return message(kOnlyNumeric);
    if (decimals_used > decimals_) return ValueFault{Kind::decimals};
    if (whole_used > whole_) return ValueFault{Kind::digits};
    // Within the picture's room, so within the held text's: a few bytes, fewer than a call to
    // copy them takes to start.
    for (size_t i = 0; i < value.size(); ++i) held.bytes[i] = value[i];
    held.size = static_cast<uint8_t>(value.size());
    v *= sign;
    if (number) *number = v;
    if (v > f.max_value) return ValueFault{Kind::maximum};
    if (v < f.min_value) return ValueFault{Kind::minimum};
    return std::nullopt;
}

std::optional<ValueFault> FieldRule::hold(std::string_view value, HeldText& held,
                                          double* number) const {
    const field_def& f = field_;
    held.size = 0;
    if (f.type == 'N') return hold_number(value, held, number);
    if (static_cast<int>(value.size()) > f.len) return ValueFault{Kind::characters};
    char* out = held.bytes;
    const size_t given = std::min(value.size(), len_);
    for (size_t pos = 0; pos < given; ++pos) {
        const auto ch = static_cast<uint8_t>(value[pos]);
        const uint8_t* keys = keys_at_[pos];
        if (!keys) {
            if (ch != static_cast<uint8_t>(picture_[pos])) return ValueFault{Kind::picture};
            out[pos] = static_cast<char>(ch);
            continue;
        }
        const uint8_t key = keys[ch];
        if (key == 0) {
            if (ch < 32 || ch == 127)
                return message("the field takes printable ASCII characters only");
            return message(check_typed_key(f, f.mask[pos], false, ch).message);
        }
        out[pos] = static_cast<char>(key);
    }
    // Blanks to the end, and the picture's literals.
    for (size_t pos = given; pos < len_; ++pos) out[pos] = blanks_[pos];
    held.size = static_cast<uint8_t>(len_);
    if (f.type != 'D') return std::nullopt;  // only a date is checked as a whole
    return text_fault(f, held);
}

std::vector<FieldRule> field_rules(std::span<const field_def> fields) {
    return {fields.begin(), fields.end()};
}

std::variant<kit::Text, kit::Text> field_text_for(const field_def& f, std::string_view value) {
    HeldText held;
    if (auto why = hold_value(f, value, held)) return fault(fault_text(f, *why));
    return TextOrFault(std::in_place_index<0>, std::string_view(held));
}

}  // namespace forms
