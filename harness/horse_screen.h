#pragma once
// The harness entry screen (screens 1 and 4): its fields, help texts and screen steps.
#include <array>
#include <cstdint>
#include <string_view>

#include "forms/field_table.h"
#include "forms/form_engine.h"
#include "harness/horse_entry.h"
#include "harness/horse_times.h"
#include "kit/text.h"

namespace shell {
class Program;
}

namespace harness {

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

// One line of help: the text, and where a letter stands in quotes, the letter in the
// program's quote character and what follows it.
struct HelpLine {
    std::string_view text;
    char quoted = 0;
    std::string_view after = {};
};
using FieldHelp = std::array<HelpLine, 4>;  // rows 18-21; an empty line leaves its row blank

kit::Text help_line(const HelpLine& line, char quote);

// Help for the field the cursor enters, fields 1-10.
extern const std::array<FieldHelp, 10> kHorseHelp;

constexpr std::string_view kTierLastQuestion =
    "Was the horse in the second tier in this race? (Y/N)";
constexpr std::string_view kTierThisQuestion =
    "Is the horse in the second tier in this race? (Y/N)";

class HorseScreen : public forms::ScreenSteps {
  public:
    explicit HorseScreen(HorseEntry& horse_entry) : horse_entry_(horse_entry) {}

    // The run the hook asks its questions through; set before the form runs.
    void bind(shell::Program& program) { program_ = &program; }

    void set_defaults() override;
    void load_fields(forms::FormEngine& forms) override;
    void store_fields(forms::FormEngine& forms) override;
    void field_change_hook(forms::FormEngine& forms) override;

    void show_horse_help(int field);

  private:
    void ask_tier(int16_t& tier, std::string_view question);
    void check_time(forms::FormEngine& forms, const TimeRule& rule);

    HorseEntry& horse_entry_;
    shell::Program* program_ = nullptr;
};

}  // namespace harness
