// The emulated screen as the Windows console's cells: the tables of the Windows back end,
// which are plain data and so tested on every system.
#include "pc/windows/console_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pc::ConsoleCell;
using pc::Display;

// Starts from a default Display and fills the page with one character and attribute. The page
// holds them as alternating bytes, hence the step of two; the tests change single fields or cells
// afterwards.
Display screen_of(uint8_t ch, uint8_t attr) {
    Display d;
    for (int i = 0; i < pc::kPageBytes; i += 2) {
        d.cells[i] = ch;
        d.cells[i + 1] = attr;
    }
    return d;
}

// Takes PC rows and columns, which count from 1, while the pictures count from 0. With 80 columns,
// row 3, column 10 is cell 2 * 80 + 9 = 169: its character goes to byte 338 and its attribute to
// 339.
void put(Display& d, int row, int col, uint8_t ch, uint8_t attr) {
    d.cells[((row - 1) * pc::kColumns + col - 1) * 2] = ch;
    d.cells[((row - 1) * pc::kColumns + col - 1) * 2 + 1] = attr;
}

TEST(ConsoleScreen, GlyphsAndColoursOfEachKindOfCell) {
    struct Case {
        const char* what;
        uint8_t ch, attr;
        bool blink_enabled, monochrome, no_colour;
        ConsoleCell cell;
    } const cases[] = {
        {"white on blue", 'A', 0x1F, true, false, false, {u'A', 0x1F}},
        {"a box corner", 201, 0x1F, true, false, false, {u'╔', 0x1F}},
        {"code 0, a blank", 0, 0x07, true, false, false, {u' ', 0x07}},
        // The console cannot blink: the blink is left out, the colours kept.
        {"blinking", 'B', 0x9E, true, false, false, {u'B', 0x1E}},
        // With blinking turned off, bit 7 is the bright background, as on the PC.
        {"bright background", 'B', 0x9E, false, false, false, {u'B', 0x9E}},
        // The monochrome adapter, and NO_COLOR, which takes its look.
        {"mono: plain", 'C', 0x07, true, true, false, {u'C', 0x07}},
        {"mono: bright", 'C', 0x0F, true, true, false, {u'C', 0x0F}},
        {"mono: reverse", 'C', 0x70, true, true, false, {u'C', 0x70}},
        {"mono: underlined",
         'C',
         0x01,
         true,
         true,
         false,
         {u'C', 0x07 | pc::console_attribute::underscore}},
        {"mono: black on black shows nothing", 'C', 0x00, true, true, false, {u' ', 0x00}},
        {"NO_COLOR: white on blue", 'D', 0x1F, true, false, true, {u'D', 0x0F}},
    };
    for (const Case& c : cases) {
        Display d = screen_of(c.ch, c.attr);
        d.blink_enabled = c.blink_enabled;
        d.monochrome = c.monochrome;
        const auto p = pc::console_picture(d, 25, 80, {c.no_colour, "harncap"});
        EXPECT_EQ(p.at(12, 40), c.cell) << c.what;
    }
    // A display switched off gives black blanks, though its cells still hold an E in 0x1F.
    Display off = screen_of('E', 0x1F);
    off.enabled = false;
    EXPECT_EQ(pc::console_picture(off, 25, 80, {}).at(0, 0), (ConsoleCell{u' ', 0x00}));
}

