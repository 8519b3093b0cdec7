/*
 * Turns a display into console cells held in memory, keeping no state between calls. While a
 * program runs, console_picture lays the screen out for a window's size, or hands over to notice
 * when it does not fit, and changed_cells compares the result with the picture already shown so
 * that only the differing rectangle need be written. When the console is given back, kept_rows
 * makes runs of text instead. Both paths get glyphs and colours from cell_of, so the frame left
 * behind looks like the live one.
 */
#include "pc/windows/console_screen.h"

#include <algorithm>

#include "pc/cp437.h"
#include "pc/word_wrap.h"

namespace pc {
namespace {

namespace attr = console_attribute;

bool blank_char(uint8_t ch) {
    return ch == 0 || ch == ' ' || ch == 255;
}

// The monochrome adapter's look of an attribute, as the terminal shows it too: black on
// black shows nothing, a light grey background is reverse video, foreground 1 is underlined,
// and the intensity bit is bright. Nothing: invisible.
std::optional<uint16_t> monochrome(uint8_t a) {
    // The mask leaves out intensity and bit 7, so 0x08 and 0x80 are invisible too.
    if ((a & 0x77) == 0) return std::nullopt;
    const uint16_t bright = a & 0x08;
    // Tested before the underline, so 0x71 comes out as plain reverse video, 0x70.
    if ((a & 0x70) == 0x70) return static_cast<uint16_t>(0x70 | bright);
    if ((a & 0x07) == 0x01) return static_cast<uint16_t>(0x07 | bright | attr::underscore);
    return static_cast<uint16_t>(0x07 | bright);
}

// The console's colours are the PC's: blue, green, red and intensity in that order, the
// background above the foreground. Bit 7 brightens the background where the program has
// turned blinking off; where blinking is on it is left out, as the console cannot blink.
ConsoleCell cell_of(const Display& d, uint8_t ch, uint8_t a, const ConsoleLook& look) {
    // Attribute 0x00 is also what kept_rows takes as blank whatever the glyph.
    if (!d.enabled) return {u' ', 0x00};
    const char16_t glyph = static_cast<char16_t>(cp437_to_unicode(ch));
    if (d.monochrome || look.no_colour) {
        const auto m = monochrome(a);
        return m ? ConsoleCell{glyph, *m} : ConsoleCell{u' ', 0x00};
    }
    // With blinking on, 0x9E becomes 0x1E; with it off, 0x9E stays and has a bright background.
    const uint16_t colours = d.blink_enabled ? a & 0x7F : a;
    return {glyph, colours};
}

uint16_t border_attributes(const Display& d, const ConsoleLook& look) {
    if (!d.enabled || d.monochrome || look.no_colour) return 0x07;
    return static_cast<uint16_t>((d.border & 15) << 4 | 0x07);
}

ConsolePicture notice(int rows, int cols, const ConsoleLook& look) {
    ConsolePicture p{rows, cols, std::vector<ConsoleCell>(static_cast<size_t>(rows * cols)), {}};
    // The loop below drops lines past the bottom but does not clip sideways, so each line must be
    // at most cols long.
    const std::vector<std::string> lines =
        enlarge_request(look.program, "a console window", kRows, rows, cols);
    const int first = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
    for (int i = 0; i < static_cast<int>(lines.size()) && first + i < rows; ++i) {
        const int left = std::max(0, (cols - static_cast<int>(lines[i].size())) / 2);
        for (size_t k = 0; k < lines[i].size(); ++k)
            p.cells[(first + i) * cols + left + k].glyph = static_cast<char16_t>(lines[i][k]);
    }
    return p;
}

}  // namespace

ConsolePicture console_picture(const Display& d, int rows, int cols, const ConsoleLook& look) {
    // Negative sizes become 0 here, as notice converts rows * cols to an unsigned cell count.
    if (rows < kRows || cols < kColumns) return notice(std::max(rows, 0), std::max(cols, 0), look);
    ConsolePicture p{rows,
                     cols,
                     std::vector<ConsoleCell>(static_cast<size_t>(rows * cols),
                                              ConsoleCell{u' ', border_attributes(d, look)}),
                     {}};
    // In a window of 30 rows by 100 columns, top is 2 and left is 10; the odd spare row falls
    // below. The display counts from 1, so its cell (1, 1) lands at index 2 * 100 + 10 = 210.
    const int top = (rows - kRows) / 2, left = (cols - kColumns) / 2;
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c)
            p.cells[(top + r - 1) * cols + left + c - 1] =
                cell_of(d, d.ch(r, c), d.attr(r, c), look);
    if (d.enabled && d.cursor_visible) {
        p.cursor.visible = true;
        p.cursor.row = top + std::clamp(d.cursor_row, 1, kRows) - 1;
        p.cursor.col = left + std::clamp(d.cursor_col, 1, kColumns) - 1;
        // The cursor's scan lines of the cell's eight.
        if (d.cursor_end >= d.cursor_start)
            p.cursor.size = std::clamp((d.cursor_end - d.cursor_start + 1) * 100 / 8, 1, 100);
    }
    return p;
}

