#pragma once
// What a terminal can do and the strings that make it do it, as plain data: read from the
// user's terminfo description by the terminal back end, or written by hand for a terminal
// whose strings are known (the page's terminal, the tests). The renderer and the key decoder
// take nothing else.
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

// The cursor motion of every ECMA-48 terminal, as terminfo writes it.
inline constexpr std::string_view kAnsiMove = "\x1b[%i%p1%d;%p2%dH";

struct Capabilities {
    std::string name;  // the TERM it was read for
    ColourDepth colours = ColourDepth::None;
    bool utf8 = true;      // the character set is UTF-8; otherwise plain ASCII is safe
    bool ansi_sgr = true;  // attributes and colours combine into one ESC [ ... m

    std::string move = std::string(kAnsiMove);  // cup: a format of row and column from 0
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

    // Expands a format of these strings with up to two numbers. None: only kAnsiMove is
    // known, which is all a terminal with ansi_sgr needs.
    std::string (*format)(const std::string& format, int a, int b) = nullptr;
};

// The colour depth a terminal offers: its colour count, whether it says it takes 24-bit colour
// (the RGB flag), and COLORTERM. no_color: the user wants none (NO_COLOR).
ColourDepth colour_depth(int colours, bool rgb, std::string_view colorterm, bool no_color = false);

// Expands one of the terminal's formats with up to two numbers.
std::string expand(const Capabilities& caps, const std::string& format, int a = 0, int b = 0);

// An xterm of today as the page and the tests know it, without reading terminfo: 16 colours
// or 24-bit, UTF-8, the alternate screen, the cursor's shape.
Capabilities xterm_like(ColourDepth colours);

}  // namespace pc
