/*
 * Turns a Display into the bytes that change the terminal from what it shows now to what it should
 * show. begin() takes over the screen, frame() compares each cell with the record in shown_ and
 * writes the differences, and end() gives the screen back, with a last picture if asked. Looks
 * become numbers into styles_, so cells compare cheaply. The cursor position, style and cursor
 * state kept here mirror the terminal, so the returned strings must reach it complete and in
 * order.
 */
#include "pc/vt/renderer.h"

#include <algorithm>
#include <map>

#include "pc/vt/glyphs.h"
#include "pc/vt/styles.h"
#include "pc/word_wrap.h"

namespace pc {
namespace {

// Four blocks of 256, one for each pair of modes: attribute 7 with blinking on and monochrome is 7
// + 256 * 3 = 775.
constexpr size_t attr_slot(uint8_t attr, bool blink_enabled, bool monochrome) {
    return attr + 256 * ((blink_enabled ? 1 : 0) + (monochrome ? 2 : 0));
}

bool blank_char(uint8_t ch) {
    return ch == 0 || ch == ' ' || ch == 255;
}

}  // namespace

Renderer::Renderer(Capabilities caps, std::string program_name)
    : caps_(std::move(caps)), name_(std::move(program_name)) {
    attr_styles_.fill(kUnknown);
    border_styles_.fill(kUnknown);
    plain_style_ = add_style(Look{});
    resize(kRows, kColumns);
}

uint16_t Renderer::add_style(const Look& look) {
    std::string bytes = sgr(look, caps_);
    // Keyed by the bytes and not by the look: looks the terminal cannot tell apart share a number,
    // and no style change is written between them.
    auto [it, fresh] = style_index_.emplace(bytes, static_cast<uint16_t>(styles_.size()));
    if (fresh) styles_.push_back(std::move(bytes));
    return it->second;
}

// Call this before reading attr_styles_ or invisible_ at a slot: both are filled here, on first
// use. It returns the slot and not the style because callers need both tables.
size_t Renderer::made_slot(uint8_t attr, bool blink_enabled, bool monochrome) {
    const size_t slot = attr_slot(attr, blink_enabled, monochrome);
    if (attr_styles_[slot] == kUnknown) {
        const Look look = look_of(attr, blink_enabled, monochrome, caps_.colours);
        attr_styles_[slot] = add_style(look);
        invisible_[slot] = look.invisible;
    }
    return slot;
}

uint16_t Renderer::border_style(uint8_t border, bool monochrome) {
    uint16_t& style = border_styles_[(border & 15) + (monochrome ? 16 : 0)];
    if (style == kUnknown) style = add_style(border_look(border & 15, monochrome, caps_.colours));
    return style;
}

// Drops all that was known of the screen's cells and the cursor position, so the next frame starts
// afresh. The style stays, as a new size does not change the terminal's attributes. The picture is
// centred: five spare rows put two above it and three below.
void Renderer::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    lines_ = rows < kRows ? kShortRows : kRows;
    view_ = RowView{};
    top_ = std::max(0, (rows - kRows) / 2);
    left_ = std::max(0, (cols - kColumns) / 2);
    notice_shown_ = false;
    shown_.fill(Shown{});
    shown_border_ = kUnknown;
    cur_row_ = cur_col_ = -1;
}

void Renderer::forget() {
    resize(rows_, cols_);
    style_ = kUnknown;
}

std::string Renderer::begin() {
    forget();
    // The alternate screen comes before the erase, which would otherwise wipe the user's own
    // screen. Attributes are reset first because some terminals erase with the current background.
    std::string out = caps_.enter_screen + caps_.sgr0 + caps_.erase_screen + caps_.hide_cursor;
    // Set after forget(), which marks the style unknown; the sgr0 just written makes it known
    // again.
    style_ = plain_style_;
    cursor_on_ = false;
    block_ = false;
    return out;
}

Renderer::Shown Renderer::wanted(const Display& d, int row, int col) {
    if (!d.enabled) {
        // The video signal is off: black, whatever memory holds.
        return {' ', attr_styles_[made_slot(0, false, d.monochrome)]};
    }
    const size_t slot = made_slot(d.attr(row, col), d.blink_enabled, d.monochrome);
    // An invisible character becomes a space but keeps its style, so its background still shows.
    return {invisible_[slot] ? uint8_t(' ') : d.ch(row, col), attr_styles_[slot]};
}

