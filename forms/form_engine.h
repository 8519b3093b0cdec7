#pragma once
// The form engine: draws a screen through the screen driver, paints its fields, runs the field
// editor and the field checks, and hands the texts back to the screen's own steps.
#include <array>
#include <cstdint>
#include <optional>

#include "forms/field_table.h"
#include "forms/form.h"
#include "kit/screen.h"
#include "kit/text.h"

namespace testing_support {
struct Probe;
}

namespace forms {

// What differs between the programs in the engine: the colours it clears row 25 in.
struct EngineStyle {
    // false: light grey on black (harncap); true: normal_fg on normal_bg (houndcap).
    bool clear_in_normal_colours = false;
};

// What the field editor does after a key: go on in the field, start the field's editing
// afresh (a move was refused with a message), leave the field, or finish the form.
enum class Next { stay, restart, leave, finish };

class FormEngine final : public Form {
  public:
    FormEngine(kit::Screen& screen, EngineStyle style);

    ScreenTable& screens() { return screens_; }
    const ScreenTable& screens() const { return screens_; }

    // Runs entry `screen` (1-8) until the user finishes the form and every field passes the
    // final check; store_fields has run by then. `fresh` runs set_defaults first.
    void run_form(int screen, bool fresh);
    // The editing part of run_form on its own: edits from the current field on until the
    // user finishes and every field passes the final check, then store_fields. For a screen
    // whose own record check sends the user back to a field after run_form has returned.
    void edit_form();
    // The next run_form draws its screen again, whichever it is (the screen below has been
    // cleared meanwhile).
    void forget_screen() { shown_screen_ = 0; }
    // The next run_form that is not fresh starts from these texts, at the first field (an
    // animal of the race card brought back to be corrected).
    void load_texts(const FieldTexts& texts) {
        field_text_ = texts;
        current_field_ = last_field_ = 1;
    }

    // --- the form's state, program-wide and kept between runs ---------------------------
    int shown_screen() const { return shown_screen_; }  // entry last drawn; 0: none
    int current_field() const override { return current_field_; }
    int last_field() const override { return last_field_; }
    const FieldTexts& texts() const override { return field_text_; }
    kit::Screen& screen() const override { return screen_; }
    int field_count() const { return static_cast<int>(fields_.size()); }
    const field_def& field(int n) const { return fields_[n - 1]; }

    // --- what a screen's steps may tell it -----------------------------------------------
    void go_to_field(int field) override { current_field_ = field; }
    void refuse_field(int field, kit::Tone tone, const kit::Text& message) override;

  private:
    friend struct testing_support::Probe;

    void normalise_fields();
    void paint_field();  // current_field
    void edit_field();   // current_field
    bool check_field();  // current_field; false when it failed (message shown)
    void show_field_error(const kit::Text& error_text);
    void final_check();
    // Fatal field-table error: "EDIT PICTURE TYPE x NOT FOUND", then the program ends.
    [[noreturn]] void picture_error(char mask_char);

    // The editor's inner steps, all on current_field.
    bool is_literal(int pos) const;  // pos counts from 1
    // The last position Ins or Del at pos moves: the field's end, or in a field with literals
    // the end of the run of picture positions under pos.
    int shift_end(int pos) const;
    char mask_at(int pos) const { return field(current_field_).mask[pos - 1]; }
    char& text_at(int pos) { return field_text_[current_field_][pos - 1]; }
    void place_cursor();
    Next special_key(uint8_t key);
    Next ordinary_key(uint8_t ch);
    std::optional<uint8_t> check_key(uint8_t ch);  // nothing: refused, the message is up
    void store_key(uint8_t ch);
    Next advance_cursor();
    Next move_left();
    void first_position();
    void last_position();
    Next delete_char();
    Next insert_char();
    Next next_field();
    Next previous_field();
    void clear_message_line(int blanks);
    void message_colours();

    kit::Screen& screen_;
    pc::Machine& pc_;
    EngineStyle style_;
    ScreenTable screens_{};
    std::vector<field_def> fields_;  // of the entry last drawn
    kit::Text exit_keys_;
    ScreenSteps* steps_ = nullptr;

    int shown_screen_ = 0;
    int current_field_ = 1;
    int last_field_ = 1;
    bool form_done_ = false;
    bool message_shown_ = false;
    FieldTexts field_text_{};

    // Editor state, set up afresh each time edit_field starts; more may be added.
    int cursor_pos_ = 1, cursor_col_ = 1, point_pos_ = 1;
    bool first_key_ = true, free_cursor_ = false;
    // Digits just filled the whole part and the cursor went on over the point by itself: a "."
    // typed now is the one the user meant to type there, and it leaves the cursor where it is.
    bool point_passed_ = false;
};

}  // namespace forms
