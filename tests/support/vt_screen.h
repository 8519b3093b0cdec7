/*
 * Bytes given to write() go through libvterm into its own screen buffer, and the readers fetch
 * glyphs, colours and attributes from there on demand, so nothing is cached here. Cursor
 * visibility and the alternate screen are the exception: a callback keeps them in two flags as
 * changes are reported. Callers count rows and columns from 1; cell() and cursor() convert to and
 * from libvterm's 0-based positions. Answers to queries pile up inside the emulator until
 * replies() drains them.
 */
#pragma once
// A terminal emulator (Debian's libvterm) fed with bytes, read back cell by cell: what a
// user would see of those bytes.
#include <vterm.h>

#include <string>
#include <string_view>

namespace testing_support {

class VtScreen {
  public:
    // The callbacks are attached last, so what the reset itself sets is not reported and the
    // flags' initial values, cursor shown and main screen, stand for it.
    VtScreen(int rows, int cols) : rows_(rows), cols_(cols) {
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        // libvterm keeps the pointer, not a copy, so the table must outlive the constructor. One
        // table serves every screen, since the instance travels as the user pointer.
        static VTermScreenCallbacks callbacks = {};
        callbacks.settermprop = &VtScreen::on_termprop;
        vterm_screen_set_callbacks(screen_, &callbacks, this);
    }
    ~VtScreen() { vterm_free(vt_); }
    // A copy would free the same terminal twice, and the callback would still point at the first
    // object.
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // What the terminal answers (to queries), to send back to the program.
    std::string replies() {
        std::string out;
        char buf[256];
        size_t n;
        while ((n = vterm_output_read(vt_, buf, sizeof buf)) > 0) out.append(buf, n);
        return out;
    }
    // The stored size must change with the emulator's, because row(), cells() and text() take
    // their bounds from it.
    void resize(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        vterm_set_size(vt_, rows, cols);
    }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // Rows and columns count from 1.
    char32_t glyph(int r, int c) const {
        VTermScreenCell cl = cell(r, c);
        return cl.chars[0] ? cl.chars[0] : U' ';
    }
    std::string row(int r) const { return cells(r, 1, cols_); }
    std::string cells(int r, int c, int n) const {
        std::string out;
        // A run past the right edge is cut short: cells(1, 78, 10) on 80 columns reads only 78, 79
        // and 80.
        for (int i = 0; i < n && c + i <= cols_; ++i) append_utf8(out, glyph(r, c + i));
        return out;
    }
    std::string text() const {
        std::string all;
        for (int r = 1; r <= rows_; ++r) all += row(r) + "\n";
        return all;
    }

    // Indexed colours of a cell (0-255), -1 for the terminal's default, -2 for 24-bit ones.
    int fg(int r, int c) const { return index_of(cell(r, c).fg); }
    int bg(int r, int c) const { return index_of(cell(r, c).bg); }
    // A 24-bit colour as 0xRRGGBB, -1 when the cell's colour is not one.
    long fg_rgb(int r, int c) const { return rgb_of(cell(r, c).fg); }
    long bg_rgb(int r, int c) const { return rgb_of(cell(r, c).bg); }
    // The colour a cell shows as 0xRRGGBB, however it was set (palette index or 24 bits).
    long shown_fg(int r, int c) const { return shown(cell(r, c).fg); }
    long shown_bg(int r, int c) const { return shown(cell(r, c).bg); }
    bool bold(int r, int c) const { return cell(r, c).attrs.bold; }
    bool underline(int r, int c) const { return cell(r, c).attrs.underline != 0; }
    bool blink(int r, int c) const { return cell(r, c).attrs.blink; }
    bool reverse(int r, int c) const { return cell(r, c).attrs.reverse; }

    // What is written next comes out in the terminal's own colours, with no attribute.
    bool plain_pen() const {
        // This asks for the pen, not for any cell, so it can be checked before anything more is
        // written.
        const VTermState* state = vterm_obtain_state(vt_);
        VTermValue v;
        for (VTermAttr a :
             {VTERM_ATTR_BOLD, VTERM_ATTR_UNDERLINE, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE}) {
            vterm_state_get_penattr(state, a, &v);
            if (v.number != 0) return false;
        }
        vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
        if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color)) return false;
        vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
        return VTERM_COLOR_IS_DEFAULT_BG(&v.color);
    }

    bool cursor_visible() const { return cursor_visible_; }
    int cursor_row() const { return cursor().row + 1; }
    int cursor_col() const { return cursor().col + 1; }
    bool alternate_screen() const { return alt_screen_; }

    static void append_utf8(std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            // U+2500, a box-drawing line, becomes E2 94 80: its top 4 bits, then two groups of 6.
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

  private:
    VTermScreenCell cell(int r, int c) const {
        VTermScreenCell cl;
        vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cl);
        return cl;
    }
    VTermPos cursor() const {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }
    static int index_of(const VTermColor& col) {
        // Defaults are tested first because a default colour is a flag set beside an ordinary
        // colour value, which the later tests would accept.
        if (VTERM_COLOR_IS_DEFAULT_FG(&col) || VTERM_COLOR_IS_DEFAULT_BG(&col)) return -1;
        if (VTERM_COLOR_IS_INDEXED(&col)) return col.indexed.idx;
        return -2;
    }
    static long rgb_of(const VTermColor& col) {
        if (!VTERM_COLOR_IS_RGB(&col) || VTERM_COLOR_IS_DEFAULT_FG(&col) ||
            VTERM_COLOR_IS_DEFAULT_BG(&col))
            return -1;
        return (long(col.rgb.red) << 16) | (long(col.rgb.green) << 8) | col.rgb.blue;
    }
    // The colour is taken by value because the conversion rewrites it in place.
    long shown(VTermColor col) const {
        vterm_screen_convert_color_to_rgb(screen_, &col);
        return (long(col.rgb.red) << 16) | (long(col.rgb.green) << 8) | col.rgb.blue;
    }
    // It is static to fit a C callback. Other properties are ignored, and 1 tells libvterm that
    // the change was handled.
    static int on_termprop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<VtScreen*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = val->boolean;
        return 1;
    }

    int rows_, cols_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursor_visible_ = true;
    bool alt_screen_ = false;
};

}  // namespace testing_support
