/*
 * Runs the kit's text-mode screen routines on a headless machine and reads back the character and
 * attribute cells they leave. Rows and columns count from 1. The fixture builds a fresh machine
 * for each test, so retraces can be counted from zero and untouched cells are expected to be
 * blanks in attribute 0x07.
 */
#include "kit/video.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/headless.h"

namespace {

struct Video : ::testing::Test {
    pc::Headless headless;
    pc::Machine pc{headless};
    uint8_t ch(int r, int c) const { return pc.display().ch(r, c); }
    uint8_t at(int r, int c) const { return pc.display().attr(r, c); }
};

TEST_F(Video, QprintWrapsPastColumn80ToTheNextRow) {
    kit::QPRINT(pc, 3, 79, "ABCD", 0x1E);
    EXPECT_EQ(ch(3, 79), 'A');
    EXPECT_EQ(ch(3, 80), 'B');
    EXPECT_EQ(ch(4, 1), 'C');
    EXPECT_EQ(ch(4, 2), 'D');
    EXPECT_EQ(at(4, 2), 0x1E);
    EXPECT_EQ(ch(4, 3), ' ');
}

TEST_F(Video, EmptyTextWritesNothingAndWaitsForNoRetrace) {
    // A copy, since plain auto never deduces a reference, so later writes cannot alter it.
    auto before = pc.display();
    kit::QPRINT(pc, 1, 1, "", 0x70);
    kit::QPRINTC(pc, 1, 1, 80, "", 0x70);
    EXPECT_EQ(pc.display().cells, before.cells);
    EXPECT_EQ(pc.display().retraces, 0);
}

TEST_F(Video, OneRetracePerCell) {
    kit::QFILL(pc, 2, 2, 3, 4, 'x', 7);
    EXPECT_EQ(pc.display().retraces, 12);
}

// A back end whose status bit is stuck, at either value: every routine still returns and
// writes its cells, each after a bounded number of reads.
struct StuckStatus : pc::Headless {
    StuckStatus() { reads_status_port_ = true; }
    uint8_t bit = 0;
    long reads = 0;
    uint8_t status_port() override {
        ++reads;
        return bit;
    }
};

TEST(VideoStuckStatus, EveryRoutineEndsWhateverTheStatusBitSays) {
    for (uint8_t bit : {0, 1}) {
        StuckStatus stuck;
        stuck.bit = bit;
        pc::Machine pc(stuck);
        kit::QPRINT(pc, 1, 1, "AB", 0x1E);
        kit::QFILL(pc, 2, 1, 2, 3, 'x', 0x07);
        kit::Cell saved[6];
        kit::QSAVE(pc, 2, 1, 2, 3, saved);
        kit::QREST(pc, 5, 1, 2, 3, saved);
        EXPECT_EQ(pc.display().ch(1, 2), 'B') << int(bit);
        EXPECT_EQ(pc.display().ch(6, 3), 'x') << int(bit);
        // Without at least one read, the upper bound below would pass with no polling done.
        EXPECT_GT(stuck.reads, 0) << int(bit);
        // QPRINT handles 2 cells and the other three calls 6 each, which makes the 20; the limit
        // is 163840 reads.
        EXPECT_LT(stuck.reads, 20L * 2 * 4096) << int(bit);  // 20 cells, two bounded halves each
    }
}

TEST_F(Video, QprintcCentring) {
    // The expected start is (left + right) / 2 - len / 2, each half rounded down on its own. For
    // 6, 46 and 13 that is 26 - 6 = 20; halving 52 - 13 in one step would give 19.
    struct {
        int left, right, len, first;
    } cases[] = {{6, 46, 12, 20},
                 {6, 45, 12, 19},
                 {6, 46, 13, 20},
                 {1, 80, 19, 31},
                 {256 + 6, 256 + 46, 12, 20}};  // only the low byte of a column counts
    for (auto c : cases) {
        // Wipes the previous case's text, which could otherwise fail the blank checks on either
        // side.
        pc.cls();
        kit::QPRINTC(pc, 5, c.left, c.right, kit::Text(c.len, 'z'), 7);
        EXPECT_EQ(ch(5, c.first - 1), ' ') << c.left << "," << c.right << "," << c.len;
        EXPECT_EQ(ch(5, c.first), 'z') << c.left << "," << c.right << "," << c.len;
        EXPECT_EQ(ch(5, c.first + c.len - 1), 'z');
        EXPECT_EQ(ch(5, c.first + c.len), ' ');
    }
}

TEST_F(Video, QfillOneRowTouchesExactlyItsCells) {
    kit::QFILL(pc, 7, 10, 1, 5, 177, 0x4F);
    for (int c = 10; c < 15; ++c) EXPECT_EQ(ch(7, c), 177);
    EXPECT_EQ(ch(7, 15), ' ');
    EXPECT_EQ(at(7, 15), 0x07);
    EXPECT_EQ(ch(8, 10), ' ');
}

TEST_F(Video, QattrKeepsCharacters) {
    kit::QPRINT(pc, 1, 1, "HELLO", 7);
    kit::QATTR(pc, 1, 2, 1, 3, 0x70);
    EXPECT_EQ(ch(1, 2), 'E');
    EXPECT_EQ(at(1, 1), 7);
    EXPECT_EQ(at(1, 2), 0x70);
    EXPECT_EQ(at(1, 4), 0x70);
    EXPECT_EQ(at(1, 5), 7);
}

TEST_F(Video, SaveThenRestoreIsExact) {
    // Each row gets its own letter and attribute, so cells restored to the wrong row would differ.
    for (int r = 1; r <= 25; ++r)
        kit::QPRINT(pc, r, 1, kit::Text(80, static_cast<char>('A' + r)), r);
    std::vector<kit::Cell> buf(6 * 30);
    kit::QSAVE(pc, 4, 10, 6, 30, buf.data());
    // The character is the low byte and the attribute the high byte: row 4 holds 'E' in attribute
    // 4, or 0x0445.
    EXPECT_EQ(buf[0], ('A' + 4) | (4 << 8));
    EXPECT_EQ(buf[30], ('A' + 5) | (5 << 8));  // the next row follows after 30 cells
    auto before = pc.display().cells;
    kit::QFILL(pc, 4, 10, 6, 30, ' ', 0);
    kit::QREST(pc, 4, 10, 6, 30, buf.data());
    EXPECT_EQ(pc.display().cells, before);
}

TEST_F(Video, MonochromeModeUsesSegmentB000) {
    pc.set_mode(7);
    kit::QPRINT(pc, 1, 1, "M", 0x0F);
    EXPECT_EQ(pc.peek(pc::kMonoSegment, 0), 'M');
    EXPECT_NE(pc.peek(pc::kColourSegment, 0), 'M');
    pc.set_mode(3);
    kit::QPRINT(pc, 1, 1, "C", 0x0F);
    EXPECT_EQ(pc.peek(pc::kColourSegment, 0), 'C');
    // Changing mode and printing in colour leaves the monochrome page's cell alone.
    EXPECT_EQ(pc.peek(pc::kMonoSegment, 0), 'M');
}

TEST(MakeAttr, Table) {
    // The result is bg * 16 plus the low four bits of fg, plus 128 when fg is 16 or more: 20 on 1
    // gives 16 + 4 + 128 = 148.
    struct {
        int fg, bg, want;
    } cases[] = {{0, 7, 112}, {7, 4, 71}, {20, 1, 148}, {15, 1, 31}, {31, 7, 255}};
    for (auto c : cases) EXPECT_EQ(kit::MAKEATTR(c.fg, c.bg), c.want) << c.fg << "," << c.bg;
}

}  // namespace
