// The real binaries' command line: answers on the right stream with the right status, the
// start-up options and NO_COLOR on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/pty_terminal.h"

namespace {

using testing_support::PtyTerminal;

using testing_support::Ran;
using testing_support::run;

TEST(CommandLine, AnswersOnTheRightStreamWithTheRightStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out_starts;  // "" for nothing at all
        const char* err;         // the whole of stderr
    } const cases[] = {
        {{"--help"}, 0, "Usage: harncap [OPTION]...\n", ""},
        {{"-h"}, 0, "Usage: harncap [OPTION]...\n", ""},
        {{"--version"}, 0, "harncap 1.", ""},
        {{"-V"}, 0, "harncap 1.", ""},
        {{"--help", "extra"},
         2,
         "",
         "harncap: unexpected argument 'extra' (try 'harncap --help')\n"},
        {{"--", "--help"}, 2, "", "harncap: unexpected argument '--help' (try 'harncap --help')\n"},
        {{"--bogus"}, 2, "", "harncap: unknown option '--bogus' (try 'harncap --help')\n"},
        {{"-x"}, 2, "", "harncap: unknown option '-x' (try 'harncap --help')\n"},
        {{"--colour", "--mono"},
         2,
         "",
         "harncap: '--colour' and '--mono' cannot both be given (try 'harncap --help')\n"},
        // A race name that would turn the line around is refused, and said escaped.
        {{"--card", "c.csv", "--race",
          "3\xe2\x80\xae"
          "A"},
         2,
         "",
         "harncap: option '--race' needs a name of printable UTF-8 text, not '3\\u202eA' (try "
         "'harncap --help')\n"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const auto& a : c.args) what += " " + a;
        SCOPED_TRACE(what);
        const Ran ran = run(HARNCAP_BIN, c.args);
        EXPECT_EQ(ran.status, c.status);
        EXPECT_EQ(ran.out.rfind(c.out_starts, 0), 0u) << ran.out;
        if (!*c.out_starts) {
            EXPECT_EQ(ran.out, "");
        }
        EXPECT_EQ(ran.err, c.err);
    }
    // The help shows the home directory as "~", whoever built or runs it.
    const Ran help = run(HOUNDCAP_BIN, {"--help"});
    EXPECT_NE(help.out.find("appended to ~/houndcap-order-sheets.txt\n"), std::string::npos)
        << help.out;
}

TEST(CommandLine, AFailedWriteOfTheHelpOrVersionIsAnError) {
    struct Case {
        const char* arg;
        const char* out;
        const char* err;
    } const cases[] = {
        {"--version", "/dev/full", "houndcap: cannot write the version: No space left on device\n"},
        {"--help", "/dev/full", "houndcap: cannot write the help text: No space left on device\n"},
        {"--version", "-", "houndcap: cannot write the version: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arg) + " > " + c.out);
        const Ran ran = run(HOUNDCAP_BIN, {c.arg}, c.out);
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err, c.err);
    }
}

TEST(CommandLine, NoTitleGoesStraightToTheMenuAfterTheQuestion) {
    // At full pacing: the title sequence would take 15 s and play its tune.
    PtyTerminal t(HARNCAP_BIN,
                  {.env = {"HANDICAP_TIME_SCALE=1", "HANDICAP_SOUND=off"}, .args = {"--no-title"}});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("1. Handicap a Horse", 5)) << t.screen_text();
    EXPECT_EQ(t.output().find("Proudly Presents"), std::string::npos);
    EXPECT_EQ(t.bg(9, 23), 4);
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(CommandLine, ColourAndMonoAnswerTheColourQuestion) {
    struct Case {
        std::vector<std::string> args;
        int menu_bg;  // BIOS blue is ANSI 4
    } const cases[] = {
        {{"--colour"}, 4},
        {{"--mono"}, 0},
        {{"--mono", "--no-title"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        PtyTerminal t(HOUNDCAP_BIN, {.args = c.args});
        ASSERT_TRUE(t.wait_text("1. Handicap a Dog")) << t.screen_text();
        EXPECT_EQ(t.bg(9, 23), c.menu_bg);
        EXPECT_EQ(t.output().find("color monitor"), std::string::npos);
        // The title sequence still plays unless it is skipped too.
        EXPECT_EQ(t.output().find("Proudly Presents") != std::string::npos, c.args.size() == 1);
        t.send("4");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

// The screen row by row, each row's text followed by every cell's look: colours and
// attributes.
using Rows = std::vector<std::string>;
Rows rows_of(const PtyTerminal& t) {
    Rows rows;
    const auto& s = t.screen();
    for (int r = 1; r <= 25; ++r) {
        std::string row = t.row(r) + " |";
        for (int c = 1; c <= 80; ++c) {
            row.append(" ").append(std::to_string(s.fg(r, c)));
            row.append("/").append(std::to_string(s.bg(r, c)));
            row.append(s.bold(r, c) ? "b" : "").append(s.underline(r, c) ? "u" : "");
            row.append(s.blink(r, c) ? "k" : "").append(s.reverse(r, c) ? "r" : "");
        }
        rows.push_back(row);
    }
    return rows;
}

// The screen once it has stopped changing: a frame can arrive in more than one read.
Rows still_screen(PtyTerminal& t) {
    Rows now = rows_of(t);
    for (int i = 0; i < 50; ++i) {
        t.settle(0.1);
        Rows later = rows_of(t);
        if (later == now) break;
        now = later;
    }
    return now;
}

TEST(CommandLine, NoColorLooksLikeATerminalWithoutColour) {
    // The colour question, the colour menu and the entry screen with its black-on-grey fields.
    auto session = [](PtyTerminal& t, std::vector<Rows>& seen) {
        EXPECT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
        seen.push_back(still_screen(t));
        t.send("y");
        EXPECT_TRUE(t.wait_text("1. Handicap a Horse")) << t.screen_text();
        seen.push_back(still_screen(t));
        t.send("1");
        EXPECT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
        seen.push_back(still_screen(t));
    };
    std::vector<Rows> no_color, mono;
    {
        PtyTerminal t(HARNCAP_BIN, {.env = {"HANDICAP_TIME_SCALE=0", "NO_COLOR=1"}});
        session(t, no_color);
        // Nothing in colour, yet bright text is bold and the fields are reversed.
        EXPECT_EQ(t.fg(9, 23), -1);
        EXPECT_EQ(t.bg(9, 23), -1);
        EXPECT_TRUE(t.bold(2, 2)) << t.row(2);
        EXPECT_TRUE(t.screen().reverse(2, 50)) << t.row(2);
        int coloured = 0;
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) coloured += t.fg(r, c) != -1 || t.bg(r, c) != -1;
        EXPECT_EQ(coloured, 0);
    }
    {
        PtyTerminal t(HARNCAP_BIN, {.term = "xterm-mono"});
        session(t, mono);
    }
    ASSERT_EQ(no_color.size(), 3u);
    ASSERT_EQ(mono.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        for (size_t r = 0; r < 25; ++r)
            EXPECT_EQ(no_color[i][r], mono[i][r]) << "screen " << i << ", row " << r + 1;

    // An empty NO_COLOR asks for nothing.
    PtyTerminal t(HARNCAP_BIN, {.env = {"HANDICAP_TIME_SCALE=0", "NO_COLOR="}});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)"));
    t.send("y");
    ASSERT_TRUE(t.wait_text("1. Handicap a Horse")) << t.screen_text();
    EXPECT_EQ(t.bg(9, 23), 4);
}

}  // namespace
