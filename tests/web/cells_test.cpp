// The cells the page paints: the glyph of each byte and the colours the monitor showed.
#include "pc/web/cells.h"

#include <gtest/gtest.h>

namespace {

// Cells lie in pairs, the character and then its attribute, so the fill steps by two and the cell
// a test sets is the first that paint() returns. The others are blanks in 0x07.
pc::Display with_cell(uint8_t ch, uint8_t attr) {
    pc::Display d;
    for (size_t i = 0; i < d.cells.size(); i += 2) d.cells[i] = ' ', d.cells[i + 1] = 0x07;
    d.cells[0] = ch;
    d.cells[1] = attr;
    return d;
}

// The low four bits are the foreground and the high four the background: 0x4E is 14 on 4. In 0x9F
// the high four are 9: with blinking on, bit 7 is taken out and leaves 1.
TEST(WebCells, ColoursAreTheColourAdaptersAndTheBlinkBitAsTheModeSays) {
    struct Case {
        uint8_t attr;
        bool blink_enabled;
        uint8_t fg, bg;
        bool blink;
    } cases[] = {
        {0x1F, true, 15, 1, false},   // white on blue
        {0x4E, true, 14, 4, false},   // yellow on red
        {0x9F, true, 15, 1, true},    // bit 7 blinks
        {0x9F, false, 15, 9, false},  // or brightens the background
        {0x06, true, 6, 0, false},    // brown stays brown
    };
    for (const Case& c : cases) {
        pc::Display d = with_cell('A', c.attr);
        d.blink_enabled = c.blink_enabled;
        const pc::PaintedCell cell = pc::paint(d).cells[0];
        // As an int, since a uint8_t would print as a character.
        EXPECT_EQ(cell.fg, c.fg) << int(c.attr);
        EXPECT_EQ(cell.bg, c.bg) << int(c.attr);
        EXPECT_EQ(cell.blink, c.blink) << int(c.attr);
    }
}

// A colour attribute loses its hue here: 0x1F is 15 on 0, not on blue, and 0x01 is an underlined
// 7.
TEST(WebCells, TheMonochromeAdapterShowsGreysReverseAndUnderline) {
    struct Case {
        uint8_t attr;
        uint8_t fg, bg;
        bool underline;
    } cases[] = {
        {0x07, 7, 0, false}, {0x0F, 15, 0, false}, {0x70, 0, 7, false},
        {0x01, 7, 0, true},  {0x00, 0, 0, false},  {0x1F, 15, 0, false},
    };
    for (const Case& c : cases) {
        pc::Display d = with_cell('A', c.attr);
        d.monochrome = true;
        // Not 0, so that the 0 expected below shows the colour being dropped.
        d.border = 3;
        const pc::PaintedScreen s = pc::paint(d);
        EXPECT_EQ(s.cells[0].fg, c.fg) << int(c.attr);
        EXPECT_EQ(s.cells[0].bg, c.bg) << int(c.attr);
        EXPECT_EQ(s.cells[0].underline, c.underline) << int(c.attr);
        EXPECT_EQ(s.border, 0);
    }
}

TEST(WebCells, GlyphsAreCodePage437sAndTheByteSaysHowLinesJoin) {
    pc::Display d = with_cell(0xC9, 0x1F);  // ╔
    d.cells[2] = 0x01;                      // ☺
    d.cells[4] = 0x00;                      // shown as a blank
    d.border = 9;
    const pc::PaintedScreen s = pc::paint(d);
    EXPECT_EQ(s.cells[0].glyph, U'╔');
    EXPECT_EQ(s.cells[0].code, 0xC9);
    EXPECT_EQ(s.cells[1].glyph, U'☺');
    EXPECT_EQ(s.cells[2].glyph, U' ');
    EXPECT_EQ(s.border, 9);
    const auto words = pc::packed_cells(s);
    // The shift binds before the OR: the byte 0xC9 is in the top eight bits, above the glyph's
    // code point 0x2554.
    EXPECT_EQ(words[0], 0x2554u | 0xC9u << 24);
    // The next two words are the same cell's colours as RGB: foreground 15 white, background 1
    // blue.
    EXPECT_EQ(words[1], 0xFFFFFFu);
    EXPECT_EQ(words[2], 0x0000AAu);
}

TEST(WebCells, ADisplayTurnedOffIsBlack) {
    pc::Display d = with_cell('A', 0x1F);
    d.enabled = false;
    // The range's reference to a member keeps the whole temporary screen alive through the loop.
    for (const pc::PaintedCell& c : pc::paint(d).cells) {
        EXPECT_EQ(c.glyph, U' ');
        EXPECT_EQ(c.bg, 0);
    }
}

}  // namespace
