/*
 * Resolves the emulated screen to a glyph and two palette colours per cell, then packs the cells
 * into words for the page. paint takes each attribute through look_of at direct depth, so colours
 * keep all sixteen numbers; monochrome looks carry none and are mapped to greys here. packed_cells
 * turns the numbers into RGB.
 */
#include "pc/web/cells.h"

#include "pc/cp437.h"
#include "pc/vt/styles.h"

namespace pc {
namespace {

// The monochrome adapter's colours, in the colour palette's greys.
constexpr uint8_t kBlack = 0, kNormal = 7, kBright = 15;

}  // namespace

PaintedScreen paint(const Display& d) {
    PaintedScreen out;
    if (!d.enabled) {
        for (PaintedCell& c : out.cells) c = PaintedCell{' ', ' ', kBlack, kBlack};
        return out;
    }
    out.border = d.monochrome ? kBlack : d.border & 15;
    for (int i = 0; i < kRows * kColumns; ++i) {
        const uint8_t code = d.cells[i * 2];
        const uint8_t attr = d.cells[i * 2 + 1];
        const Look look = look_of(attr, d.blink_enabled, d.monochrome, ColourDepth::Direct);
        PaintedCell& c = out.cells[i];
        c.code = code;
        c.glyph = code == 0 ? U' ' : cp437_to_unicode(code);
        c.blink = look.blink;
        c.underline = look.underline;
        if (look.fg >= 0) {
            c.fg = static_cast<uint8_t>(look.fg);
            c.bg = static_cast<uint8_t>(look.bg);
        } else if (look.invisible) {
            // Tested before the greys below: an invisible look has neither reverse nor bold, so it
            // would otherwise come out as normal grey on black.
            c.fg = c.bg = kBlack;
        } else if (look.reverse) {
            c.fg = kBlack;
            c.bg = look.bold ? kBright : kNormal;
        } else {
            c.fg = look.bold ? kBright : kNormal;
            c.bg = kBlack;
        }
    }
    return out;
}

uint32_t rgb_of(uint8_t colour) {
    const Rgb& c = kCgaColours[colour & 15];
    return static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b;
}

std::array<uint32_t, kRows * kColumns * kPackedWords> packed_cells(const PaintedScreen& screen) {
    std::array<uint32_t, kRows * kColumns * kPackedWords> out{};
    for (size_t i = 0; i < screen.cells.size(); ++i) {
        const PaintedCell& c = screen.cells[i];
        uint32_t* words = &out[i * kPackedWords];
        // A Unicode code point needs at most 21 bits, which leaves the top byte free: 'A' packs as
        // 0x41000041.
        words[0] = static_cast<uint32_t>(c.glyph) | static_cast<uint32_t>(c.code) << 24;
        // RGB fills the low 24 bits, so a blinking colour 7 without underline is 0x01AAAAAA.
        words[1] = rgb_of(c.fg) | static_cast<uint32_t>(c.blink) << 24 |
                   static_cast<uint32_t>(c.underline) << 25;
        words[2] = rgb_of(c.bg);
    }
    return out;
}

}  // namespace pc
