/*
 * Places text by arithmetic on its length: the screen helpers move the cursor and print, while
 * Printer keeps its own column count so that tab can pad with blanks. The MessageBar methods end
 * in SHOWMSG, which sets the colours, blanks the row and then centres the text over it.
 */
#include "kit/message_bar.h"

namespace kit {
namespace {

void centre(pc::Machine& pc, int16_t row, int width, const Text& text) {
    // A text of 20 bytes starts at column 30 in a width of 80, and at column 20 in CENTERHELP's
    // 60.
    pc.locate(row, (width - static_cast<int>(text.size())) / 2);
    pc.print(text);
}

}  // namespace

void CENTER80(pc::Machine& pc, int16_t row, const Text& text) {
    centre(pc, row, 80, text);
}

void CENTERHELP(pc::Machine& pc, int16_t row, const Text& text) {
    centre(pc, row, 60, text);
}

void SHOWMSG(pc::Machine& pc, int16_t row, int16_t fg, int16_t bg, const Text& text) {
    pc.color(fg, bg);
    pc.locate(row, 1);
    pc.print(Text(78, ' '));
    CENTER80(pc, row, text);
}

Text TRIM(const Text& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == Text::npos) return Text();
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

void Printer::print(const Text& text) {
    pc_.printer_write(text);
    // Counts one column per byte, so line ends go through line_end, which also resets the count.
    column_ += static_cast<int>(text.size());
}

void Printer::tab(int column) {
    if (column < 1) column = 1;
    // At column 10, tab(15) prints five blanks, and tab(5) prints none because that column has
    // passed.
    if (column > column_) print(Text(column - column_, ' '));
}

void Printer::line_end() {
    pc_.printer_write("\r\n");
    column_ = 1;
}

void Printer::form_feed() {
    pc_.printer_write("\f");
    column_ = 1;
}

void LCENTER(Printer& printer, const Text& text) {
    printer.tab((80 - static_cast<int>(text.size())) / 2);
    printer.print(text);
    printer.line_end();
}

void MessageBar::show(const Text& text) const {
    SHOWMSG(pc_, kMessageRow, scheme_.normal_fg, scheme_.normal_bg, text);
}

void MessageBar::show_reversed(const Text& text) const {
    SHOWMSG(pc_, kMessageRow, scheme_.normal_bg, scheme_.normal_fg, text);
}

void MessageBar::alert(Tone tone, const Text& text) const {
    pc_.tone(tone.hz, tone.ticks);
    show_reversed(text);
}

}  // namespace kit
