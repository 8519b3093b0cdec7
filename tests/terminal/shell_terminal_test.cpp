// The shell's menu actions through the real binaries: the farewell left in the terminal, and
// the order sheet reaching a print spooler or a file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/program_steps.h"
#include "support/pty_terminal.h"
#include "support/text_files.h"

namespace {

using testing_support::slurp;

namespace fs = std::filesystem;
using testing_support::PtyTerminal;

TEST(ShellTerminal, TheThankYouWindowStaysAfterTheProgramEnds) {
    struct Case {
        const char* binary;
        const char* line;
    } cases[] = {
        {HARNCAP_BIN, "Thank you for using the Quillmore Harness Handicapper"},
        {HOUNDCAP_BIN, "Thank you for using the Quillmore Greyhound Handicapper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary);
        PtyTerminal t(c.binary, {});
        ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)"));
        t.send("y");
        ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
        t.send("4");
        ASSERT_EQ(t.wait_exit(), 0);
        // The program is gone; what it left is the terminal's own screen now: the window
        // without the blank rows above it, where the program was started, and room below.
        const std::string line = c.line;
        const int n = static_cast<int>(line.size());
        EXPECT_EQ(t.cells(1, 8, 2), "┌─") << t.screen_text();
        EXPECT_EQ(t.cells(2, 40 - n / 2, n), line) << t.screen_text();
        EXPECT_EQ(t.cells(3, 21, 38), "Don't forget to register your program!");
        EXPECT_EQ(t.cells(4, 70, 2), "─┘");
        EXPECT_EQ(t.fg(2, 30), 0);  // black on light grey, though the answer was colour
        EXPECT_EQ(t.bg(2, 30), 7);
        EXPECT_EQ(t.cells(5, 1, 80), std::string(80, ' '));  // the prompt's room below
    }
}

TEST(ShellTerminal, KeysTypedDuringTheTitleReachTheMenu) {
    PtyTerminal t(HOUNDCAP_BIN, {.env = {"HANDICAP_TIME_SCALE=0.2"}});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)"));
    t.send("n");
    ASSERT_TRUE(t.wait_text("Proudly Presents...")) << t.screen_text();
    t.send("2");  // the about screen, chosen before the menu is there
    ASSERT_TRUE(t.wait_text("For Greyhounds")) << t.screen_text();
    ASSERT_TRUE(t.wait_text("Hit any key to return to Main Menu.", 20)) << t.screen_text();
    EXPECT_NE(t.screen_text().find("E N H A N C E D"), std::string::npos);
    t.send("\x1bOP");  // F1
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
}

struct Printing : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        std::string tmpl_path = testing_support::scratch_template("handicap-print-");
        char* tmpl = tmpl_path.data();
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "bin");
    }
    void TearDown() override { fs::remove_all(dir); }

    // houndcap's order form with its defaults, printed; returns what the message bar said.
    std::string order(std::vector<std::string> env, const std::string& expect_on_bar) {
        env.push_back("HANDICAP_TIME_SCALE=0");
        env.push_back("HOME=" + dir.string());
        PtyTerminal t(HOUNDCAP_BIN, {.env = env});
        testing_support::up_to_the_printout(t);
        t.send(" ");
        EXPECT_TRUE(t.wait_text(expect_on_bar)) << t.row(25);
        std::string bar = t.row(25);
        t.send("4");
        EXPECT_EQ(t.wait_exit(), 0);
        return bar;
    }
    void stand_in_lp(const std::string& body) {
        fs::path lp = dir / "bin" / "lp";
        std::ofstream(lp) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(lp, fs::perms::owner_all);
    }
    std::string path_with_lp() const { return "PATH=" + (dir / "bin").string() + ":/usr/bin:/bin"; }
};

TEST_F(Printing, TheSheetGoesToTheSpooler) {
    stand_in_lp("printf '%s\\n' \"$@\" > '" + (dir / "args").string() + "'\ncat > '" +
                (dir / "stdin").string() + "'");
    order({path_with_lp()}, "The order sheet went to the printer.");
    EXPECT_EQ(slurp(dir / "args"), "-s\n-t\nhoundcap order sheet\n");
    const std::string sheet = slurp(dir / "stdin");
    EXPECT_NE(sheet.find("\n    1 Greyhound Handicapper\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("\n    Total registion fee: $30.00\n"), std::string::npos);
    EXPECT_EQ(sheet.substr(sheet.size() - 4), "=\n\f\n");
    EXPECT_FALSE(fs::exists(dir / "houndcap-order-sheets.txt"));
}

TEST_F(Printing, ARefusedSheetIsSavedAndTheReasonShown) {
    stand_in_lp("cat >/dev/null; echo 'lp: Error - no default destination available.' >&2; exit 1");
    // A queue named: the spooler's own words are shown, not whether it has a printer at all.
    order({path_with_lp(), "LPDEST=office"},
          "lp: Error - no default destination available. -- sheet in ...-order-sheets.txt");
    EXPECT_NE(slurp(dir / "houndcap-order-sheets.txt").find("1 Greyhound Handicapper"),
              std::string::npos);
}

TEST_F(Printing, WithoutASpoolerOrWhenAskedTheSheetGoesToAFile) {
    order({"PATH=" + (dir / "bin").string()},
          "No print spooler (lp) here -- sheet in ~/houndcap-order-sheets.txt");
    EXPECT_NE(slurp(dir / "houndcap-order-sheets.txt").find("1 Greyhound Handicapper"),
              std::string::npos);

    const std::string asked = (dir / "asked.txt").string();
    order({path_with_lp(), "HANDICAP_PRINTER=file:" + asked},
          "The order sheet went to ~/asked.txt.");
    EXPECT_NE(slurp(asked).find("1 Greyhound Handicapper"), std::string::npos);
}

}  // namespace