void Renderer::move_to(std::string& out, int row, int col) {
    if (row == cur_row_ && col == cur_col_) return;
    out += expand(caps_, caps_.move, row, col);
    cur_row_ = row;
    cur_col_ = col;
}

void Renderer::set_style(std::string& out, uint16_t style) {
    if (style == style_) return;
    out += styles_[style];
    style_ = style;
}

void Renderer::put(std::string& out, int row, int col, uint8_t ch, uint16_t style) {
    // Where the bottom-right cell would scroll the terminal, it is left as it is.
    if (caps_.last_cell_scrolls && row == rows_ - 1 && col == cols_ - 1) return;
    move_to(out, row, col);
    set_style(out, style);
    append_glyph(out, ch, caps_.utf8);
    // With the position unknown, the next write gives an explicit move and does not depend on how
    // this terminal wraps.
    if (++cur_col_ >= cols_) cur_row_ = cur_col_ = -1;  // the terminal waits to wrap
}

void Renderer::paint_border(std::string& out, uint16_t style) {
    for (int row = 0; row < rows_; ++row) {
        const bool beside = row >= top_ && row < top_ + lines_;
        for (int col = 0; col < cols_; ++col) {
            // Jumps over the picture, which frame() draws. A terminal four columns wider gets two
            // border cells on each side; one of exactly kColumns lands on cols_ here, and the
            // check below writes nothing.
            if (beside && col == left_) col = left_ + kColumns;
            if (col < cols_) put(out, row, col, ' ', style);
        }
    }
    shown_border_ = style;
}

void Renderer::paint_notice(std::string& out) {
    out += caps_.sgr0 + caps_.erase_screen;
    style_ = plain_style_;
    cur_row_ = cur_col_ = -1;
    if (cursor_on_) {
        out += caps_.hide_cursor;
        cursor_on_ = false;
    }
    const std::vector<std::string> lines =
        enlarge_request(name_, "a terminal", kShortRows, rows_, cols_,
                        "Drag a corner of its window, or make the font smaller.");
    const int first = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
    for (int i = 0; i < static_cast<int>(lines.size()) && first + i < rows_; ++i) {
        move_to(out, first + i, std::max(0, (cols_ - static_cast<int>(lines[i].size())) / 2));
        out += lines[i];
        cur_row_ = cur_col_ = -1;
    }
    // Until a resize() or forget() clears this, later frames on a terminal that is too small
    // return nothing.
    notice_shown_ = true;
}

void Renderer::place_cursor(std::string& out, const Display& d, int left_out) {
    const int row = std::clamp(d.cursor_row, 1, kRows);
    if (d.enabled && d.cursor_visible && row != left_out) {
        // A cursor of half the cell or more is the block the forms ask for.
        const bool block = d.cursor_end >= d.cursor_start && d.cursor_end - d.cursor_start >= 3;
        // Without a block_cursor string block_ stays false, so end() has no shape to restore.
        if (block != block_ && !caps_.block_cursor.empty()) {
            out += block ? caps_.block_cursor : caps_.default_cursor;
            block_ = block;
        }
        move_to(out, top_ + (row < left_out ? row : row - 1) - 1,
                left_ + std::clamp(d.cursor_col, 1, kColumns) - 1);
        if (!cursor_on_) {
            out += caps_.show_cursor;
            cursor_on_ = true;
        }
    } else if (cursor_on_) {
        out += caps_.hide_cursor;
        cursor_on_ = false;
    }
}

