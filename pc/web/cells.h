#pragma once
// The screen as the page paints it: for each of the 80 x 25 cells its glyph and the colour
// adapter's colours, as the monitor would show them.
#include <array>
#include <cstdint>

#include "pc/display.h"

namespace pc {

struct PaintedCell {
    char32_t glyph = ' ';  // Unicode
    uint8_t code = ' ';    // the code page 437 byte, which says how a line glyph joins
    uint8_t fg = 7, bg = 0;  // the colours, 0-15 in the BIOS order (kCgaColours)
    bool blink = false;      // the character blinks (the background stays)
    bool underline = false;  // the monochrome adapter's underline
    bool operator==(const PaintedCell&) const = default;
};

struct PaintedScreen {
    std::array<PaintedCell, kRows * kColumns> cells{};
    uint8_t border = 0;  // the colour around the screen
};

PaintedScreen paint(const Display& d);

// The cells as the page's script reads them: two words per cell, the glyph with the byte in
// the top eight bits, then fg | bg << 4 | blink << 8 | underline << 9.
std::array<uint32_t, kRows * kColumns * 2> packed_cells(const PaintedScreen& screen);

}  // namespace pc
