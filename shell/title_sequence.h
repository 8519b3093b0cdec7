#pragma once
// The opening of both programs: the presents window, the title window with its tune, and the
// user-supported notice.
#include <array>
#include <cstdint>
#include <string_view>

#include "kit/screen.h"
#include "shell/edition.h"

namespace shell {

// The OPENWIN arguments of one title window; the attribute is MAKEATTR(fg, bg).
struct TitleWindow {
    int16_t top, left, height, width, fg, bg, frame, shadow, explode;
};

// Window r (1 presents, 2 title, 3 notice) is row r + scheme_offset: rows 1-3 monochrome,
// rows 4-6 colour.
inline constexpr std::array<TitleWindow, 6> title_table = {{
    {3, 6, 7, 40, 0, 7, 2, 1, 1},
    {12, 25, 9, 40, 0, 7, 2, 1, 1},
    {4, 4, 15, 76, 0, 7, 2, 1, 0},
    {3, 6, 7, 40, 7, 4, 2, 1, 1},
    {12, 25, 9, 40, 4, 7, 2, 1, 1},
    {4, 4, 15, 76, 0, 2, 2, 1, 0},
}};

// Line k goes on row k + 1 of the notice window.
inline constexpr std::array<std::string_view, 11> notice_lines = {
    "",
    "",
    "",
    "",
    "of the program with many additional features that will make",
    "your handicapping quicker, easier and more accurate.",
    "Registration fees should be sent to:",
    "Ardenvale Software",
    "1428 Larchmont Avenue",
    "Millbrook Falls, OH 45990",
    "Phone (555) 014-2290",
};

// The title window's credit lines, rows 5 and 7.
inline constexpr std::array<std::string_view, 2> credit_lines = {
    "Program by Walter J. Quillmore",
    "Ratings by Dana Ferrow",
};

inline constexpr std::string_view title_tune =
    "T200;L8;O2;G;O3;C;E;L4;G;L8;G;G;L8;E;E;E;C;E;C;L2;O2;G";

// Runs once between the colour question and the first menu. Reads no keys: what is typed
// meanwhile waits for the menu.
void title_sequence(kit::Screen& screen, const Edition& edition);

}  // namespace shell
