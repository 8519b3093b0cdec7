#pragma once
// The PC's 25 rows on a display of 24, for a terminal or console window that cannot grow: one
// row is left out, one that carries nothing the user needs at that moment. The programs draw
// their screens on rows 1-24, the frame's bottom edge on row 24, and keep row 25 for the
// bottom line's questions and messages; so the view is rows 1-24 while the bottom line is
// empty, and rows 1-23 with the bottom line below them while it holds something. Rows 1-23
// never move. Once in view, the bottom line stays until it is empty and something else on the
// screen has changed, so that a message blinking for a refused key keeps its place and the
// frame's edge does not flash on every key. Should the row to be left out carry something, the
// lowest empty row above it goes instead, and stays out while it is empty; where every row
// carries something, the top row goes.
#include <array>
#include <cstdint>

#include "pc/display.h"

namespace pc {

constexpr int kShortRows = kRows - 1;

// Whether row `row` (1-25) shows nothing a user needs: only blanks and line-drawing
// characters, and none of its blanks lit as a field, a window's inside or a reversed bar are
// (a light grey or bright background; reverse or underline on a monochrome screen).
bool carries_nothing(const Display& d, int row);

// The row left out of a view, and the display it was chosen for: what the choice for the next
// frame depends on.
struct RowView {
    int left_out = kRows;
    std::array<uint8_t, kPageBytes> cells{};
    bool chosen = false;  // no frame yet
};

// The view of `now` after `before`, the view of the frame shown before it.
RowView view_of(const Display& now, const RowView& before);

// The display's row on line `line` (1-24) of a view that leaves out `left_out`.
constexpr int row_on_line(int line, int left_out) {
    return line < left_out ? line : line + 1;
}

}  // namespace pc
