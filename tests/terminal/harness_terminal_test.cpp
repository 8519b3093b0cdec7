// One horse rated through the real harncap on a pseudo-terminal.
#include <gtest/gtest.h>

#include "support/pty_terminal.h"

namespace {

using testing_support::PtyTerminal;

TEST(HarncapTerminal, RatesAHorseFromTheMenu) {
    PtyTerminal t(HARNCAP_BIN, {});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("1. Handicap a Horse")) << t.screen_text();
    t.send("1");
    ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
    ASSERT_TRUE(t.wait_until([&] { return t.cells(6, 24, 6) == "1:00:0"; })) << t.screen_text();
    EXPECT_EQ(t.bg(6, 24), 7);  // fields black on light grey
    EXPECT_EQ(t.fg(6, 24), 0);
    // Down to the half-mile time; each time moves on by itself once typed.
    t.send("\r\r\r");
    ASSERT_TRUE(t.wait_text("1/2-mile point in horse's last race")) << t.screen_text();
    t.send("1023");
    ASSERT_TRUE(t.wait_text("Enter horse's final time in last race")) << t.screen_text();
    t.send("2031");
    ASSERT_TRUE(t.wait_text("Enter the number of lengths the horse gained")) << t.screen_text();
    EXPECT_EQ(t.cells(6, 24, 6), "1:02:3");
    EXPECT_EQ(t.cells(6, 43, 6), "2:03:1");
    t.send("\x1b");
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    t.send("Y");
    ASSERT_TRUE(t.wait_text("Handicap another Horse? (Y/N)")) << t.screen_text();
    // 2 x (1:02:3 -> 35 - 3, 2:03:1 -> 45 - 1), centred in the help area on row 19.
    EXPECT_EQ(t.cells(19, 14, 31), "The rating of this horse is 152") << t.screen_text();
    EXPECT_EQ(t.fg(19, 14), 15);
    EXPECT_EQ(t.bg(19, 14), 4);  // BIOS blue
    t.send("n");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
