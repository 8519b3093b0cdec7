// The real binaries in a pseudo-terminal, read back through a terminal emulator.
#include <gtest/gtest.h>

#include "support/pty_terminal.h"

namespace {

using testing_support::PtyTerminal;

TEST(Terminal, ColourQuestionThenBlueMenu) {
    PtyTerminal t(HARNCAP_BIN, {});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    EXPECT_EQ(t.cells(10, 20, 3), "┌──") << t.row(10);
    EXPECT_EQ(t.cells(12, 57, 3), "──┘") << t.row(12);
    // The box's left corner is in column 20, so the 19 columns before it must be blank. They are
    // single-byte spaces, which lets a byte count stand for columns here although the border
    // further along is multi-byte.
    EXPECT_EQ(t.row(11).substr(0, 19), std::string(19, ' '));
    EXPECT_EQ(t.bg(11, 30), 7);  // light grey
    EXPECT_EQ(t.fg(11, 30), 0);
    t.send("y");
    ASSERT_TRUE(t.wait_text("1. Handicap a Horse")) << t.screen_text();
    EXPECT_EQ(t.cells(9, 23, 19), "1. Handicap a Horse");
    EXPECT_EQ(t.bg(9, 23), 4);   // BIOS blue is ANSI 4
    EXPECT_EQ(t.fg(9, 23), 15);  // bright white
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Terminal, HoundcapMonochromeMenu) {
    PtyTerminal t(HOUNDCAP_BIN, {});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)"));
    t.send("n");
    ASSERT_TRUE(t.wait_text("1. Handicap a Dog")) << t.screen_text();
    // The same cell as in the colour test: answering "n" changes the background from 4 to 0, while
    // the text stays bright white.
    EXPECT_EQ(t.bg(9, 23), 0);
    EXPECT_EQ(t.fg(9, 23), 15);
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Terminal, ArgumentsAndBadSettings) {
    {
        PtyTerminal t(HARNCAP_BIN, {.args = {"--version"}});
        // The exit is awaited before the text is looked for, so what the program printed must
        // still be readable once it has ended.
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_TRUE(t.wait_text("harncap 1."));
    }
    {
        PtyTerminal t(HARNCAP_BIN, {.args = {"--bogus"}});
        // A bad option, a bad setting and an unknown terminal all end with status 2, each naming
        // the offending word.
        EXPECT_EQ(t.wait_exit(), 2);
        EXPECT_TRUE(t.wait_text("unknown option '--bogus'"));
    }
    {
        PtyTerminal t(HARNCAP_BIN, {.env = {"HANDICAP_TIME_SCALE=fast"}});
        EXPECT_EQ(t.wait_exit(), 2);
        EXPECT_TRUE(t.wait_text("HANDICAP_TIME_SCALE"));
    }
    {
        PtyTerminal t(HARNCAP_BIN, {.term = "no-such-terminal"});
        EXPECT_EQ(t.wait_exit(), 2);
        EXPECT_TRUE(t.wait_text("'no-such-terminal' is unknown"));
    }
}

TEST(Terminal, TooSmallAsksForMoreRoomAndCarriesOn) {
    PtyTerminal t(HARNCAP_BIN, {.rows = 20, .cols = 60});
    ASSERT_TRUE(t.wait_text("80 x 24")) << t.screen_text();
    t.resize(30, 100);
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    // Centred: 10 columns and 2 rows of border around the screen.
    EXPECT_EQ(t.cells(13, 33, 11), "Do you have") << t.screen_text();
    // Both keys go at once: "n" answers the question, and "4" must be kept until the menu is there
    // to take it.
    t.send("n4");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Terminal, SigtermRestoresAndEnds) {
    PtyTerminal t(HARNCAP_BIN, {});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)"));
    kill(t.pid(), SIGTERM);
    // SIGTERM is 15, so the status expected is 143.
    EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
}

}  // namespace
