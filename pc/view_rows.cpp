#include "pc/view_rows.h"

#include <algorithm>

namespace pc {
namespace {

bool blank_glyph(uint8_t ch) {
    return ch == 0 || ch == ' ' || ch == 255;
}

// Code page 437's single and double lines, corners and crossings.
bool line_glyph(uint8_t ch) {
    return ch >= 179 && ch <= 218;
}

bool lit(uint8_t attr, bool blink_enabled, bool monochrome) {
    const int bg = (attr >> 4) & 7;
    if (monochrome) return (attr & 0x77) != 0 && (bg == 7 || (attr & 7) == 1);
    return bg == 7 || (!blink_enabled && (attr & 0x80));
}

// The rows above the bottom line are as they were.
bool same_above(const Display& now, const RowView& before) {
    constexpr int kAbove = (kRows - 1) * kColumns * 2;
    return std::equal(now.cells.begin(), now.cells.begin() + kAbove, before.cells.begin());
}

}  // namespace

bool carries_nothing(const Display& d, int row) {
    for (int c = 1; c <= kColumns; ++c) {
        const uint8_t ch = d.ch(row, c);
        if (line_glyph(ch)) continue;
        if (!blank_glyph(ch) || lit(d.attr(row, c), d.blink_enabled, d.monochrome)) return false;
    }
    return true;
}

RowView view_of(const Display& now, const RowView& before) {
    if (!now.enabled) {
        // Nothing shows while the signal is off: the view stays as it was.
        RowView same = before;
        same.chosen = true;
        return same;
    }
    RowView view;
    view.cells = now.cells;
    view.chosen = true;
    const int was = before.chosen ? before.left_out : kRows;
    const bool keep = was != kRows && carries_nothing(now, was);
    if (carries_nothing(now, kRows)) {
        // The bottom line empty with nothing else changed is its blink: it stays in view.
        view.left_out = keep && same_above(now, before) ? was : kRows;
        return view;
    }
    if (keep) {
        view.left_out = was;
        return view;
    }
    view.left_out = 1;
    for (int row = kRows - 1; row >= 1; --row)
        if (carries_nothing(now, row)) {
            view.left_out = row;
            break;
        }
    return view;
}

}  // namespace pc
