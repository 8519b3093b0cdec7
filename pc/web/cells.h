#pragma once
// The screen as the page paints it: for each of the 80 x 25 cells its glyph and the colour
// adapter's colours, as the monitor would show them.
#include <array>
#include <cstdint>

#include "pc/display.h"

namespace pc {

struct PaintedCell {
    char32_t glyph = ' ';    // Unicode
    uint8_t code = ' ';      // the code page 437 byte, which says how a line glyph joins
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

// The cells as the page's script reads them, three words per cell: the glyph with the byte in
// the top eight bits; the foreground's 0xRRGGBB with blink << 24 and underline << 25; the
// background's 0xRRGGBB.
inline constexpr int kPackedWords = 3;
std::array<uint32_t, kRows * kColumns * kPackedWords> packed_cells(const PaintedScreen& screen);
// A colour of the palette as 0xRRGGBB.
uint32_t rgb_of(uint8_t colour);

}  // namespace pc
