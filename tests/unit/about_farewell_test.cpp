/*
 * Plays scripted keystrokes into the editions and reads back screen cells, attributes and video
 * calls to check two screens: the one that 2 opens from the menu, and the window left behind when
 * 4 quits. The keys are queued before run(), the first of them being the answer about colour. The
 * first test carries on inside the idle callback, while the program waits for a key; the second
 * looks at the screen only after run() has returned.
 */
#include <gtest/gtest.h>

#include "harness/edition.h"
#include "hound/edition.h"
#include "support/every_program.h"
#include "support/session.h"

namespace {

using testing_support::Session;

// Joins the low eight bits of each VideoBios event in order, so that a command sent one character
// per call can be searched for as a single string.
std::string sent_to_driver(const pc::Headless& h) {
    std::string sent;
    for (const auto& e : h.events())
        if (e.kind == pc::Event::Kind::VideoBios) sent += static_cast<char>(int(e.a) & 0xFF);
    return sent;
}

TEST(About, ShownUntilAnyKeyThenTheMenuAgain) {
    struct Case {
        const shell::Edition* edition;
        char colour;
        const char* command;
        const char* prompt;
    } cases[] = {
        {&harness::kEdition, 'n', "~x:s=ENHANC1/", "Strike any key to return to Main Menu. "},
        {&harness::kEdition, 'y', "~x:s=ENHANC2/", "Strike any key to return to Main Menu. "},
        {&hound::kEdition, 'n', "~x:s=enhanc1/", "Hit any key to return to Main Menu."},
        {&hound::kEdition, 'y', "~x:s=enhanc2/", "Hit any key to return to Main Menu."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edition->program_name) + " " + c.colour);
        Session s(*c.edition);
        s.headless.type(std::string(1, c.colour) + "2");
        int idle = 0;
        // Called when the program has no key left to read: the first call checks the screen and
        // presses a key, the second, back at the menu, returns false to end the run, which is why
        // run() gives no exit status below.
        s.headless.on_idle = [&](pc::Headless& hl, const pc::Display& d) {
            if (++idle > 1) return false;
            EXPECT_EQ(s.screen_driver.screens_drawn(), 2);
            EXPECT_NE(pc::row_text(d, 3).find("E N H A N C E D"), std::string::npos);
            const int len = static_cast<int>(std::string_view(c.prompt).size());
            // Centred by its full length, trailing space included: 39 characters start at column
            // 20, 35 at column 22.
            EXPECT_EQ(pc::cells_text(d, 25, (80 - len) / 2, len), c.prompt);
            EXPECT_EQ(d.attr(25, 1), c.colour == 'y' ? 0x1F : 0x0F);
            EXPECT_FALSE(d.cursor_visible);
            hl.press_extended(pc::scan::F1 + 4);  // a function key (F5) leaves it too
            return true;
        };
        EXPECT_EQ(s.run(), std::nullopt);
        EXPECT_EQ(idle, 2);
        EXPECT_NE(sent_to_driver(s.headless).find(c.command), std::string::npos);
        EXPECT_EQ(s.screen_driver.screens_drawn(), 3);  // the menu is drawn afresh
        EXPECT_EQ(s.text(12, 23, 19), "4. Quit the Program");
    }
}

TEST(Farewell, ThankYouWindowInBlackOnGreyEvenOnAColourDisplay) {
    for (const shell::Edition* edition : testing_support::every_edition()) {
        SCOPED_TRACE(edition->program_name);
        Session s(*edition);
        s.headless.type("y4");
        EXPECT_EQ(s.run(), 0);
        // The frame the terminal is left with is the finished window.
        const pc::Display& d = s.screen();
        EXPECT_EQ(d.cells, s.machine.display().cells);
        EXPECT_EQ(d.border, 0);
        EXPECT_EQ(d.ch(10, 8), 218);
        EXPECT_EQ(d.ch(10, 71), 191);
        EXPECT_EQ(d.ch(13, 8), 192);
        EXPECT_EQ(d.ch(13, 71), 217);
        const std::string line(edition->farewell_line);
        const int n = static_cast<int>(line.size());
        EXPECT_EQ(s.text(11, 40 - n / 2, n), line);
        EXPECT_EQ(s.text(12, 21, 38), "Don't forget to register your program!");
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                bool inside = r >= 10 && r <= 13 && c >= 8 && c <= 71;
                // ASSERT rather than EXPECT, so one wrong cell ends the test instead of reporting
                // up to 2000 of them.
                ASSERT_EQ(d.attr(r, c), inside ? 0x70 : 0x07) << r << "," << c;
                if (!inside) {
                    ASSERT_EQ(d.ch(r, c), ' ') << r << "," << c;
                }
            }
        EXPECT_EQ(s.context.screen.windows.window_count(), 1);  // nothing is removed
    }
}

}  // namespace
