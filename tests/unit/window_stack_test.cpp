/*
 * Tests stacked text windows: OPENWIN saves the screen under a new window before drawing it, and
 * REMOVEWIN puts those cells back. The arguments are row, column, height, width, attribute, frame
 * style, shadow and explode flag. Windows come off newest first, since a later one may have saved
 * cells belonging to an earlier one. Results are read from the display, the count of presented
 * frames and the stack's records.
 */
#include "kit/window_stack.h"

#include <gtest/gtest.h>

#include "pc/headless.h"

namespace {

struct Windows : ::testing::Test {
    pc::Headless headless;
    pc::Machine pc{headless};
    kit::WindowStack windows{pc};
    void SetUp() override {
        // Each row has its own letter and no blanks, so a blank seen later comes from a window and
        // misplaced rows show.
        for (int r = 1; r <= 25; ++r)
            kit::QPRINT(pc, r, 1, kit::Text(80, static_cast<char>('a' + r % 26)), 0x17);
    }
    uint8_t ch(int r, int c) const { return pc.display().ch(r, c); }
    uint8_t at(int r, int c) const { return pc.display().attr(r, c); }
};

// The box drawn in a frame: top-left corner position and size, found from the corner glyph.
struct Box {
    int top, left, height, width;
};
// The first corner in row order wins; the walk then goes right to the top-right glyph and down
// that column. Both ends count, so columns 6 to 45 give width 40. Without a corner the result is
// zeros.
Box find_box(const pc::Display& d, uint8_t corner, uint8_t top_right, uint8_t bottom_right) {
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            if (d.ch(r, c) == corner) {
                int w = 1, h = 1;
                while (c + w - 1 <= 80 && d.ch(r, c + w - 1) != top_right) ++w;
                while (r + h - 1 <= 25 && d.ch(r + h - 1, c + w - 1) != bottom_right) ++h;
                return {r, c, h, w};
            }
    return {0, 0, 0, 0};
}

TEST_F(Windows, ExplodingWindowGrowsInFivePassesThenCastsItsShadow) {
    const int16_t a = kit::MAKEATTR(0, 7);
    auto before = pc.display().cells;
    int frames_before = headless.frames();
    windows.OPENWIN(3, 6, 7, 40, a, 2, 1, 1);
    EXPECT_EQ(headless.frames() - frames_before, 5);
    EXPECT_EQ(windows.window_count(), 1);
    // The shadow widens the saved area to rows 3-10 and columns 4-45, 8 x 42 = 336 cells; twice
    // that plus one is 673. Record 2 already holds the next window's start.
    EXPECT_EQ(windows.record(2).save_start, 673);

    // Final box: rows 3-9, columns 6-45, double frame.
    EXPECT_EQ(ch(3, 6), 201);
    EXPECT_EQ(ch(3, 45), 187);
    EXPECT_EQ(ch(9, 6), 200);
    EXPECT_EQ(ch(9, 45), 188);
    EXPECT_EQ(ch(5, 20), ' ');
    EXPECT_EQ(at(5, 20), a);
    // Shadow: columns 4-5 of rows 4-9 and columns 4-43 of row 10, black.
    for (int r = 4; r <= 9; ++r) {
        EXPECT_EQ(at(r, 4), 0) << r;
        EXPECT_EQ(at(r, 5), 0) << r;
    }
    EXPECT_EQ(at(3, 4), 0x17);  // the shadow starts one row down
    for (int c = 4; c <= 43; ++c) EXPECT_EQ(at(10, c), 0) << c;
    EXPECT_EQ(at(10, 44), 0x17);

    windows.REMOVEWIN();
    EXPECT_EQ(pc.display().cells, before);
    EXPECT_EQ(windows.window_count(), 0);
}

TEST_F(Windows, ExplodePassSizes) {
    // Look at the frame shown after each pass.
    struct Recorder : pc::Headless {
        std::vector<Box> boxes;
        void present(const pc::Display& d) override {
            pc::Headless::present(d);
            boxes.push_back(find_box(d, 201, 187, 188));
        }
    } rec;
    pc::Machine m(rec);
    kit::WindowStack w(m);
    w.OPENWIN(3, 6, 7, 40, kit::MAKEATTR(0, 7), 2, 1, 1);
    ASSERT_EQ(rec.boxes.size(), 5u);
    // Width grows by 8, a fifth of 40, and the left edge moves out by half of that, so the box
    // keeps its centre. Height grows by 2 up to 7, then holds.
    const int heights[] = {3, 5, 7, 7, 7}, widths[] = {8, 16, 24, 32, 40},
              lefts[] = {22, 18, 14, 10, 6};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rec.boxes[i].height, heights[i]) << i;
        EXPECT_EQ(rec.boxes[i].width, widths[i]) << i;
        EXPECT_EQ(rec.boxes[i].left, lefts[i]) << i;
    }
}

TEST_F(Windows, SecondWindowSavesAfterTheFirstAndBothComeOffNewestFirst) {
    auto before = pc.display().cells;
    windows.OPENWIN(3, 6, 7, 40, 0x70, 2, 1, 1);
    EXPECT_EQ(windows.record(2).save_start, 673);
    auto with_one = pc.display().cells;
    windows.OPENWIN(5, 20, 9, 40, 0x47, 1, 2, 0);
    // Opening the second window uses the start already recorded and does not move it.
    EXPECT_EQ(windows.record(2).save_start, 673);
    EXPECT_EQ(windows.window_count(), 2);
    windows.REMOVEWIN();
    EXPECT_EQ(pc.display().cells, with_one);
    windows.REMOVEWIN();
    EXPECT_EQ(pc.display().cells, before);
}

