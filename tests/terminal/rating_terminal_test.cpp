// One animal rated through each real program on a pseudo-terminal, from the colour question
// to the end: harncap in colour, houndcap in monochrome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_terminal.h"

namespace {

using testing_support::PtyTerminal;

// Text expected at a place on the screen, and its colours where they matter (-1: any).
struct Cells {
    int row, col;
    std::string text;
    int fg = -1, bg = -1;
};

// Keys sent, then what the screen must come to show: a text anywhere (wait), or cells at their
// place (wait_cells); then what must hold at that moment.
struct Step {
    std::string keys;
    std::string wait;
    std::vector<Cells> wait_cells = {};
    std::vector<Cells> then = {};
};

struct RatingRun {
    const char* name;
    const char* binary;
    std::vector<Step> steps;  // then "4" at the menu ends the program
};

const RatingRun kRuns[] = {
    {"harncap",
     HARNCAP_BIN,
     {
         {"", "Do you have a color monitor? (Y/N)"},
         {"y", "1. Handicap a Horse"},
         {"1", "Name of the horse"},
         {"", "", {{6, 24, "1:00:0", 0, 7}}},  // fields black on light grey
         // Down to the half-mile time; each time moves on by itself once typed.
         {"\r\r\r", "1/2-mile point in horse's last race"},
         {"1023", "Enter horse's final time in last race"},
         {"2031",
          "Enter the number of lengths the horse gained",
          {},
          {{6, 24, "1:02:3"}, {6, 43, "2:03:1"}}},
         {"\x1b", "Are you through with this horse? (Y/N)"},
         // 2 x (1:02:3 -> 35 - 3, 2:03:1 -> 45 - 1), centred in the help area on row 19, in
         // white on BIOS blue.
         {"Y",
          "Handicap another Horse? (Y/N)",
          {},
          {{19, 14, "The rating of this horse is 152", 15, 4}}},
         {"n", "4. Quit the Program"},
     }},
    {"houndcap",
     HOUNDCAP_BIN,
     {
         {"", "Do you have a color monitor? (Y/N)"},
         {"n", "1. Handicap a Dog"},
         {"1", "Dog's number and name"},
         {"", "", {{4, 37, "30.00", 0, 7}}},  // fields are black on light grey
         // 30.50 s, A to B, box 1, two inside remarks, first turns 1 2 3 5, a beaten
         // favourite. Field 1's help shows once the cursor has come round to it again.
         {"4 fast eddie\r3050231201235yn",
          "Enter dog's number, followed by a space and his name",
          {},
          {{2, 50, "4 FAST EDDIE"}, {4, 37, "30.50"}}},
         {"\x1b", "Is this information correct? (Y/N)"},
         {"y",
          "The rating of this dog is 121",
          {},
          {{19, 15, "The rating of this dog is 121", 15}, {21, 16, "Handicap another dog? (Y/N)"}}},
         {"n", "1. Handicap a Dog"},
     }},
};

class RatingTerminal : public ::testing::TestWithParam<RatingRun> {};

bool shows(const PtyTerminal& t, const Cells& c) {
    return t.cells(c.row, c.col, static_cast<int>(c.text.size())) == c.text;
}

void expect_cells(const PtyTerminal& t, const Cells& c) {
    EXPECT_EQ(t.cells(c.row, c.col, static_cast<int>(c.text.size())), c.text) << t.screen_text();
    if (c.fg >= 0) {
        EXPECT_EQ(t.fg(c.row, c.col), c.fg) << c.text;
    }
    if (c.bg >= 0) {
        EXPECT_EQ(t.bg(c.row, c.col), c.bg) << c.text;
    }
}

TEST_P(RatingTerminal, RatesAnAnimalFromTheMenu) {
    PtyTerminal t(GetParam().binary, {});
    for (const Step& step : GetParam().steps) {
        if (!step.keys.empty()) t.send(step.keys);
        if (!step.wait.empty()) {
            ASSERT_TRUE(t.wait_text(step.wait)) << t.screen_text();
        }
        for (const Cells& c : step.wait_cells) {
            ASSERT_TRUE(t.wait_until([&] { return shows(t, c); })) << t.screen_text();
            expect_cells(t, c);
        }
        for (const Cells& c : step.then) expect_cells(t, c);
    }
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, RatingTerminal, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