std::optional<CellSpan> changed_cells(const ConsolePicture& before, const ConsolePicture& after) {
    if (before.rows != after.rows || before.cols != after.cols ||
        before.cells.size() != after.cells.size()) {
        // An empty picture has no last row or column for the inclusive span to name.
        if (after.rows == 0 || after.cols == 0) return std::nullopt;
        return CellSpan{0, 0, after.rows - 1, after.cols - 1};
    }
    std::optional<CellSpan> span;
    for (int r = 0; r < after.rows; ++r)
        for (int c = 0; c < after.cols; ++c) {
            if (before.at(r, c) == after.at(r, c)) continue;
            if (!span) {
                span = CellSpan{r, c, r, c};
            } else {
                // Rows are scanned downwards, so top is settled by the first difference and bottom
                // by the latest; only the columns need comparing. Differences at (2, 10) and (4,
                // 3) give rows 2 to 4, columns 3 to 10.
                span->left = std::min(span->left, c);
                span->right = std::max(span->right, c);
                span->bottom = r;
            }
        }
    return span;
}

std::vector<std::vector<ConsoleRun>> kept_rows(const Display& d, const ConsoleLook& look) {
    std::vector<std::vector<ConsoleRun>> rows;
    if (!d.enabled) return rows;
    auto blank = [&](int r, int c) {
        const ConsoleCell cell = cell_of(d, d.ch(r, c), d.attr(r, c), look);
        // A space with a coloured background or an underline still shows, so it must not be
        // trimmed.
        const bool dark = (cell.attributes & 0x70) == 0 &&
                          !(cell.attributes & (attr::reverse_video | attr::underscore));
        return cell.attributes == 0x00 || (blank_char(d.ch(r, c)) && dark);
    };
    auto blank_row = [&](int r) {
        for (int c = 1; c <= kColumns; ++c)
            if (!blank(r, c)) return false;
        return true;
    };
    // On a wholly blank screen first ends at kRows + 1, the second loop stops at once and no rows
    // are returned.
    int first = 1, last = kRows;
    while (first <= kRows && blank_row(first)) ++first;
    while (last >= first && blank_row(last)) --last;
    for (int r = first; r <= last; ++r) {
        // A blank row between others ends at 0 and is kept as an empty list of runs, which holds
        // its line open.
        int end = kColumns;
        while (end > 0 && blank(r, end)) --end;
        std::vector<ConsoleRun> runs;
        for (int c = 1; c <= end; ++c) {
            // Blanks left of the text stay as plain spaces, so the text keeps its column. Plain
            // cells join one run whatever their attributes were: two blanks, then A in 0x1F, make
            // a plain run of two spaces and a 0x1F run.
            const bool plain = blank(r, c);
            const ConsoleCell cell =
                plain ? ConsoleCell{} : cell_of(d, d.ch(r, c), d.attr(r, c), look);
            if (runs.empty() || runs.back().plain != plain ||
                (!plain && runs.back().attributes != cell.attributes))
                runs.push_back({plain, plain ? uint16_t(0x07) : cell.attributes, {}});
            runs.back().text += plain ? u' ' : cell.glyph;
        }
        rows.push_back(std::move(runs));
    }
    return rows;
}

}  // namespace pc
