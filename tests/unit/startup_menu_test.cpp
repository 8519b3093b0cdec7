/*
 * Runs each program from its start-up question to its menu in a headless session and checks what
 * is left on the screen. Keys are either queued before the run or typed by an idle hook that first
 * inspects the question window. The same tests run for both programs, with the edition and its
 * first menu line as the parameter. A last test clears the help area directly, using the colours a
 * finished run has chosen.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "harness/edition.h"
#include "hound/edition.h"
#include "kit/video.h"
#include "support/session.h"

namespace {

using testing_support::Session;

struct Program {
    const shell::Edition* edition;
    const char* menu_screen_mono;
    const char* menu_screen_colour;
    const char* line1;
};
// GoogleTest finds this by argument-dependent lookup and prints the program's name for a
// parameter, where it would otherwise dump the struct's bytes.
void PrintTo(const Program& p, std::ostream* os) {
    *os << p.edition->program_name;
}

const Program kPrograms[] = {
    {&harness::kEdition, "NHARN3", "NHARN6", "1. Handicap a Horse"},
    {&hound::kEdition, "HOUNMEN1", "HOUNMEN2", "1. Handicap a Dog"},
};

class StartUp : public ::testing::TestWithParam<Program> {};

TEST_P(StartUp, ColourQuestionWindowThenMenuInTheChosenColours) {
    for (char answer : {'Y', 'n'}) {
        Session s(*GetParam().edition);
        bool asked = false;
        // The hook acts on the first idle moment only. After that it types nothing and returns
        // false, and the run is expected to come back with the menu still displayed.
        s.headless.on_idle = [&](pc::Headless& hl, const pc::Display& d) {
            if (asked) return false;
            asked = true;
            // The question window: rows 10-12, columns 20-59, black on light grey, single frame.
            EXPECT_EQ(d.ch(10, 20), 218);
            EXPECT_EQ(d.ch(10, 59), 191);
            EXPECT_EQ(d.ch(12, 20), 192);
            EXPECT_EQ(d.ch(12, 59), 217);
            EXPECT_EQ(d.attr(11, 30), 0x70);
            EXPECT_EQ(pc::cells_text(d, 11, 23, 34), "Do you have a color monitor? (Y/N)");
            // Everything but y/Y/n/N is ignored.
            hl.type("x1\r\x1b ");
            hl.press_extended(pc::scan::F1);
            hl.press_extended(pc::scan::Up);
            hl.type(std::string(1, answer));
            return true;
        };
        EXPECT_EQ(s.run(), std::nullopt);
        const bool colour = answer == 'Y';
        // Both are bright white, 15: on blue the attribute is 1 * 16 + 15 = 0x1F, on black 0x0F.
        const uint8_t normal = colour ? 0x1F : 0x0F;
        EXPECT_EQ(s.context.screen.scheme.is_colour(), colour);
        EXPECT_EQ(s.text(9, 23, static_cast<int>(std::string(GetParam().line1).size())),
                  GetParam().line1);
        EXPECT_EQ(s.text(12, 23, 19), "4. Quit the Program");
        for (int r = 9; r <= 12; ++r) EXPECT_EQ(s.attr(r, 23), normal) << r;
        EXPECT_EQ(s.screen().border, colour ? 1 : 0);
        EXPECT_FALSE(s.screen().cursor_visible);
        // The menu background came from the screen driver.
        EXPECT_EQ(s.screen_driver.screens_drawn(), 1);
        EXPECT_EQ(s.screen().ch(1, 1), 201);
        // Which screen: the first command to the driver after the start-up command.
        std::string sent;
        // The low byte of each video BIOS event is the character sent. Joined in order, they must
        // equal the start-up command followed by the menu command, with nothing between or after;
        // index 1 is the colour menu and 0 the other.
        for (const auto& e : s.headless.events())
            if (e.kind == pc::Event::Kind::VideoBios) sent += static_cast<char>(int(e.a) & 0xFF);
        EXPECT_EQ(sent, std::string(GetParam().edition->startup_command) +
                            std::string(GetParam().edition->menu_commands[colour ? 1 : 0]));
    }
}

TEST_P(StartUp, OnlyDigitsOneToFourAct) {
    Session s(*GetParam().edition);
    s.headless.type("n");
    // The string is split before the 0, which would otherwise be read as a further digit of the
    // escape.
    s.headless.type(
        "x5\r\x1b"
        "0");
    s.headless.press_extended(pc::scan::F1);
    s.headless.type("1");   // back to a freshly drawn menu
    s.headless.type("2x");  // the about screen, left with a key
    EXPECT_EQ(s.run(), std::nullopt);
    // A single run shows that none of the ignored keys started the handicapper.
    EXPECT_EQ(s.handicapper<testing_support::NoHandicapper>().runs, 1);
    EXPECT_EQ(s.screen_driver.screens_drawn(), 4);  // drawn afresh after every action
    EXPECT_EQ(s.text(10, 23, 9), "2. About ");
}

// The program's name becomes part of the test's name, so it must be unique and made up of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothPrograms, StartUp, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) {
                             return std::string(info.param.edition->program_name);
                         });

TEST(StartUpShared, HelpAreaIsClearedInTheNormalColours) {
    Session s(harness::kEdition);
    // Answering yes makes the normal colours 0x1F, which the cleared cells are checked for below.
    s.headless.type("y");
    s.run();
    // Fills the whole screen with a mark in another colour, so that any cell the clearing touches
    // stands out.
    for (int r = 1; r <= 25; ++r) kit::QPRINT(s.machine, r, 1, std::string(80, '#'), 0x4E);
    shell::clear_help_area(s.context.screen);
    // The cleared area is rows 18 to 21, columns 2 to 60, which is 59 cells a row. Columns 1 and
    // 61 and the row above must keep their marks.
    for (int r = 18; r <= 21; ++r) {
        EXPECT_EQ(s.text(r, 1, 1), "#");
        EXPECT_EQ(s.text(r, 2, 59), std::string(59, ' '));
        EXPECT_EQ(s.attr(r, 2), 0x1F);
        EXPECT_EQ(s.text(r, 61, 1), "#");
    }
    EXPECT_EQ(s.text(17, 2, 1), "#");
}

}  // namespace