std::string Renderer::frame(const Display& d) {
    std::string out;
    if (too_small()) {
        if (!notice_shown_) paint_notice(out);
        return out;
    }
    if (notice_shown_) forget();

    const uint16_t border = border_style(d.enabled ? d.border : 0, d.monochrome);
    // The border is painted around the picture only, so shown_ stays true when just the border
    // colour changes.
    if (border != shown_border_) paint_border(out, border);

    // Past the last row: none is left out.
    int left_out = kRows + 1;
    if (lines_ < kRows) {
        view_ = view_of(d, view_);
        left_out = view_.left_out;
    }
    for (int line = 1; line <= lines_; ++line) {
        const int r = row_on_line(line, left_out);
        const int row = top_ + line - 1;
        for (int c = 1; c <= kColumns; ++c) {
            // Indexed by screen line and not by display row: when another row is left out, only
            // cells that now look different are written.
            Shown& shown = shown_[(line - 1) * kColumns + c - 1];
            const Shown want = wanted(d, r, c);
            if (shown == want) continue;
            const int col = left_ + c - 1;
            // Rewriting a few unchanged cells is shorter than a cursor move over them.
            if (cur_row_ == row && cur_col_ >= left_ && cur_col_ < col && col - cur_col_ <= 3) {
                bool same = true;
                // Cells left of col are already settled in this frame, so shown_ holds what the
                // terminal has there. All must be in the current style, or the style changes would
                // cost more than the move. For a gap of three, three characters replace a move
                // such as ESC [5;14H.
                for (int k = cur_col_; k < col; ++k)
                    same = same && shown_[(line - 1) * kColumns + k - left_].style == style_;
                if (same)
                    for (int k = cur_col_; k < col; ++k)
                        put(out, row, k, shown_[(line - 1) * kColumns + k - left_].ch, style_);
            }
            put(out, row, col, want.ch, want.style);
            shown = want;
        }
    }
    // Last, because writing cells drags the terminal's cursor along.
    place_cursor(out, d, left_out);
    return out;
}

// Whether a cell can be dropped from the kept picture. A space is not enough: a coloured
// background, reverse or underline shows even without a character.
bool Renderer::blank_cell(const Display& d, int row, int col) {
    const size_t slot = made_slot(d.attr(row, col), d.blink_enabled, d.monochrome);
    if (invisible_[slot]) return true;
    const Look look = look_of(d.attr(row, col), d.blink_enabled, d.monochrome, caps_.colours);
    return blank_char(d.ch(row, col)) && (look.bg <= 0) && !look.reverse && !look.underline;
}

std::string Renderer::end(const Display* keep) {
    std::string out = caps_.sgr0;
    if (block_) out += caps_.default_cursor;
    out += caps_.show_cursor;
    // A terminal with no alternate screen has nothing to go back to, so its screen is erased
    // instead.
    out += caps_.enter_screen.empty() ? caps_.erase_screen : caps_.leave_screen;
    style_ = plain_style_;
    cursor_on_ = true;
    block_ = false;
    forget();
    if (!keep || !keep->enabled) return out;

    // The kept frame without its blank margins: blank black cells take the terminal's own
    // background, so the window stands on the user's screen as it stood on the PC's.
    auto blank_row = [&](int r) {
        for (int c = 1; c <= kColumns; ++c)
            if (!blank_cell(*keep, r, c)) return false;
        return true;
    };
    // For a wholly blank picture first ends at kRows + 1, above last, and no row is written.
    int first = 1, last = kRows;
    while (first <= kRows && blank_row(first)) ++first;
    while (last >= first && blank_row(last)) --last;
    const int width = std::min(kColumns, cols_);
    for (int r = first; r <= last; ++r) {
        // Only the right margin is cut. Blanks on the left are written as plain spaces, so the
        // text keeps its column.
        int end_col = width;
        while (end_col > 0 && blank_cell(*keep, r, end_col)) --end_col;
        uint16_t style = plain_style_;
        for (int c = 1; c <= end_col; ++c) {
            const bool blank = blank_cell(*keep, r, c);
            const Shown want = blank ? Shown{' ', plain_style_} : wanted(*keep, r, c);
            if (want.style != style) out += styles_[want.style];
            style = want.style;
            append_glyph(out, want.ch, caps_.utf8);
        }
        // The reset comes before the line break, so a coloured background cannot spill into a new
        // line if the terminal scrolls. It is also why each row starts from the plain style.
        out += caps_.sgr0 + "\r\n";
    }
    style_ = kUnknown;
    return out;
}

}  // namespace pc