TEST_F(Windows, WithoutExplodeTheBoxIsDrawnOnce) {
    int frames_before = headless.frames();
    windows.OPENWIN(4, 4, 15, 76, 0x20, 2, 1, 0);
    // With the explode flag at 0 the box reaches display memory without a frame being presented.
    EXPECT_EQ(headless.frames(), frames_before);
    EXPECT_EQ(ch(4, 4), 201);
    EXPECT_EQ(ch(18, 79), 188);
}

TEST_F(Windows, HeightFourSkipsTheFirstPass) {
    struct Recorder : pc::Headless {
        std::vector<Box> boxes;
        void present(const pc::Display& d) override { boxes.push_back(find_box(d, 218, 191, 217)); }
    } rec;
    pc::Machine m(rec);
    kit::WindowStack w(m);
    w.OPENWIN(10, 8, 4, 64, 0x70, 1, 0, 1);
    ASSERT_GE(rec.boxes.size(), 2u);
    // The pass still presents a frame, but find_box() meets no corner in it.
    EXPECT_EQ(rec.boxes[0].height, 0);  // a box of height 2 is not drawn
    EXPECT_EQ(rec.boxes.back().height, 4);
}

TEST_F(Windows, DrawboxPlainAndTooSmall) {
    kit::DRAWBOX(pc, 2, 2, 3, 5, 0x30, 0);
    EXPECT_EQ(ch(2, 2), ' ');
    EXPECT_EQ(at(2, 2), 0x30);
    EXPECT_EQ(at(4, 6), 0x30);
    kit::DRAWBOX(pc, 10, 10, 3, 5, 0x40, 6);
    EXPECT_EQ(ch(10, 10), ' ');
    EXPECT_EQ(at(10, 10), 0x40);
    auto before = pc.display().cells;
    // A side of 2 is too short for a box, while 3 rows were enough above.
    kit::DRAWBOX(pc, 15, 15, 2, 10, 0x40, 1);
    kit::DRAWBOX(pc, 15, 15, 10, 2, 0x40, 1);
    EXPECT_EQ(pc.display().cells, before);
}

TEST_F(Windows, FrameFiveHasATriangleCorner) {
    windows.OPENWIN(2, 2, 3, 10, 0x70, 5, 0, 0);
    EXPECT_EQ(ch(2, 2), 17);
    EXPECT_EQ(ch(2, 11), 187);
}

TEST_F(Windows, WincenterAndWintitlePositions) {
    windows.OPENWIN(3, 6, 7, 40, 0x70, 2, 0, 0);
    windows.WINCENTER(1, "twelve chars");
    // Centred between left and left + width: (6 + 46) / 2 - 12 / 2 = 20. The bottom title uses 45
    // instead of 46, so the same text starts at 19 there.
    EXPECT_EQ(ch(4, 20), 't');
    EXPECT_EQ(ch(4, 19), ' ');
    windows.WINTITLE(1, "AB");
    EXPECT_EQ(ch(3, 8), 'A');
    windows.WINTITLE(3, "CD");
    EXPECT_EQ(ch(3, 6 + 40 - 2 - 2), 'C');
    windows.WINTITLE(5, "twelve chars");  // between left and left + width - 1
    EXPECT_EQ(ch(9, 19), 't');
    // Positions are offsets from the frame's corner: row 3 + 2 = 5, column 6 + 3 = 9.
    windows.WINPRINT(2, 3, "P");
    EXPECT_EQ(ch(5, 9), 'P');
    windows.CLEARWIN();
    EXPECT_EQ(ch(4, 20), ' ');
    EXPECT_EQ(ch(3, 6), 201);
}

TEST_F(Windows, RemovingWithNoWindowOpenSaysSo) {
    windows.OPENWIN(3, 6, 7, 40, 0x70, 2, 1, 1);
    windows.REMOVEWIN();
    // The message is written at the cursor, so this fixes where the check finds it.
    pc.locate(1, 1);
    windows.REMOVEWIN();
    EXPECT_EQ(windows.window_count(), 0);
    EXPECT_EQ(pc::cells_text(pc.display(), 1, 1, 19), "NO WINDOW TO REMOVE");
    EXPECT_EQ(pc.cursor_row(), 2);  // a line end follows
    EXPECT_EQ(pc.cursor_col(), 1);
}

TEST_F(Windows, OverflowIsRefusedAndChangesNothing) {
    // The pool: screen-sized windows until it is full.
    int opened = 0;
    for (int i = 0; i < 40; ++i) {
        int before = windows.window_count();
        auto cells = pc.display().cells;
        windows.OPENWIN(1, 1, 25, 80, 0x70, 1, 0, 0);
        // A count that did not rise is how a refusal is recognised.
        if (windows.window_count() == before) {
            EXPECT_EQ(pc.display().cells, cells);
            break;
        }
        ++opened;
    }
    EXPECT_EQ(opened, 2);  // 2000 cells each, every window reserving twice its size plus one
    // The table: 29 small windows fit, the 30th is refused.
    kit::WindowStack small(pc);
    // Each 1 x 1 window without a shadow reserves 2 * 1 + 1 = 3, so 29 take 87, far below the 8002
    // that two full screens used: the table runs out, not the pool.
    for (int i = 0; i < 35; ++i) small.OPENWIN(1, 1, 1, 1, 0x70, 0, 0, 0);
    EXPECT_EQ(small.window_count(), 29);
}

}  // namespace
