/*
 * Puts a screen's fields up for editing and hands their texts back once the final check lets the
 * form end. run_form takes over the screen's entry, has the steps load field_text_, fits and
 * paints each text, then enters the editing loop of edit_form. The loop, the painter and the
 * steps' hook share current_field_, so a hook that moves it decides which field is edited next.
 */
#include "forms/form_engine.h"

#include "kit/screen_command.h"
#include "pc/program_exit.h"

namespace forms {

namespace {
constexpr std::string_view kPictureChars = "ULX#89";
}

FormEngine::FormEngine(kit::Screen& screen, EngineStyle style)
    : screen_(screen), pc_(screen.pc), style_(style) {}

void FormEngine::refuse_field(int field, kit::Tone tone, const kit::Text& message) {
    screen_.bar.alert(tone, message);
    go_to_field(field);
}

bool FormEngine::is_literal(int pos) const {
    return kPictureChars.find(mask_at(pos)) == std::string_view::npos;
}

void FormEngine::message_colours() {
    if (style_.clear_in_normal_colours)
        pc_.color(screen_.scheme.normal_fg, screen_.scheme.normal_bg);
    else
        pc_.color(7, 0);
}

void FormEngine::clear_message_line(int blanks) {
    message_colours();
    pc_.locate(25, 1);
    pc_.print(kit::Text(blanks, ' '));
}

void FormEngine::run_form(int screen, bool fresh) {
    // The entry is copied only when another screen is drawn, so a change to the table for the
    // screen already up needs forget_screen first.
    if (screen != shown_screen_) {
        const ScreenEntry& entry = screens_[screen - 1];
        fields_ = entry.fields;
        exit_keys_ = entry.exit_keys;
        steps_ = entry.steps;
        pc_.out(pc::kModeControlPort, 0x01);
        const kit::Text& file = entry.screen_file;
        // The file name goes without its last four characters: "NHARN1.SCR" gives "~X:S=NHARN1/".
        kit::SCREENCMD(pc_, "~X:S=" + file.substr(0, file.size() < 4 ? 0 : file.size() - 4) + "/");
        pc_.set_border(screen_.scheme.border_colour);
    }
    // Defaults come first because load_fields fills the texts from the variables they set.
    if (fresh && steps_) steps_->set_defaults();
    if (steps_) steps_->load_fields(field_text_);
    pc_.out(pc::kModeControlPort, 0x29);
    normalise_fields();
    current_field_ = 1;
    shown_screen_ = screen;
    clear_message_line(78);
    if (field_count() == 0) return;
    pc_.cursor_shape(0, 13);
    edit_form();
}

void FormEngine::edit_form() {
    form_done_ = false;
    for (;;) {
        while (!form_done_) {
            edit_field();
            if (steps_) steps_->field_change_hook(*this);
        }
        final_check();
        if (form_done_) break;
    }
    current_field_ = last_field_;
    if (steps_) steps_->store_fields(field_text_);
}

void FormEngine::normalise_fields() {
    for (int n = 1; n <= field_count(); ++n) {
        current_field_ = n;
        const field_def& f = field(n);
        kit::Text& text = field_text_[n];
        if (f.type != 'N') {
            text.resize(f.len, ' ');
            if ((f.type == 'C' || f.type == 'D') && f.literal_count != 0) {
                // Stops at literal_count, so further non-picture characters of the mask leave the
                // text as it is.
                int placed = 0;
                for (int i = 0; i < f.len && placed < f.literal_count; ++i)
                    if (kPictureChars.find(f.mask[i]) == std::string_view::npos) {
                        text[i] = f.mask[i];
                        ++placed;
                    }
            }
        } else {
            const size_t point = f.mask.find('.');
            const int d = point == kit::Text::npos ? 0 : f.len - static_cast<int>(point + 1);
            const int w = point == kit::Text::npos ? f.len : f.len - d - 1;
            if (!text.empty() && text[0] == ' ') text.erase(0, 1);
            kit::Text shown;
            if (kit::numeric_value(text) == 0) {
                shown = kit::Text(w - 1, ' ') + "0." + kit::Text(d, '0');
            } else {
                const size_t p = text.find('.');
                kit::Text integer =
                    p == kit::Text::npos ? text.substr(0, f.len) : text.substr(0, p);
                kit::Text after = p == kit::Text::npos ? kit::Text() : text.substr(p + 1);
                // With mask "###.##", w is 3 and d is 2: "12.5" gives a blank and 12, the point,
                // then 5 with two zeros behind it.
                integer = kit::Text(w, ' ') + integer;
                shown = integer.substr(integer.size() - w) + "." + after + kit::Text(d, '0');
            }
            // Cuts the surplus zeros, 12.500 to 12.50, and in a mask without a point also the
            // point added above.
            shown.resize(f.len);
            text = shown;
        }
        paint_field();
    }
}

void FormEngine::paint_field() {
    const field_def& f = field(current_field_);
    pc_.color(f.fg, f.bg);
    pc_.locate(f.row, f.col);
    pc_.show_cursor(false);
    pc_.print(field_text_[current_field_]);
}

// Throws after printing, so no caller goes on with a picture character the editor cannot handle.
void FormEngine::picture_error(char mask_char) {
    kit::Text text = kit::Text("EDIT PICTURE TYPE ") + mask_char + " NOT FOUND";
    pc_.print(text);
    pc_.line_end();
    throw pc::ProgramExit{1, true, text};
}

}  // namespace forms
