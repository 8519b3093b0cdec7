#pragma once
// The emulated screen as bytes for a real terminal. It keeps what the terminal shows, so a
// frame writes only the cells that changed: nothing for an unchanged frame, one move, the
// colours and the glyph for one changed cell. No I/O: the caller writes the bytes.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/view_rows.h"
#include "pc/vt/capabilities.h"
#include "pc/vt/styles.h"

namespace pc {

class Renderer {
  public:
    Renderer(Capabilities caps, std::string program_name);

    // The terminal's size; the next frame paints all of it. A terminal of 24 rows shows the
    // screen's 25 as pc/view_rows.h has it.
    void resize(int rows, int cols);
    // The terminal's content is unknown (after a suspend): the next frame paints all of it.
    void forget();
    bool too_small() const { return rows_ < kShortRows || cols_ < kColumns; }
    const Capabilities& capabilities() const { return caps_; }

    // Taking the terminal over: the alternate screen, cleared, the cursor hidden.
    std::string begin();
    // The bytes that bring the terminal from what it shows to `d`.
    std::string frame(const Display& d);
    // Giving the terminal back with its plain attributes and cursor; with `keep`, that frame
    // is written onto the terminal's own screen so that it stays above the shell's prompt.
    std::string end(const Display* keep);

  private:
    struct Shown {
        uint8_t ch = 0;
        uint16_t style = kUnknown;
        bool operator==(const Shown&) const = default;
    };
    static constexpr uint16_t kUnknown = 0xFFFF;

    Shown wanted(const Display& d, int row, int col);
    void move_to(std::string& out, int row, int col);  // terminal row and column from 0
    void set_style(std::string& out, uint16_t style);
    void put(std::string& out, int row, int col, uint8_t ch, uint16_t style);
    void paint_border(std::string& out, uint16_t style);
    void paint_notice(std::string& out);
    void place_cursor(std::string& out, const Display& d, int left_out);
    bool blank_cell(const Display& d, int row, int col);
    uint16_t add_style(const Look& look);
    // The slot of (attribute, blink, monochrome), its style made the first time it is drawn:
    // a start draws a handful of the 1,024.
    size_t made_slot(uint8_t attr, bool blink_enabled, bool monochrome);
    uint16_t border_style(uint8_t border, bool monochrome);

    Capabilities caps_;
    std::string name_;
    int rows_ = kRows, cols_ = kColumns;
    int top_ = 0, left_ = 0;  // where the screen's first cell is on the terminal
    int lines_ = kRows;       // the terminal's rows the screen has: 25, or 24 of its rows
    RowView view_;            // with 24: the row left out of the last frame

    // Every distinct attribute string once; the styles of (attribute, blink, monochrome) and
    // of each border colour point into it, kUnknown until they are first drawn.
    std::vector<std::string> styles_;
    std::map<std::string, uint16_t> style_index_;
    std::array<uint16_t, 256 * 4> attr_styles_{};
    std::array<bool, 256 * 4> invisible_{};
    uint16_t plain_style_ = 0;
    std::array<uint16_t, 16 * 2> border_styles_{};

    // What the terminal shows now, line by line of the screen's place.
    std::array<Shown, kRows * kColumns> shown_{};
    uint16_t shown_border_ = kUnknown;
    bool notice_shown_ = false;
    uint16_t style_ = kUnknown;        // the terminal's current attributes
    int cur_row_ = -1, cur_col_ = -1;  // the terminal's cursor; -1: not known
    bool cursor_on_ = false;
    bool block_ = false;
};

}  // namespace pc
