// Terminfo formats expanded: the ANSI cursor motion without the terminfo interpreter must give
// exactly what the interpreter gives.
#include <gtest/gtest.h>

#include <string>

#include "pc/terminal/terminfo.h"
#include "pc/vt/capabilities.h"

namespace {

TEST(TerminfoExpand, AnsiCursorMotionAsTheInterpreterWritesIt) {
    pc::Capabilities terminfo;
    terminfo.format = pc::terminfo_format;
    const std::string cup = "\x1b[%i%p1%d;%p2%dH";
    // The same format with a padding mark goes through the interpreter; the mark is dropped.
    const std::string interpreted = cup + "$<0>";
    for (int row : {0, 1, 8, 9, 10, 24, 99, 100, 998, 9999})
        for (int col : {0, 9, 79, 199, 1000})
            EXPECT_EQ(pc::expand(terminfo, cup, row, col),
                      pc::expand(terminfo, interpreted, row, col))
                << row << "," << col;
    EXPECT_EQ(pc::expand(terminfo, cup, 0, 0), "\x1b[1;1H");
    EXPECT_EQ(pc::expand(terminfo, cup, 24, 79), "\x1b[25;80H");
    // Other terminals' motions still go through terminfo.
    EXPECT_EQ(pc::expand(terminfo, "\x1b[%p1%d;%p2%dH", 3, 4), "\x1b[3;4H");
    EXPECT_EQ(pc::expand(terminfo, "\x1bY%p1%' '%+%c%p2%' '%+%c", 2, 5), "\x1bY\"%");
}

}  // namespace
