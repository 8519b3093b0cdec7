/*
 * Picks a colour depth from what the terminal reports, fills in parameterised control strings, and
 * supplies a ready-made set of strings that needs no terminfo lookup.
 */
#include "pc/vt/capabilities.h"

#include <charconv>

namespace pc {

ColourDepth colour_depth(int colours, bool rgb, std::string_view colorterm, bool no_color) {
    // This test comes first, so a 24-bit claim cannot override no_color or a count below 8. A
    // count of 256 gives Direct with "truecolor" and Sixteen without it.
    if (colours < 8 || no_color) return ColourDepth::None;
    if (rgb || colorterm == "truecolor" || colorterm == "24bit") return ColourDepth::Direct;
    return colours >= 16 ? ColourDepth::Sixteen : ColourDepth::Eight;
}

std::string expand(const Capabilities& caps, const std::string& format, int a, int b) {
    if (format.empty()) return {};
    // Formatted without the terminfo interpreter, which takes microseconds: a full frame
    // moves the cursor at every row.
    if (format == kAnsiMove) {
        char out[32] = "\x1b[";
        // The format's %i counts from 1, hence a + 1: row 4, column 9 gives ESC [5;10H. Thirteen
        // bytes hold any int, sign included.
        char* end = std::to_chars(out + 2, out + 15, a + 1).ptr;
        *end++ = ';';
        end = std::to_chars(end, end + 13, b + 1).ptr;
        *end++ = 'H';
        return std::string(out, end);
    }
    return caps.format ? caps.format(format, a, b) : std::string{};
}

Capabilities xterm_like(ColourDepth colours) {
    Capabilities c;
    c.name = "xterm-256color";
    c.colours = colours;
    c.sgr0 = "\x1b(B\x1b[m";
    c.bold = "\x1b[1m";
    c.underline = "\x1b[4m";
    c.blink = "\x1b[5m";
    c.reverse = "\x1b[7m";
    c.set_fg = "\x1b[3%p1%dm";
    c.set_bg = "\x1b[4%p1%dm";
    c.hide_cursor = "\x1b[?25l";
    c.show_cursor = "\x1b[?12l\x1b[?25h";
    c.block_cursor = "\x1b[2 q";
    c.default_cursor = "\x1b[0 q";
    c.enter_screen = "\x1b[?1049h\x1b[22;0;0t";
    c.leave_screen = "\x1b[?1049l\x1b[23;0;0t";
    c.erase_screen = "\x1b[H\x1b[2J";
    return c;
}

}  // namespace pc
