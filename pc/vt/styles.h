#pragma once
// The PC's attribute byte as the terminal's attributes and colours.
#include <array>
#include <cstdint>
#include <string>

#include "pc/vt/capabilities.h"

namespace pc {

// BIOS colour order to ANSI order: BIOS 1 is blue and 4 red, ANSI the other way round.
constexpr int ansi_colour(int bios) {
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsi[bios & 7] + (bios & 8);
}

struct Rgb {
    uint8_t r, g, b;
};
// The colour adapter's sixteen colours, in BIOS order (6 is brown, not dark yellow).
constexpr std::array<Rgb, 16> kCgaColours = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// How one attribute looks: colours in BIOS numbers (-1: the terminal's own), and attributes.
struct Look {
    int fg = -1, bg = -1;
    bool bold = false, underline = false, blink = false, reverse = false;
    bool invisible = false;  // the character is not shown (black on black on a monochrome)
    bool operator==(const Look&) const = default;
};

// blink_enabled: bit 7 blinks (the mode-control port's setting) rather than brightening the
// background. monochrome: the display is the monochrome adapter whatever the terminal is.
Look look_of(uint8_t attr, bool blink_enabled, bool monochrome, ColourDepth depth);

// The look of the border band around the screen.
Look border_look(uint8_t border, bool monochrome, ColourDepth depth);

// The bytes that set the look, starting from the terminal's plain attributes.
std::string sgr(const Look& look, const Capabilities& caps);

}  // namespace pc
