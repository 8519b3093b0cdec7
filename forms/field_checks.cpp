/*
 * Tests the current field's text against its rules and shows a fault centred on row 25, with the
 * cursor put back in the field. The same check serves leaving one field and the pass over the
 * whole form.
 */
#include <string_view>

#include "forms/field_rules.h"
#include "forms/form_engine.h"

namespace forms {

bool FormEngine::check_field() {
    auto fault = field_fault(field(current_field_), field_text_[current_field_]);
    if (fault) show_field_error(*fault);
    return !fault;
}

void FormEngine::show_field_error(const kit::Text& error_text) {
    message_shown_ = true;
    pc_.tone(500, 1);
    const int length = static_cast<int>(error_text.size());
    // A text of 21 characters starts at column (81 - 21) / 2 = 30.
    pc_.locate(25, static_cast<int>(kit::round_half_even((81 - length) / 2.0)));
    pc_.show_cursor(false);
    pc_.color(0, 7);
    pc_.print(error_text);
    pc_.locate(field(current_field_).row, cursor_col_);
    pc_.show_cursor(true);
    pc_.flush_keys();
}

void FormEngine::final_check() {
    clear_message_line(78);
    pc_.locate(25, 15);
    pc_.print("... Please WAIT A Moment While Checking Fields ...");
    for (int n = 1; n <= field_count(); ++n) {
        // On a fault current_field_ stays at the failing field.
        current_field_ = n;
        if (!check_field()) {
            form_done_ = false;
            return;
        }
    }
}

}  // namespace forms
