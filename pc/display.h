#pragma once
// What the monitor shows at one moment: the visible text page and the adapter's settings.
#include <array>
#include <cstdint>

namespace pc {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kPageBytes = kRows * kColumns * 2;

struct Display {
    std::array<uint8_t, kPageBytes> cells{};  // character at even, attribute at odd offsets
    uint8_t border = 0;                       // overscan colour 0-15
    bool enabled = true;                      // video signal on (mode-control port)
    bool blink_enabled = true;                // attribute bit 7 blinks rather than brightens bg
    bool monochrome = false;                  // mode 7
    int cursor_row = 1, cursor_col = 1;       // 1-based
    bool cursor_visible = true;
    uint8_t cursor_start = 6, cursor_end = 7;  // scan lines of the cursor shape
    long retraces = 0;  // horizontal retraces waited for since the previous frame

    uint8_t ch(int row, int col) const { return cells[((row - 1) * kColumns + col - 1) * 2]; }
    uint8_t attr(int row, int col) const { return cells[((row - 1) * kColumns + col - 1) * 2 + 1]; }
};

}  // namespace pc
