/*
 * Runs the keyboard editing of one form field and decides where the cursor goes next. edit_field()
 * passes keys to special_key() or ordinary_key(), whose Next value says whether to read on, start
 * the field afresh or return to the caller. Positions count from 1, and cursor_pos_ and
 * cursor_col_ have to move together. A numeric field begins in an entry mode in which digits push
 * in from the right, up to the point; once free_cursor_ is set, they overwrite in place.
 */
#include <cctype>
#include <utility>

#include "forms/field_rules.h"
#include "forms/form_engine.h"
#include "pc/keys.h"

namespace forms {

void FormEngine::place_cursor() {
    pc_.locate(field(current_field_).row, cursor_col_);
    pc_.show_cursor(true);
}

void FormEngine::edit_field() {
    for (;;) {
        const field_def& f = field(current_field_);
        if (f.type == 'N') {
            first_key_ = true;
            free_cursor_ = false;
            const size_t point = f.mask.find('.');
            // With the point as the mask's fourth character, point_pos_ is 4 and entry starts at
            // 3. Without one, point_pos_ lies one past the field and entry starts at its last
            // position.
            point_pos_ = point == kit::Text::npos ? f.len + 1 : static_cast<int>(point) + 1;
            cursor_pos_ = point_pos_ - 1;
        } else {
            cursor_pos_ = 1;
        }
        while (cursor_pos_ < f.len && is_literal(cursor_pos_)) ++cursor_pos_;
        cursor_col_ = f.col + cursor_pos_ - 1;
        place_cursor();
        last_field_ = current_field_;
        point_passed_ = false;

        Next next = Next::stay;
        while (next == Next::stay) {
            pc::Key key = pc_.wait_key();
            // The flag holds for one key only. When 31.50 is typed into a field of five with its
            // point third, the 1 fills the places left of the point and the cursor moves on by
            // itself; the typed point must not move it again.
            const bool point_passed = std::exchange(point_passed_, false);
            if (message_shown_) {
                message_shown_ = false;
                pc_.show_cursor(false);
                clear_message_line(79);
                // Back to the field, so a key that changes nothing leaves the cursor visible.
                place_cursor();
            }
            if (point_passed && !key.extended() && key.ch == '.')
                continue;  // "31.50" typed as it is written is kept as 31.50
            if (key.extended() || key.ch == pc::ascii::Backspace || key.ch == pc::ascii::Enter ||
                key.ch == pc::ascii::Esc)
                next = special_key(key.extended() ? key.scan : key.ch);
            else
                next = ordinary_key(key.ch);
        }
        // Next::leave returns too, but with current_field_ already moved and form_done_ as it was.
        if (next == Next::finish) form_done_ = true;
        if (next != Next::restart) return;
    }
}

Next FormEngine::special_key(uint8_t key) {
    const field_def& f = field(current_field_);
    if (f.type == 'N') {
        // This comes before the exit keys, so Home and End cannot finish the form from a numeric
        // field.
        if (key == pc::scan::Home || key == pc::scan::End) return Next::stay;
        if (key == pc::scan::Ins || key == pc::scan::Left || key == pc::scan::Right ||
            key == pc::ascii::Backspace) {
            // These keys end the entry mode: the next digit changes one position instead of
            // replacing the number.
            first_key_ = false;
            free_cursor_ = true;
        }
    }
    // Exit keys finish without check_field(); final_check() is the pass that goes through the
    // fields.
    if (exit_keys_.find(static_cast<char>(key)) != kit::Text::npos) return Next::finish;
    switch (key) {
        case pc::scan::Right:
            return advance_cursor();
        case pc::scan::Left:
        case pc::ascii::Backspace:
            return move_left();
        case pc::scan::Up:
            return previous_field();
        case pc::scan::Down:
        case pc::ascii::Enter:
            return next_field();
        case pc::scan::Home:
            if (f.type != 'N') first_position();
            return Next::stay;
        case pc::scan::End:
            if (f.type != 'N') last_position();
            return Next::stay;
        case pc::scan::Ins:
            return insert_char();
        case pc::scan::Del:
            return delete_char();
        default:
            return Next::stay;  // F1-F10, PgUp, PgDn and the rest do nothing
    }
}

Next FormEngine::ordinary_key(uint8_t ch) {
    const field_def& f = field(current_field_);
    if (f.type == 'N' && ch == '.') {
        first_key_ = false;
        free_cursor_ = true;
        return advance_cursor();
    }
    if (ch < 32 || ch > 126) return Next::stay;
    auto accepted = check_key(ch);
    if (!accepted) return Next::stay;  // the refusal stays on screen; the field goes on as it was
    store_key(*accepted);
    paint_field();
    return advance_cursor();
}

std::optional<uint8_t> FormEngine::check_key(uint8_t ch) {
    bool blanks_before = true;
    // At position 1 this stays true, as nothing stands before the cursor.
    for (int i = 1; i < cursor_pos_; ++i) blanks_before = blanks_before && text_at(i) == ' ';
    const char mask = mask_at(cursor_pos_);
    const KeyCheck check = check_typed_key(field(current_field_), mask, blanks_before, ch);
    switch (check.kind) {
        case KeyCheck::Kind::stored:
            return check.stored;
        case KeyCheck::Kind::refused:
            show_field_error(kit::Text(check.message));
            return std::nullopt;
        case KeyCheck::Kind::bad_picture:
            break;
    }
    // No value is returned after this call, so picture_error() must not come back.
    picture_error(mask);
}

void FormEngine::store_key(uint8_t ch) {
    const field_def& f = field(current_field_);
    kit::Text& text = field_text_[current_field_];
    const char c = static_cast<char>(ch);
    if (f.type == 'N' && first_key_) {
        // The first key replaces the old number: a 7 at position 3 of 6 gives two blanks and 7.00.
        // In a field without a point the cut to f.len takes off the point and zeros as well.
        kit::Text fresh = kit::Text(cursor_pos_ - 1, ' ') + c + "." + kit::Text(f.len, '0');
        text = fresh.substr(0, f.len);
        first_key_ = false;
    } else if (f.type != 'N' || free_cursor_) {
        text_at(cursor_pos_) = c;
    } else if (text_at(1) == ' ') {
        // The number moves one place left to make room: 7.00 becomes 75.00 when a 5 is typed.
        for (int i = 1; i < cursor_pos_; ++i) text_at(i) = text_at(i + 1);
        text_at(cursor_pos_) = c;
    } else {
        free_cursor_ = true;
        text_at(cursor_pos_) = c;
    }
}

Next FormEngine::advance_cursor() {
    const field_def& f = field(current_field_);
    if (f.type == 'N' && !free_cursor_) {
        // With position 1 in use there is no room for another digit before the point, so the
        // cursor goes on to the right.
        if (text_at(1) != ' ') {
            free_cursor_ = true;
            point_passed_ = point_pos_ <= f.len;
        } else {
            // Set again rather than left alone, because delete_char() has just stepped the cursor
            // back by one.
            cursor_pos_ = point_pos_ - 1;
            cursor_col_ = f.col + cursor_pos_ - 1;
            place_cursor();
            return Next::stay;
        }
    }
    for (;;) {
        if (cursor_pos_ >= f.len) return next_field();
        ++cursor_pos_;
        ++cursor_col_;
        if (!is_literal(cursor_pos_)) break;
    }
    place_cursor();
    return Next::stay;
}

Next FormEngine::move_left() {
    const field_def& f = field(current_field_);
    for (;;) {
        // Stepping back over literals that open the picture ends here as well, so Left from the
        // first editable position leaves the field.
        if (cursor_col_ == f.col) return previous_field();
        if (f.type == 'N') {
            char c = text_at(cursor_pos_);
            // Left of a blank or a sign there is no more of the number to move to.
            if (c == ' ' || c == '+' || c == '-') return Next::stay;
        }
        --cursor_pos_;
        --cursor_col_;
        if (!is_literal(cursor_pos_)) break;
    }
    place_cursor();
    return Next::stay;
}

void FormEngine::first_position() {
    const field_def& f = field(current_field_);
    cursor_pos_ = 1;
    while (cursor_pos_ < f.len && is_literal(cursor_pos_)) ++cursor_pos_;
    cursor_col_ = f.col + cursor_pos_ - 1;
    place_cursor();
}

void FormEngine::last_position() {
    const field_def& f = field(current_field_);
    cursor_pos_ = f.len;
    while (cursor_pos_ > 1 && is_literal(cursor_pos_)) --cursor_pos_;
    cursor_col_ = f.col + cursor_pos_ - 1;
    place_cursor();
}

// Keeps Ins and Del within one run between literals, so that the literals stay in place: in 12/34
// with a literal slash, position 1 gives 2.
int FormEngine::shift_end(int pos) const {
    const field_def& f = field(current_field_);
    if (f.literal_count == 0) return f.len;
    int end = pos;  // the last picture position of the run under the cursor
    while (end < f.len && !is_literal(end + 1)) ++end;
    return end;
}

Next FormEngine::delete_char() {
    const field_def& f = field(current_field_);
    const int len = f.len, pos = cursor_pos_;
    if (f.type == 'N' && pos < point_pos_) {
        // Digits before the point close up from the left: Del on the 2 of 123.45 gives a blank and
        // 13.45.
        for (int i = pos; i > 1; --i) text_at(i) = text_at(i - 1);
        text_at(1) = ' ';
    } else if (f.type == 'N') {
        // Decimals close up from the right: Del on the 4 of 123.45 gives 123.50.
        for (int i = pos; i < len; ++i) text_at(i) = text_at(i + 1);
        text_at(len) = '0';
    } else {
        const int end = shift_end(pos);
        for (int i = pos; i < end; ++i) text_at(i) = text_at(i + 1);
        text_at(end) = ' ';
    }
    // Makes up for the step advance_cursor() takes next; without it, Del at the last position
    // would leave the field.
    --cursor_pos_;
    --cursor_col_;
    paint_field();
    return advance_cursor();
}

Next FormEngine::insert_char() {
    const field_def& f = field(current_field_);
    const int len = f.len, pos = cursor_pos_;
    if (f.type == 'N' && pos < point_pos_) {
        // What stood at position 1 drops out. With a blank there, Ins on the 2 of 12.34 gives
        // 120.34.
        for (int i = 1; i < pos; ++i) text_at(i) = text_at(i + 1);
        text_at(pos) = '0';
    } else if (f.type == 'N') {
        // Here the last decimal drops out: Ins on the 4 of 123.45 gives 123.04.
        for (int i = len; i > pos; --i) text_at(i) = text_at(i - 1);
        text_at(pos) = '0';
    } else {
        const int end = shift_end(pos);
        // The last character of the run is lost.
        for (int i = end; i > pos; --i) text_at(i) = text_at(i - 1);
        text_at(pos) = ' ';
    }
    --cursor_pos_;
    --cursor_col_;
    paint_field();
    return advance_cursor();
}

// A field that fails its check keeps the cursor: its editing starts afresh under the message.
Next FormEngine::next_field() {
    // The check has to come before current_field_ moves, as it works on that field.
    if (!check_field()) return Next::restart;
    const bool wraps = current_field_ == field_count();
    current_field_ = wraps ? 1 : current_field_ + 1;
    // When the form finishes this way, current_field_ is already back at 1.
    return wraps && exit_keys_.find('\x7f') != kit::Text::npos ? Next::finish : Next::leave;
}

Next FormEngine::previous_field() {
    // Going back needs a field that passes too; from field 1 it leads to the last field and does
    // not finish the form.
    if (!check_field()) return Next::restart;
    current_field_ = current_field_ == 1 ? field_count() : current_field_ - 1;
    return Next::leave;
}

}  // namespace forms
