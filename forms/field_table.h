#pragma once
// Field definitions and the screen table: what the form engine runs.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kit/text.h"

namespace forms {

class Form;

// One input field of a screen, the ten values in their fixed order.
struct field_def {
    int16_t col = 1;        // screen column of the first character, 1-80
    int16_t row = 1;        // screen row, 1-24
    int16_t len = 1;        // character positions, 1-78
    char type = 'C';        // 'C' text, 'N' number, 'Y' yes/no, 'M' male/female, 'D' date
    kit::Text mask;         // picture string, exactly len characters
    int32_t min_value = 0;  // 'N': smallest value; 'D': earliest date as YYMMDD
    int32_t max_value = 0;
    int16_t fg = 0, bg = 7;
    int16_t literal_count = 0;  // literal characters in the mask ('C' and 'D' fields)
};

// A field as written in a table: numbers as decimal text items, as the tables were kept.
struct field_item {
    int16_t col, row, len;
    char type;
    std::string_view mask;
    std::string_view min_value, max_value;  // e.g. "26.00"; rounded when read
    int16_t fg, bg, literal_count;
};

// Reads a table; min_value and max_value are rounded to the nearest whole number.
field_def read_field(const field_item& item);
std::vector<field_def> read_field_table(std::span<const field_item> items);

// The texts of a form's fields 1-14; [0] unused.
constexpr int kMaxFields = 14;
using FieldTexts = std::array<kit::Text, kMaxFields + 1>;
// The same as views, wherever the texts are held.
using FieldViews = std::array<std::string_view, kMaxFields + 1>;
inline FieldViews views_of(const FieldTexts& texts) {
    FieldViews views;
    for (size_t n = 0; n < texts.size(); ++n) views[n] = texts[n];
    return views;
}

// The four steps a screen supplies; any of them may be left empty.
class ScreenSteps {
  public:
    virtual ~ScreenSteps() = default;
    virtual void set_defaults() {}                   // defaults into the program's variables
    virtual void load_fields(FieldTexts&) {}         // variables into the field texts
    virtual void store_fields(const FieldTexts&) {}  // the field texts back into the variables
    virtual void field_change_hook(Form&) {}         // after every edit_field
};

struct ScreenEntry {
    kit::Text screen_file;          // "NHARN1.SCR"; empty for an entry a program does not use
    std::vector<field_def> fields;  // field 1 is fields[0]; at most 14
    kit::Text exit_keys = "\x1b";   // characters that finish the form
    ScreenSteps* steps = nullptr;
};

// Entries 1-8; entry n is table[n - 1].
using ScreenTable = std::array<ScreenEntry, 8>;

// Gives entry `screen` its fields and the steps that run them; the file stays as it was.
void install_screen(ScreenTable& table, int screen, std::span<const field_item> fields,
                    ScreenSteps& steps);

}  // namespace forms
