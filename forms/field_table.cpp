/*
 * Turns table items into field definitions and puts them, with a screen's steps, into the screen
 * table.
 */
#include "forms/field_table.h"

namespace forms {

field_def read_field(const field_item& item) {
    field_def f;
    f.col = item.col;
    f.row = item.row;
    f.len = item.len;
    f.type = item.type;
    f.mask = kit::Text(item.mask);
    // Item "26.00" becomes limit 26, the whole number that the field rules compare with.
    f.min_value = static_cast<int32_t>(kit::round_half_even(kit::numeric_value(item.min_value)));
    f.max_value = static_cast<int32_t>(kit::round_half_even(kit::numeric_value(item.max_value)));
    f.fg = item.fg;
    f.bg = item.bg;
    f.literal_count = item.literal_count;
    return f;
}

std::vector<field_def> read_field_table(std::span<const field_item> items) {
    std::vector<field_def> out;
    out.reserve(items.size());
    for (const auto& i : items) out.push_back(read_field(i));
    return out;
}

void install_screen(ScreenTable& table, int screen, std::span<const field_item> fields,
                    ScreenSteps& steps) {
    ScreenEntry& entry = table[screen - 1];
    entry.fields = read_field_table(fields);
    // Only the address is kept, so the steps must outlive the table's use of them.
    entry.steps = &steps;
}

}  // namespace forms
