// houndcap rates a dog in a real terminal.
#include <gtest/gtest.h>

#include "support/pty_terminal.h"

namespace {

using testing_support::PtyTerminal;

TEST(HoundcapTerminal, RatesADogFromTheEntryScreen) {
    PtyTerminal t(HOUNDCAP_BIN, {});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("n");
    ASSERT_TRUE(t.wait_text("1. Handicap a Dog")) << t.screen_text();
    t.send("1");
    ASSERT_TRUE(t.wait_text("Dog's number and name")) << t.screen_text();
    ASSERT_TRUE(t.wait_until([&] { return t.cells(4, 37, 5) == "30.00"; })) << t.screen_text();
    EXPECT_EQ(t.bg(4, 37), 7);  // fields are black on light grey
    EXPECT_EQ(t.fg(4, 37), 0);

    // 30.50 s, A to B, box 1, two inside remarks, first turns 1 2 3 5, a beaten favourite.
    t.send("4 fast eddie\r3050231201235yn");
    // Field 1's help shows once the cursor has come round to it again.
    ASSERT_TRUE(t.wait_text("Enter dog's number, followed by a space and his name"))
        << t.screen_text();
    EXPECT_EQ(t.cells(2, 50, 12), "4 FAST EDDIE");
    EXPECT_EQ(t.cells(4, 37, 5), "30.50");
    t.send("\x1b");
    ASSERT_TRUE(t.wait_text("Is this information correct? (Y/N)")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("The rating of this dog is 121")) << t.screen_text();
    EXPECT_EQ(t.cells(19, 15, 29), "The rating of this dog is 121");
    EXPECT_EQ(t.fg(19, 15), 15);
    EXPECT_EQ(t.cells(21, 16, 27), "Handicap another dog? (Y/N)");
    t.send("n");
    ASSERT_TRUE(t.wait_text("1. Handicap a Dog")) << t.screen_text();
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