TEST(ConsoleScreen, ALargerWindowCentresTheScreenInTheBorderColour) {
    Display d = screen_of('x', 0x1F);
    d.border = 4;
    put(d, 1, 1, 'T', 0x1F);
    d.cursor_row = 3;
    d.cursor_col = 5;
    d.cursor_start = 0;
    d.cursor_end = 7;
    // The margins are halved: (31 - 25) / 2 = 3 rows above and (100 - 80) / 2 = 10 columns to the
    // left, so the screen's first cell lands at 3, 10.
    const auto p = pc::console_picture(d, 31, 100, {});
    EXPECT_EQ(p.at(3, 10), (ConsoleCell{u'T', 0x1F}));
    // Border colour 4 goes into the background half of the attribute, with 7 as the foreground:
    // 0x47.
    EXPECT_EQ(p.at(2, 10), (ConsoleCell{u' ', 0x47}));  // red border
    EXPECT_EQ(p.at(3, 9), (ConsoleCell{u' ', 0x47}));
    EXPECT_TRUE(p.cursor.visible);
    // The cursor moves with the margins and loses one for counting from 0.
    EXPECT_EQ(p.cursor.row, 3 + 2);
    EXPECT_EQ(p.cursor.col, 10 + 4);
    EXPECT_EQ(p.cursor.size, 100);  // the forms' block cursor
}

// Narrows each glyph to a char, which suits ASCII text only, and strips the blanks at both ends,
// so a caller compares wording and not placement.
std::string row_text(const pc::ConsolePicture& p, int row) {
    std::string out;
    for (int c = 0; c < p.cols; ++c) out += static_cast<char>(p.at(row, c).glyph);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(0, 1);
    return out;
}

TEST(ConsoleScreen, AWindowTooSmallAsksToBeEnlarged) {
    const auto p = pc::console_picture(screen_of('x', 0x1F), 24, 80, {false, "houndcap"});
    std::string text;
    for (int r = 0; r < p.rows; ++r)
        if (!row_text(p, r).empty()) text += row_text(p, r) + "\n";
    EXPECT_EQ(text,
              "houndcap needs a console window of at least 80 x 25;\n"
              "this one is 80 x 24. Please enlarge it.\n");
    EXPECT_FALSE(p.cursor.visible);
}

TEST(ConsoleScreen, OnlyTheCellsThatChangedAreWritten) {
    Display d = screen_of(' ', 0x07);
    const auto before = pc::console_picture(d, 25, 80, {});
    EXPECT_EQ(pc::changed_cells(before, before), std::nullopt);
    put(d, 3, 10, 'a', 0x07);
    put(d, 5, 4, 'b', 0x07);
    const auto after = pc::console_picture(d, 25, 80, {});
    // The changed cells are 2, 9 and 4, 3 counted from 0; the span is the one rectangle around
    // both, given as top, left, bottom, right.
    EXPECT_EQ(pc::changed_cells(before, after), (pc::CellSpan{2, 3, 4, 9}));
    // A new size is a whole new picture.
    EXPECT_EQ(pc::changed_cells(pc::ConsolePicture{}, after), (pc::CellSpan{0, 0, 24, 79}));
}

TEST(ConsoleScreen, TheKeptFrameLeavesOutItsBlankMarginsAndTakesTheConsolesOwnColours) {
    Display d = screen_of(' ', 0x07);
    put(d, 10, 5, 'H', 0x1F);
    put(d, 10, 6, 'i', 0x1F);
    put(d, 10, 8, '!', 0x4E);
    put(d, 12, 3, 'x', 0x07);
    const auto rows = pc::kept_rows(d, {});
    // Rows 10 to 12 remain. Row 11 lies between written rows, so it is kept as an empty list of
    // runs.
    ASSERT_EQ(rows.size(), 3u);
    // Columns 1 to 4 and column 7 are blank; what follows the last glyph is dropped. The blank
    // runs carry true, while the x in the third row has false with the same 0x07, so the flag does
    // not follow from the attribute.
    const std::vector<pc::ConsoleRun> first = {
        {true, 0x07, u"    "}, {false, 0x1F, u"Hi"}, {true, 0x07, u" "}, {false, 0x4E, u"!"}};
    EXPECT_EQ(rows[0], first);
    EXPECT_TRUE(rows[1].empty());
    const std::vector<pc::ConsoleRun> third = {{true, 0x07, u"  "}, {false, 0x07, u"x"}};
    EXPECT_EQ(rows[2], third);
}

}  // namespace
