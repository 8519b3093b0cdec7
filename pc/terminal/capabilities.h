#pragma once
// What a terminal can do and the strings that make it do it, read once from its terminfo
// description and the environment, so that the renderer and the key decoder need neither.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/keys.h"

namespace pc {

enum class ColourDepth {
    None,     // no colour: the monochrome adapter's look
    Eight,    // bold stands for the bright foregrounds
    Sixteen,  // bright foregrounds of their own
    Direct,   // 24-bit: the CGA's exact colours
};

struct Capabilities {
    std::string name;  // the TERM it was read for
    ColourDepth colours = ColourDepth::None;
    bool utf8 = true;      // the character set is UTF-8; otherwise plain ASCII is safe
    bool ansi_sgr = true;  // attributes and colours combine into one ESC [ ... m

    std::string move;  // cup, a terminfo format of row and column from 0
    std::string sgr0 = "\x1b[m";
    std::string bold, underline, blink, reverse;  // empty: the terminal has no such thing
    std::string set_fg, set_bg;                   // setaf / setab formats, ANSI colour order

    std::string hide_cursor, show_cursor;
    std::string block_cursor, default_cursor;  // cursor shape; empty when not known
    std::string enter_screen, leave_screen;    // alternate screen; empty on a console
    std::string erase_screen;
    bool last_cell_scrolls = false;  // writing the bottom-right cell scrolls the screen

    // The terminal's own key strings, for the key decoder.
    std::vector<std::pair<std::string, Key>> keys;
};

// The colour depth a terminal offers: its terminfo colour count, whether it says it takes
// 24-bit colour (the RGB flag), and COLORTERM. no_color: the user wants none (NO_COLOR).
ColourDepth colour_depth(int colours, bool rgb, std::string_view colorterm, bool no_color = false);

// Reads the description of `term`; fd is the terminal (or -1). With no_color the terminal
// keeps its own colours, as one without colour would. Throws TerminalError when the type is
// unknown or cannot place the cursor.
Capabilities load_capabilities(const std::string& term, int fd, std::string_view colorterm,
                               bool utf8, bool no_color = false);

// Expands a terminfo format with up to two numbers.
std::string expand(const std::string& format, int a = 0, int b = 0);

}  // namespace pc
