#pragma once
// The dog-entry screen: its field table, help texts, the remark-total check and the steps
// that move a dog between the form and dog_entry.
#include <cstdint>
#include <string_view>

#include "forms/field_table.h"
#include "forms/form.h"
#include "forms/form_engine.h"
#include "hound/dog_entry.h"
#include "shell/field_help.h"

namespace hound {

// Screen entries 3 (monochrome) and 4 (colour) share this table.
constexpr int kDogScreenMono = 3, kDogScreenColour = 4;
constexpr int kFieldCount = 13;

// clang-format off
constexpr forms::field_item kDogFields[kFieldCount] = {
//   col row len type mask                             min      max    fg bg lit
    {50,  2, 29, 'C', "UUUUUUUUUUUUUUUUUUUUUUUUUUUUU", "0",     "0",     0, 7, 0},  // name
    {37,  4,  5, 'N', "##.##",                         "26.00", "59.99", 0, 7, 1},  // speed
    {52,  6,  1, 'N', "#",                             "1",     "7",     0, 7, 0},  // last class
    {23,  8,  1, 'N', "#",                             "1",     "7",     0, 7, 0},  // tonight
    {65,  8,  1, 'N', "#",                             "1",     "9",     0, 7, 0},  // box
    {69, 10,  1, 'N', "#",                             "0",     "6",     0, 7, 0},  // inside
    {69, 12,  1, 'N', "#",                             "0",     "6",     0, 7, 0},  // outside
    {31, 14,  1, 'N', "#",                             "1",     "9",     0, 7, 0},  // first turns
    {45, 14,  1, 'N', "#",                             "1",     "9",     0, 7, 0},
    {59, 14,  1, 'N', "#",                             "1",     "9",     0, 7, 0},
    {73, 14,  1, 'N', "#",                             "1",     "9",     0, 7, 0},
    {37, 16,  1, 'Y', "U",                             "0",     "0",     0, 7, 0},  // favourite
    {74, 16,  1, 'Y', "U",                             "0",     "0",     0, 7, 0},  // kennel
};
// clang-format on

constexpr int kInsideRemarksField = 6, kOutsideRemarksField = 7, kFirstTurnField = 8;
constexpr int kMaxRemarks = 6;

// clang-format off
inline constexpr shell::HelpLine kFieldHelp[] = {
    {1, 1, 19, "Enter dog's number, followed by a space and his name"},
    {2, 2, 19, "Type dog's speed in his last race at this"},
    {2, 2, 20, "distance. Use seconds and hundredths.    "},
    {3, 4, 18, "Class designations vary from state to state.      "},
    {3, 4, 19, "Assume AA is equal to highest class at your track."},
    {3, 4, 20, "ENTER  1> AA   3> B   5> D   7> M (maiden)        "},
    {3, 4, 21, "       2> A    4> C   6> E                        "},
    {5, 5, 19, "Enter the number of the box dog is using tonight."},
    {6, 6, 18, "Look at the significant remarks for the dog's last"},
    {6, 6, 19, "SIX races. Enter the number of times the words    "},
    {6, 6, 20, "INSIDE or RAIL appeared. Do not count remarks     "},
    {6, 6, 21, "saying bumped INSIDE or forced INSIDE.            "},
    {7, 7, 18, "Look at the significant remarks for the dog's last"},
    {7, 7, 19, "SIX races. Enter the number of times the words    "},
    {7, 7, 20, "OUTSIDE or WIDE appeared. Do not count remarks    "},
    {7, 7, 21, "saying bumped OUTSIDE or forced WIDE.             "},
    {8, 11, 19, "Enter the dog's position at the first turn in"},
    {8, 11, 20, "each of the dog's last FOUR races.           "},
    {12, 12, 18, "If dog was the favorite in his last race but "},
    {12, 12, 19, "did NOT win, type a ", 'Y', " in this box. You can "},
    {12, 12, 20, "usually tell if the dog was the favorite by  "},
    {12, 12, 21, "looking for an ", '*', " next to the dollar odds.  "},
    {13, 13, 19, "If the kennel is among the top 4 money       "},
    {13, 13, 20, "winners at the track, type ", 'Y', " here.        "},
};
// clang-format on

// The speed as stored from the typed text: its value plus 0.005, in single precision, so
// that the rating's whole seconds never slip below the typed ones.
float stored_speed(std::string_view typed);
// The same from the typed text's value.
float stored_speed(double typed_value);

// More than six remarks in all is impossible: beeps, says so and sends the user back to the
// inside-remarks field. True when the total was refused.
bool remark_total_refused(forms::Form& form);
// Runs the check on the move from the outside-remarks field to the next one.
void remark_total_check(forms::Form& form);

// The field texts back into a dog, as the dog-entry screen stores them.
void store_dog_fields(const forms::FieldViews& field_text, DogEntry& dog);

// More than six remarks in all is impossible.
inline bool too_many_remarks(double inside, double outside) {
    return kit::round_half_even(inside + outside) > kMaxRemarks;
}
constexpr std::string_view kTooManyRemarks = "You can't have more than 6 remarks.";

class DogScreen : public forms::ScreenSteps {
  public:
    // Takes screens 3 and 4 of the form engine's screen table.
    DogScreen(forms::FormEngine& forms, DogEntry& dog);

    void set_defaults() override;
    void load_fields(forms::FieldTexts& text) override;
    void store_fields(const forms::FieldTexts& text) override;
    void field_change_hook(forms::Form& form) override;

  private:
    DogEntry& dog_;
};

}  // namespace hound
