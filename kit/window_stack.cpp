/*
 * Draws framed boxes and keeps a last-in, first-out stack of windows. OPENWIN works out the
 * rectangle that a window and its shadow cover, saves those cells in a shared pool and only then
 * draws; REMOVEWIN derives the same rectangle from the record and puts the cells back. Windows
 * therefore come off in reverse order of opening. The text, title and clearing methods act on the
 * top window, with its position and attribute.
 */
#include "kit/window_stack.h"

namespace kit {
namespace {

struct FrameChars {
    uint8_t top_left, top, top_right, left, right, bottom_left, bottom, bottom_right;
};

// Frame styles 1-5; index 0 is unused.
constexpr FrameChars kFrames[6] = {
    {},
    {218, 196, 191, 179, 179, 192, 196, 217},
    {201, 205, 187, 186, 186, 200, 205, 188},
    {214, 196, 183, 186, 186, 211, 196, 189},
    {213, 205, 184, 179, 179, 212, 205, 190},
    {17, 205, 187, 186, 186, 200, 205, 188},
};

Text one(uint8_t c) {
    return Text(1, static_cast<char>(c));
}

}  // namespace

void DRAWBOX(pc::Machine& pc, int16_t top, int16_t left, int16_t height, int16_t width,
             int16_t attr, int16_t frame) {
    // A box without an interior is not drawn. This also passes over the smallest steps of an
    // exploding window: one of height 10 begins its growth at height 2.
    if (height <= 2 || width <= 2) return;
    // Any other frame number gives a plain block of blanks without a border.
    if (frame < 1 || frame > 5) {
        QFILL(pc, top, left, height, width, ' ', attr);
        return;
    }
    const FrameChars& f = kFrames[frame];
    const int16_t bottom = static_cast<int16_t>(top + height - 1);
    const int16_t right = static_cast<int16_t>(left + width - 1);
    QPRINT(pc, top, left, one(f.top_left), attr);
    QFILL(pc, top, left + 1, 1, width - 2, f.top, attr);
    QPRINT(pc, top, right, one(f.top_right), attr);
    QFILL(pc, top + 1, left, height - 2, 1, f.left, attr);
    QFILL(pc, top + 1, right, height - 2, 1, f.right, attr);
    QPRINT(pc, bottom, left, one(f.bottom_left), attr);
    QFILL(pc, bottom, left + 1, 1, width - 2, f.bottom, attr);
    QPRINT(pc, bottom, right, one(f.bottom_right), attr);
    QFILL(pc, top + 1, left + 1, height - 2, width - 2, ' ', attr);
}

// A shadow adds two columns and one row, to the left for 1 and to the right for 2. With left 10,
// width 20 and shadow 1 the region spans columns 8 to 29. Opening and removing must both use this
// result, or the restored cells would land in the wrong places.
WindowStack::Region WindowStack::saved_region(const WindowRecord& w) {
    if (w.shadow == 1)
        return {w.top, static_cast<int16_t>(w.left - 2), static_cast<int16_t>(w.height + 1),
                static_cast<int16_t>(w.width + 2)};
    if (w.shadow == 2)
        return {w.top, w.left, static_cast<int16_t>(w.height + 1),
                static_cast<int16_t>(w.width + 2)};
    return {w.top, w.left, w.height, w.width};
}

void WindowStack::OPENWIN(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attr,
                          int16_t frame, int16_t shadow, int16_t explode) {
    WindowRecord w{top, left, height, width, attr, frame, shadow, 0};
    Region reg = saved_region(w);
    const int n = window_count_ + 1;
    const int cells = reg.rows * reg.cols;
    // Entry n + 1 must exist as well, because it receives the start of the next save; that limits
    // the stack to 29 open windows. A height below 1 is refused here, before the growth step
    // divides by it.
    if (n + 1 >= kEntries || table_[n].save_start + cells > kPoolCells || height < 1) return;

    window_count_ = static_cast<int16_t>(n);
    // With no shadow, a first window of 10 by 20 saves into pool cells 0 to 199 and sets the next
    // start to 401.
    table_[n + 1].save_start = static_cast<int16_t>(table_[n].save_start + 2 * cells + 1);
    // w was built with a start of 0, so it takes the entry's stored start before it replaces that
    // entry.
    w.save_start = table_[n].save_start;
    table_[n] = w;
    QSAVE(pc_, reg.row, reg.col, reg.rows, reg.cols, &pool_[w.save_start]);

    if (explode == 1) {
        // Growth starts from the middle, with b and r one past the last row and column. Wide
        // windows step faster sideways, up to 4 columns at a time: 10 by 40 gives 40 / 10 + 1 = 5,
        // cut to 4.
        int t = top + height / 2, b = top + height - height / 2;
        int l = left + width / 2, r = left + width - width / 2;
        int s = width / height + 1;
        if (s > 4) s = 4;
        do {
            if (t > top) --t;
            if (b < top + height) ++b;
            // Both sides are held at their final value, because the loop ends only when all four
            // edges match exactly.
            if (l > left) l = l - s < left ? left : l - s;
            if (r < left + width) r = r + s > left + width ? left + width : r + s;
            DRAWBOX(pc_, static_cast<int16_t>(t), static_cast<int16_t>(l),
                    static_cast<int16_t>(b - t), static_cast<int16_t>(r - l), attr, frame);
            pc_.show_frame();
        } while (!(t == top && b == top + height && l == left && r == left + width));
    } else {
        DRAWBOX(pc_, top, left, height, width, attr, frame);
    }

    // The shadow is blanks with attribute 0, set one row down and two columns aside. It is drawn
    // after the box and stays inside the saved region, so removal takes it away too.
    if (shadow == 1) {
        QFILL(pc_, top + 1, left - 2, height - 1, 2, ' ', 0);
        QFILL(pc_, top + height, left - 2, 1, width, ' ', 0);
    } else if (shadow == 2) {
        QFILL(pc_, top + 1, left + width, height - 1, 2, ' ', 0);
        QFILL(pc_, top + height, left + 2, 1, width, ' ', 0);
    }
}

void WindowStack::REMOVEWIN() {
    if (window_count_ == 0) {
        pc_.print("NO WINDOW TO REMOVE");
        pc_.line_end();
        return;
    }
    const WindowRecord& w = top_window();
    Region reg = saved_region(w);
    QREST(pc_, reg.row, reg.col, reg.rows, reg.cols, &pool_[w.save_start]);
    // The entry keeps its save_start, so the next window opened reuses the same pool cells.
    --window_count_;
}

// Row 0 is the frame's top line, so the interior begins at row 1; WINPRINT counts its rows and
// columns in the same way.
void WindowStack::WINCENTER(int16_t row, const Text& text) {
    const WindowRecord& w = top_window();
    QPRINTC(pc_, w.top + row, w.left, w.left + w.width, text, w.attr);
}

void WindowStack::WINPRINT(int16_t row, int16_t col, const Text& text) {
    const WindowRecord& w = top_window();
    QPRINT(pc_, w.top + row, w.left + col, text, w.attr);
}

void WindowStack::CLEARWIN() {
    const WindowRecord& w = top_window();
    // Starts one cell in and is two smaller each way, which leaves the frame standing.
    QFILL(pc_, w.top + 1, w.left + 1, w.height - 2, w.width - 2, ' ', w.attr);
}

void WindowStack::WINTITLE(int16_t place, const Text& text) {
    const WindowRecord& w = top_window();
    const int n = static_cast<int>(text.size());
    const int16_t bottom = static_cast<int16_t>(w.top + w.height - 1);
    // Places 1 to 3 are left, centre and right on the top line, 4 to 6 the same on the bottom
    // line; others draw nothing. Titles overwrite the frame, and those at the sides leave two of
    // its cells: with width 20 and 5 bytes, a right-hand title covers offsets 13 to 17.
    switch (place) {
        case 1:
            QPRINT(pc_, w.top, w.left + 2, text, w.attr);
            break;
        case 2:
            QPRINTC(pc_, w.top, w.left, w.left + w.width - 1, text, w.attr);
            break;
        case 3:
            QPRINT(pc_, w.top, w.left + w.width - n - 2, text, w.attr);
            break;
        case 4:
            QPRINT(pc_, bottom, w.left + 2, text, w.attr);
            break;
        case 5:
            QPRINTC(pc_, bottom, w.left, w.left + w.width - 1, text, w.attr);
            break;
        case 6:
            QPRINT(pc_, bottom, w.left + w.width - n - 2, text, w.attr);
            break;
        default:
            break;
    }
}

}  // namespace kit
