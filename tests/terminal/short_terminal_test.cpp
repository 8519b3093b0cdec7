// Whole sessions of both programs on a terminal of 80 x 24, the default window of most
// terminals, in colour and monochrome: every question and message on the bottom line comes up
// on the terminal's last line, the rest of the screen stands where it stands on 25 rows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/pty_terminal.h"
#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PtyTerminal;
using testing_support::slurp;
using testing_support::trimmed;

constexpr const char* kFromAShell = "echo '$ run it'; \"$0\"; echo \"[exit $?]\"";

struct ProgramRun {
    const char* name;
    const char* binary;
    bool horse;
    bool colour;
};

class ShortTerminal : public ::testing::TestWithParam<ProgramRun> {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/handicap-short-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// The bottom line, on the terminal's last line.
void expect_on_last_line(PtyTerminal& t, const std::string& text) {
    ASSERT_TRUE(t.wait_until([&] { return trimmed(t.row(24)) == text; }))
        << "waiting for \"" << text << "\" on line 24\n"
        << t.screen_text();
}

// The frame's bottom edge on the last line while the bottom line is empty: both its corners,
// waited for together, as the line may come in more than one write.
void expect_frame_edge(PtyTerminal& t) {
    ASSERT_TRUE(t.wait_until([&] {
        return t.cells(24, 1, 2) == "╚═" && t.cells(24, 79, 2) == "═╝";
    })) << t.screen_text();
}

TEST_P(ShortTerminal, AWholeSessionShowsEveryQuestionAndMessage) {
    const ProgramRun& run = GetParam();
    const fs::path sheets = dir / "sheets.txt";
    PtyTerminal t(run.binary,
                  {.rows = 24,
                   .cols = 80,
                   .env = {"HANDICAP_TIME_SCALE=0", "HANDICAP_SOUND=off", "HOME=" + dir.string(),
                           "HANDICAP_PRINTER=file:" + sheets.string()},
                   .shell = kFromAShell});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    EXPECT_EQ(t.screen_text().find("needs a terminal"), std::string::npos);
    t.send(run.colour ? "y" : "n");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    expect_frame_edge(t);
    EXPECT_EQ(t.bg(12, 30), run.colour ? 4 : 0);
    t.send("1");

    if (run.horse) {
        ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
        EXPECT_EQ(t.cells(1, 1, 1), "╔");
        t.send("\r9\r");
        expect_on_last_line(t, "Was the horse in the second tier in this race? (Y/N)");
        // Answered: the bottom line stays in view, empty, until the screen changes.
        t.send("y2");
        expect_frame_edge(t);
        t.send("\r102320313\rx");
        expect_on_last_line(t, "Only numeric values can be entered here. Please re-enter.");
        EXPECT_EQ(t.bg(24, 20), 7);  // black on light grey
        EXPECT_EQ(t.cells(23, 18, 46), "Describe the horse's last race, then press Esc");
        t.send("2NYD FLYER\x1b");
        ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
        EXPECT_EQ(t.cells(2, 50, 6), " FLYER");
        EXPECT_EQ(t.cells(16, 62, 1), "D");
        t.send("y");
        ASSERT_TRUE(t.wait_text("The rating of this horse is 230")) << t.screen_text();
        ASSERT_TRUE(t.wait_text("Handicap another Horse? (Y/N)")) << t.screen_text();
    } else {
        ASSERT_TRUE(t.wait_text("Dog's number and name")) << t.screen_text();
        t.send("3 swift\rx");
        expect_on_last_line(t, "Only numeric values can be entered here. Please re-enter.");
        t.send("3150231201235yn");
        // Past the last field: back in the first, with its help.
        ASSERT_TRUE(t.wait_text("Enter dog's number, followed by a space and his name"))
            << t.screen_text();
        t.send("\x1b");
        ASSERT_TRUE(t.wait_text("Is this information correct? (Y/N)")) << t.screen_text();
        EXPECT_EQ(t.cells(4, 37, 5), "31.50");
        t.send("y");
        ASSERT_TRUE(t.wait_text("The rating of this dog is 121")) << t.screen_text();
        ASSERT_TRUE(t.wait_text("Handicap another dog? (Y/N)")) << t.screen_text();
    }
    t.send("n");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();

    t.send("2");
    ASSERT_TRUE(t.wait_text("Choose 3 on the Main Menu to print a registration form"))
        << t.screen_text();
    expect_on_last_line(t, run.horse ? "Strike any key to return to Main Menu."
                                     : "Hit any key to return to Main Menu.");
    t.send(" ");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    expect_frame_edge(t);

    t.send("3");
    ASSERT_TRUE(t.wait_text("R E G I S T R A T I O N")) << t.screen_text();
    EXPECT_NE(t.row(23).find("Greyhound Handicapper"), std::string::npos) << t.screen_text();
    t.send("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[Bx");
    expect_on_last_line(t, "Only 'Y' or 'N' can be entered here. Please re-enter.");
    t.send("\x1b");
    expect_on_last_line(t, "Is this information correct? (Y/N)");
    t.send("y");
    expect_on_last_line(t, "Print the registration form now? (Y/N)");
    t.send("y");
    expect_on_last_line(t, "Prepare printer and strike any key to continue");
    t.send(" ");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    expect_on_last_line(t, "The order sheet went to ~/sheets.txt.");
    EXPECT_NE(slurp(sheets).find("Software Registration Form"), std::string::npos);

    t.send("4");
    ASSERT_TRUE(t.wait_text("[exit 0]")) << t.screen_text();
    EXPECT_NE(t.screen_text().find("Don't forget to register your program!"), std::string::npos)
        << t.screen_text();
    EXPECT_FALSE(t.screen().alternate_screen());
    EXPECT_EQ(t.modes(), t.initial_modes());
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ShortTerminal,
                         ::testing::Values(ProgramRun{"harncap_colour", HARNCAP_BIN, true, true},
                                           ProgramRun{"harncap_mono", HARNCAP_BIN, true, false},
                                           ProgramRun{"houndcap_colour", HOUNDCAP_BIN, false, true},
                                           ProgramRun{"houndcap_mono", HOUNDCAP_BIN, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Growing from 24 rows to 25 shows the frame's edge and the bottom line each on its own row,
// and back again; too few rows ask for more and carry on where the program was.
TEST(ShortTerminalResize, TheViewFollowsTheTerminalsRows) {
    PtyTerminal t(HARNCAP_BIN, {.rows = 24, .cols = 80});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("y1\r9\r");
    ASSERT_TRUE(t.wait_until([&] {
        return trimmed(t.row(24)) == "Was the horse in the second tier in this race? (Y/N)";
    })) << t.screen_text();
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_until([&] {
        return trimmed(t.row(25)) == "Was the horse in the second tier in this race? (Y/N)" &&
               t.cells(24, 1, 2) == "╚═";
    })) << t.screen_text();
    t.resize(23, 80);
    ASSERT_TRUE(t.wait_text("this one is 80 x 23. Please enlarge it.")) << t.screen_text();
    EXPECT_NE(t.screen_text().find("Drag a corner of its window"), std::string::npos);
    t.resize(24, 80);
    ASSERT_TRUE(t.wait_until([&] {
        return trimmed(t.row(24)) == "Was the horse in the second tier in this race? (Y/N)" &&
               t.cells(2, 3, 17) == "Name of the horse";
    })) << t.screen_text();
    t.send("y2");
    ASSERT_TRUE(t.wait_until([&] { return t.cells(24, 1, 2) == "╚═"; })) << t.screen_text();
    t.send("\x1b");
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
}

}  // namespace
