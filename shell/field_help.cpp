/*
 * Picks the help lines whose field range takes in the current field and centres each on its own
 * row.
 */
#include "shell/field_help.h"

#include "kit/message_bar.h"
#include "shell/context.h"

namespace shell {

kit::Text help_text(const HelpLine& line, char quote) {
    kit::Text text(line.text);
    // Without a quoted letter, `after` is ignored.
    if (line.quoted) {
        text += quote;
        text += line.quoted;
        text += quote;
        text += line.after;
    }
    return text;
}

void show_field_help(const kit::Screen& screen, std::span<const HelpLine> help, int field) {
    clear_help_area(screen);
    // Ranges include both ends and may overlap; a field that no line covers leaves the area blank.
    for (const HelpLine& line : help)
        if (field >= line.first_field && field <= line.last_field)
            kit::CENTERHELP(screen.pc, line.row, help_text(line, kQuote));
}

}  // namespace shell
