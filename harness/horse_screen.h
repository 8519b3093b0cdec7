/*
 * Lays out the harness entry screen: a ten-row field table, the help lines tied to it by field
 * number, two yes/no questions and the class that moves a horse between the form's texts and a
 * HorseEntry. The form engine drives that class through the ScreenSteps overrides. Field numbers
 * count from 1 and link the parts, so a row added or moved in the table shifts the help ranges and
 * the numbers held by the time rules.
 */
#pragma once
// The harness entry screen (screens 1 and 4): its fields, help texts and screen steps.
#include <array>
#include <cstdint>
#include <string_view>

#include "forms/field_table.h"
#include "forms/form_engine.h"
#include "harness/horse_entry.h"
#include "harness/horse_times.h"
#include "kit/screen.h"
#include "kit/text.h"
#include "shell/field_help.h"

namespace harness {

constexpr int kMonoScreen = 1, kColourScreen = 4;

// The two times carry no range here: kHalfTime and kFinalTime hold their limits, under field
// numbers 4 and 5, the places of their rows counted from 1. The length of 6 in those rows takes in
// the two colons that literal_count counts, so only four digits are typed: 1023 stands for 1:02:3.
inline constexpr std::array<forms::field_item, 10> kHorseFields = {{
    // col, row, len, type, mask, min_value, max_value, fg, bg, literal_count
    {50, 2, 29, 'C', "UUUUUUUUUUUUUUUUUUUUUUUUUUUUU", "0", "0", 0, 7, 0},  // horse_name
    {31, 4, 2, 'N', "##", "1", "18", 0, 7, 0},                             // post_last
    {48, 4, 2, 'N', "##", "1", "18", 0, 7, 0},                             // post_this
    {24, 6, 6, 'C', "8:88:8", "0", "0", 0, 7, 2},                          // half_time
    {43, 6, 6, 'C', "8:88:8", "0", "0", 0, 7, 2},                          // final_time
    {60, 8, 2, 'N', "##", "0", "99", 0, 7, 0},                             // lengths_gained
    {63, 10, 1, 'N', "#", "0", "4", 0, 7, 0},                              // parked_out
    {55, 12, 1, 'Y', "U", "0", "0", 0, 7, 0},                              // driver_last
    {74, 12, 1, 'Y', "U", "0", "0", 0, 7, 0},                              // driver_this
    {62, 16, 1, 'C', "U", "0", "0", 0, 7, 0},                              // class_move
}};

// Help for the field the cursor enters, fields 1-10.
// clang-format off
inline constexpr shell::HelpLine kHorseHelp[] = {
    {1, 1, 19, "Type a space, followed by the horse's name."},
    {2, 2, 19, "Enter the horse's post position in LAST race"},
    {3, 3, 19, "Enter the horse's post position in THIS race"},
    {4, 4, 18, "For Half-mile time, enter leader's time at"},
    {4, 4, 19, "1/2-mile point in horse's last race       "},
    {4, 4, 20, "on a fast or sloppy track, i.e., 1:04:1   "},
    {5, 5, 19, "Enter horse's final time in last race   "},
    {5, 5, 20, "on a fast or sloppy track, i.e., 2:06:2 "},
    {6, 6, 19, "Enter the number of lengths the horse gained "},
    {6, 6, 20, "on the leader in the stretch of his LAST RACE"},
    {7, 7, 18, "Type the number of PARKED OUT signs that appear "},
    {7, 7, 19, "in the record for the horse's LAST RACE.        "},
    {7, 7, 20, "These are superscript Zeros next to his position"},
    {7, 7, 21, "at various points in the course of the race.    "},
    {8, 8, 19, "If driver LAST race has won more than 15% of"},
    {8, 8, 20, "his races, type a ", 'Y', " in this blank.        "},
    {9, 9, 19, "If driver THIS race has won more than 15% of"},
    {9, 9, 20, "his races, type a ", 'Y', " in this blank.        "},
    {10, 10, 18, "CLASS FACTORS"},
    {10, 10, 19, "If horse is moving UP in class, type ", 'U', "  "},
    {10, 10, 20, "If horse is moving DOWN in class, type ", 'D', " "},
    {10, 10, 21, "If horse is staying in SAME class, type ", 'S'},
};
// clang-format on

constexpr std::string_view kTierLastQuestion =
    "Was the horse in the second tier in this race? (Y/N)";
// The second tier has no row in kHorseFields, so its answers come from questions like this one and
// not from a field text.
constexpr std::string_view kTierThisQuestion =
    "Is the horse in the second tier in this race? (Y/N)";

// The field texts back into a horse, as the entry screen stores them.
void store_horse_fields(const forms::FieldViews& field_text, HorseEntry& horse_entry);

class HorseScreen : public forms::ScreenSteps {
  public:
    // Takes screens 1 and 4 of the form engine's screen table.
    HorseScreen(forms::FormEngine& forms, HorseEntry& horse_entry);

    void set_defaults() override;
    // Texts are indexed by field number from 1, so text[4] belongs to the fourth row of
    // kHorseFields, the half-mile time.
    void load_fields(forms::FieldTexts& text) override;
    void store_fields(const forms::FieldTexts& text) override;
    // The form knows both the field just left and the one entered, so a check on a typed value can
    // wait until the user moves on.
    void field_change_hook(forms::Form& form) override;

  private:
    // The answer goes out through tier, as nothing is returned. With the question passed in as
    // well, the last race and this one can share the code.
    void ask_tier(const kit::Screen& screen, int16_t& tier, std::string_view question);
    // The rule brings its own field number and messages, so one function can serve both times. By
    // time_fault, a half-mile time of 1:04:7 passes the range and the seconds and fails on its
    // fifths, as 7 is above 4.
    void check_time(forms::Form& form, const TimeRule& rule);

    // Held by reference: the horse must outlive this screen, and whoever owns it sees stored
    // values at once.
    HorseEntry& horse_entry_;
};

}  // namespace harness
