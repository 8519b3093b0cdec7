#include <string_view>

#include "forms/form_engine.h"

namespace forms {
namespace {

constexpr std::string_view kMonths = "01,02,03,04,05,06,07,08,09,10,11,12";
constexpr char kEmptyDate[] = "  /  /  ";

// A YYMMDD limit as MM/DD/YY, taken apart by the digit positions of its number text.
kit::Text as_mmddyy(int32_t limit) {
    kit::Text s = kit::number_text(static_cast<long>(limit));
    s.resize(7, ' ');
    return s.substr(3, 2) + "/" + s.substr(5, 2) + "/" + s.substr(1, 2);
}

}  // namespace

bool FormEngine::check_field() {
    const field_def& f = field(current_field);
    const kit::Text& text = field_text[current_field];
    if (f.type == 'N') {
        const double v = kit::numeric_value(text);
        if (v > f.max_value) {
            show_field_error(" The maximum value allowed in this field is " +
                             kit::number_text(static_cast<long>(f.max_value)));
            return false;
        }
        if (v < f.min_value) {
            show_field_error(" The minimum value allowed in this field is " +
                             kit::number_text(static_cast<long>(f.min_value)));
            return false;
        }
        return true;
    }
    if (f.type != 'D' || text == kEmptyDate) return true;

    const kit::Text month = text.substr(0, 2), day = text.substr(3, 2), year = text.substr(6, 2);
    bool month_ok = false;
    for (size_t i = 0; i < kMonths.size(); i += 3)
        if (kMonths.substr(i, 2) == month) month_ok = true;
    if (!month_ok) {
        show_field_error("Invalid MONTH in date entered. Please re-enter.");
        return false;
    }
    const double day_value = kit::numeric_value(day);
    if (day.find(' ') != kit::Text::npos || day_value <= 0 || day_value >= 32) {
        show_field_error("Invalid DAY in date entered.  Please re-enter.");
        return false;
    }
    if (f.min_value == 0 && f.max_value == 0) return true;
    const double d = kit::numeric_value(year + month + day);
    const int32_t lo = f.min_value <= f.max_value ? f.min_value : f.max_value;
    const int32_t hi = f.min_value <= f.max_value ? f.max_value : f.min_value;
    if (d >= lo && d <= hi) return true;
    show_field_error("The date should be between " + as_mmddyy(lo) + " and " + as_mmddyy(hi));
    return false;
}

void FormEngine::show_field_error(const kit::Text& error_text) {
    message_shown = true;
    pc_.tone(500, 1);
    const int length = static_cast<int>(error_text.size());
    pc_.locate(25, static_cast<int>(kit::round_half_even((81 - length) / 2.0)));
    pc_.show_cursor(false);
    pc_.color(0, 7);
    pc_.print(error_text);
    pc_.locate(field(current_field).row, cursor_col_);
    pc_.show_cursor(true);
    pc_.flush_keys();
}

void FormEngine::final_check() {
    clear_message_line(78);
    pc_.locate(25, 15);
    pc_.print("... Please WAIT A Moment While Checking Fields ...");
    for (int n = 1; n <= field_count(); ++n) {
        current_field = n;
        if (!check_field()) {
            form_done = false;
            return;
        }
    }
}

}  // namespace forms
