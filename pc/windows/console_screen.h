#pragma once
// The emulated screen as the Windows console's cells: code page 437 glyphs as Unicode, the
// attribute byte as the console's colours, the 80 x 25 screen centred in a larger window with
// the border's colour around it, and the request to enlarge a window too small for it. Pure
// data, no Windows headers: the back end writes the cells.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/display.h"

namespace pc {

// A CHAR_INFO: the glyph and the console's attribute bits.
struct ConsoleCell {
    char16_t glyph = u' ';
    uint16_t attributes = 0x07;
    bool operator==(const ConsoleCell&) const = default;
};

// The attribute bits beyond the sixteen colours of foreground and background.
namespace console_attribute {
constexpr uint16_t reverse_video = 0x4000, underscore = 0x8000;
}

struct ConsoleLook {
    // NO_COLOR: the monochrome adapter's look (grey on black, bright, reverse, underline).
    bool no_colour = false;
    std::string program;  // named in the request to enlarge the window
};

struct ConsoleCursor {
    bool visible = false;
    int row = 0, col = 0;  // in the window, from 0
    int size = 25;         // the percentage of the cell it fills, as SetConsoleCursorInfo has it
    bool operator==(const ConsoleCursor&) const = default;
};

// What the console's window of rows x cols shows for a display.
struct ConsolePicture {
    int rows = 0, cols = 0;
    std::vector<ConsoleCell> cells;  // row by row
    ConsoleCursor cursor;
    const ConsoleCell& at(int row, int col) const { return cells[row * cols + col]; }
};

ConsolePicture console_picture(const Display& d, int rows, int cols, const ConsoleLook& look);

// The smallest rectangle (rows and columns from 0, both ends included) holding every cell that
// differs between two pictures; nothing when none does. Pictures of different sizes differ
// everywhere.
struct CellSpan {
    int top, left, bottom, right;
    bool operator==(const CellSpan&) const = default;
};
std::optional<CellSpan> changed_cells(const ConsolePicture& before, const ConsolePicture& after);

// The frame left on the console's own screen at the end, as the PC left it: its rows without
// their blank margins, each a run of cells of one look; a blank black cell takes the
// console's own colours (plain), so the window stands on the user's screen as on the PC's.
struct ConsoleRun {
    bool plain = false;
    uint16_t attributes = 0x07;
    std::u16string text;
    bool operator==(const ConsoleRun&) const = default;
};
std::vector<std::vector<ConsoleRun>> kept_rows(const Display& d, const ConsoleLook& look);

}  // namespace pc
