#pragma once
// Help texts of an entry screen: the lines shown in the help area for the field the cursor
// enters, as a table beside each deliverable.
#include <cstdint>
#include <span>
#include <string_view>

#include "kit/screen.h"
#include "kit/text.h"

namespace shell {

// One line of help for fields first_field to last_field, centred on its row. Where a letter
// stands in quotes, the text runs up to it and goes on with `after`; the quote is the
// program's own quote character.
struct HelpLine {
    int16_t first_field, last_field, row;
    std::string_view text;  // trailing blanks take part in the centring
    char quoted = 0;
    std::string_view after = {};
};

kit::Text help_text(const HelpLine& line, char quote);

// Clears the help area and shows the lines of `field`.
void show_field_help(const kit::Screen& screen, std::span<const HelpLine> help, int field);

}  // namespace shell
