/*
 * Drives the text-placing, printing and screen-command routines on a headless machine, then reads
 * back cells, attributes, cursor, printer output or the event log. Each fixture test gets a new
 * machine, so nothing left on one screen or in one log reaches the next test. Trimming needs no
 * machine and runs from a table.
 */
#include "kit/message_bar.h"

#include <gtest/gtest.h>

#include "kit/screen_command.h"
#include "pc/headless.h"

namespace {

struct MessageBar : ::testing::Test {
    pc::Headless headless;
    // Built from headless, so it must stay declared after it: members are initialised in
    // declaration order.
    pc::Machine pc{headless};
    std::string text(int r, int c, int n) const { return pc::cells_text(pc.display(), r, c, n); }
    uint8_t at(int r, int c) const { return pc.display().attr(r, c); }
};

TEST_F(MessageBar, ShowmsgBlanks78ColumnsAndCentresTheText) {
    pc.locate(25, 1);
    pc.color(7, 0);
    pc.print(kit::Text(80, '#'));
    // 34 characters in 78 columns leave 22 blanks on each side, so the text starts in column 23.
    kit::SHOWMSG(pc, 25, 1, 15, "Is this information correct? (Y/N)");
    EXPECT_EQ(text(25, 1, 22), kit::Text(22, ' '));
    EXPECT_EQ(text(25, 23, 34), "Is this information correct? (Y/N)");
    EXPECT_EQ(text(25, 57, 22), kit::Text(22, ' '));
    EXPECT_EQ(text(25, 79, 2), "##");  // 78 blanks, not 80
    // Foreground 1 on background 15 gives 0x71, as 15 keeps just its low three bits, 7.
    EXPECT_EQ(at(25, 1), 0x71);
    EXPECT_EQ(at(25, 79), 0x07);
    EXPECT_EQ(pc.text_attribute(), 0x71);  // the colours stay in force
}

TEST_F(MessageBar, ShowmsgOfOneBlankClearsTheBar) {
    pc.locate(25, 1);
    pc.print(kit::Text(80, '#'));
    kit::SHOWMSG(pc, 25, 15, 1, " ");
    EXPECT_EQ(text(25, 1, 78), kit::Text(78, ' '));
    EXPECT_EQ(at(25, 39), 0x1F);
    EXPECT_EQ(text(25, 79, 2), "##");
}

TEST_F(MessageBar, CentringColumns) {
    kit::CENTERHELP(pc, 19, "Are you through with this horse? (Y/N)");
    EXPECT_EQ(text(19, 11, 38), "Are you through with this horse? (Y/N)");
    EXPECT_EQ(text(19, 10, 1), " ");
    // The trailing blanks count towards the width, so the text starts in column 23, not near 30.
    kit::CENTER80(pc, 9, "1. Handicap a Horse              ");
    EXPECT_EQ(text(9, 23, 19), "1. Handicap a Horse");
    kit::CENTER80(pc, 12, "");
    EXPECT_EQ(pc.cursor_row(), 12);
    EXPECT_EQ(pc.cursor_col(), 40);
}

TEST(Trim, Table) {
    struct {
        const char* in;
        const char* want;
    } cases[] = {
        {" Can't seem to make sense out of this date. Use MM/DD ",
         "Can't seem to make sense out of this date. Use MM/DD"},
        {"    ", ""},
        {"", ""},
        {"  a b  ", "a b"},
        {"\tx ", "\tx"},  // only the blank counts
    };
    for (auto c : cases) EXPECT_EQ(kit::TRIM(c.in), c.want) << c.in;
}

TEST_F(MessageBar, LcenterStartsAtTheCentredPrinterColumn) {
    kit::Printer printer(pc);
    kit::LCENTER(printer, "Software Registration Form");
    EXPECT_EQ(headless.printed(), kit::Text(26, ' ') + "Software Registration Form\r\n");
    kit::LCENTER(printer, kit::Text(80, 'x'));  // a column below 1 counts as 1
    // The first line took 26 blanks, 26 characters and CR LF, so the second starts at offset 54.
    EXPECT_EQ(headless.printed().substr(54), kit::Text(80, 'x') + "\r\n");
}

TEST_F(MessageBar, ScreenCommandIsOneVideoBiosCallPerCharacter) {
    kit::SCREENCMD(pc, "~x:s=nharn3/");
    std::vector<double> ax;
    for (const auto& e : headless.events())
        if (e.kind == pc::Event::Kind::VideoBios) ax.push_back(e.a);
    ASSERT_EQ(ax.size(), 12u);
    // 0x0900 plus the character code: 2304 + 126 for '~', and below 2304 + 47 for '/'.
    EXPECT_EQ(ax.front(), 2430);
    EXPECT_EQ(ax.back(), 2351);
    headless.clear_events();
    kit::SCREENCMD(pc, "");
    EXPECT_TRUE(headless.events().empty());
}

}  // namespace
