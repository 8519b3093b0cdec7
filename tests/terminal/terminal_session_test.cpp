// Whole sessions of the real programs on a pseudo-terminal, as a user's terminal shows them:
// every common terminal type, colours, resizing, a terminal that is not UTF-8, and what a
// keystroke costs in bytes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/pty_terminal.h"

namespace {

using testing_support::PtyTerminal;

// The user's shell around the program: the command line before it, its exit status after.
constexpr const char* kFromAShell = "echo '$ run it'; \"$0\"; echo \"[exit $?]\"";

// After the end the program's screen is gone and its farewell stands on the terminal's own
// screen, below the command line and above what the shell writes next.
void expect_farewell_then_prompt(const PtyTerminal& t, const std::string& thanks) {
    const int n = static_cast<int>(thanks.size());
    EXPECT_FALSE(t.screen().alternate_screen());
    EXPECT_EQ(t.row(1).substr(0, 8), "$ run it") << t.screen_text();
    EXPECT_EQ(t.cells(2, 8, 2), "┌─") << t.screen_text();
    EXPECT_EQ(t.cells(3, 40 - n / 2, n), thanks);
    EXPECT_EQ(t.cells(4, 21, 38), "Don't forget to register your program!");
    EXPECT_EQ(t.cells(5, 70, 2), "─┘");
    EXPECT_EQ(t.bg(3, 30), 7);  // black on light grey, whatever the colour answer was
    EXPECT_EQ(t.fg(3, 30), 0);
    EXPECT_EQ(t.row(6).substr(0, 8), "[exit 0]");
    EXPECT_EQ(t.fg(6, 1), -1);  // the shell writes in the terminal's own colours again
    EXPECT_EQ(t.bg(6, 1), -1);
    EXPECT_TRUE(t.screen().cursor_visible());
    EXPECT_EQ(t.modes(), t.initial_modes());
}

TEST(TerminalSession, HarncapFromTheColourQuestionToTheFarewell) {
    PtyTerminal t(HARNCAP_BIN, {.shell = kFromAShell});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    EXPECT_TRUE(t.screen().alternate_screen());
    t.send("y");
    ASSERT_TRUE(t.wait_text("1. Handicap a Horse")) << t.screen_text();
    t.send("1");
    ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();

    // Post 9 in the second tier last race, post 2 now, 1:02:3 and 2:03:1, 3 lengths, 2
    // parked-out signs, a better driver this race, moving down, and the name last.
    t.send("\r9\r");
    ASSERT_TRUE(t.wait_text("Was the horse in the second tier in this race? (Y/N)"))
        << t.screen_text();
    t.send("y2\r102320313\r2NYD FLYER\x1b");
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    EXPECT_EQ(t.cells(2, 50, 6), " FLYER");
    EXPECT_EQ(t.cells(6, 24, 6), "1:02:3");
    EXPECT_EQ(t.cells(6, 43, 6), "2:03:1");
    EXPECT_EQ(t.cells(16, 62, 1), "D");
    t.send("y");
    ASSERT_TRUE(t.wait_text("The rating of this horse is 230")) << t.screen_text();
    EXPECT_EQ(t.fg(19, 14), 15);
    EXPECT_EQ(t.bg(19, 14), 4);
    ASSERT_TRUE(t.wait_text("Handicap another Horse? (Y/N)"));

    // Another horse starts from the defaults on a fresh screen.
    t.send("y");
    ASSERT_TRUE(t.wait_until([&] {
        return t.cells(2, 50, 6) == "      " && t.cells(6, 24, 6) == "1:00:0" &&
               t.screen_text().find("rating of this horse") == std::string::npos;
    })) << t.screen_text();
    t.send("\x1b");
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("The rating of this horse is 210")) << t.screen_text();
    t.send("n");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();

    // The about screen, left with a function key.
    t.send("2");
    ASSERT_TRUE(t.wait_text("Strike any key to return to Main Menu.")) << t.screen_text();
    t.send("\x1b[15~");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();

    t.send("4");
    ASSERT_TRUE(t.wait_text("[exit 0]")) << t.screen_text();
    expect_farewell_then_prompt(t, "Thank you for using the Quillmore Harness Handicapper");
}

TEST(TerminalSession, HoundcapFromTheColourQuestionToTheFarewell) {
    PtyTerminal t(HOUNDCAP_BIN, {.shell = kFromAShell});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("n");
    ASSERT_TRUE(t.wait_text("1. Handicap a Dog")) << t.screen_text();
    t.send("1");
    ASSERT_TRUE(t.wait_text("Dog's number and name")) << t.screen_text();

    // 31.50 s, A to B, box 1, two inside remarks, first turns 1 2 3 5, a beaten favourite.
    t.send("3 swift\r3150231201235yn");
    ASSERT_TRUE(t.wait_text("Enter dog's number, followed by a space and his name"))
        << t.screen_text();
    t.send("\x1b");
    ASSERT_TRUE(t.wait_text("Is this information correct? (Y/N)")) << t.screen_text();
    // Not correct: back to the form with everything kept.
    t.send("n");
    ASSERT_TRUE(t.wait_until([&] {
        return t.screen().cursor_visible() && t.screen().cursor_row() == 2;
    })) << t.screen_text();
    EXPECT_EQ(t.cells(2, 50, 7), "3 SWIFT");
    EXPECT_EQ(t.cells(4, 37, 5), "31.50");
    EXPECT_EQ(t.bg(4, 37), 7);
    t.send("\x1b");
    ASSERT_TRUE(t.wait_text("Is this information correct? (Y/N)")) << t.screen_text();
    t.send("Y");
    ASSERT_TRUE(t.wait_text("The rating of this dog is 121")) << t.screen_text();
    EXPECT_EQ(t.fg(19, 15), 15);  // the monochrome answer: bright white on black
    EXPECT_EQ(t.bg(19, 15), 0);
    ASSERT_TRUE(t.wait_text("Handicap another dog? (Y/N)"));

    t.send("y");
    ASSERT_TRUE(t.wait_until([&] {
        return t.cells(2, 50, 7) == "       " && t.cells(4, 37, 5) == "30.00" &&
               t.screen_text().find("rating of this dog") == std::string::npos;
    })) << t.screen_text();
    t.send("7 BLUE\r2800\x1b");
    ASSERT_TRUE(t.wait_text("Is this information correct? (Y/N)")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("The rating of this dog is 84")) << t.screen_text();
    t.send("n");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();

    t.send("2");
    ASSERT_TRUE(t.wait_text("Hit any key to return to Main Menu.")) << t.screen_text();
    t.send("\x1b[B");  // Down
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();

    t.send("4");
    ASSERT_TRUE(t.wait_text("[exit 0]")) << t.screen_text();
    expect_farewell_then_prompt(t, "Thank you for using the Quillmore Greyhound Handicapper");
}

// The keys as each terminal sends them while the program leaves its keypad modes alone,
// or in the application mode its terminfo entry describes.
struct TerminalKeys {
    const char* term;
    const char* how;
    std::string_view up, down, left, right, home, end, ins, del, f1, f5, f10, pgup, pgdn;
};
const TerminalKeys kTerminals[] = {
    {"xterm-256color", "application cursor keys", "\x1bOA", "\x1bOB", "\x1bOD", "\x1bOC", "\x1bOH",
     "\x1bOF", "\x1b[2~", "\x1b[3~", "\x1bOP", "\x1b[15~", "\x1b[21~", "\x1b[5~", "\x1b[6~"},
    {"xterm", "normal cursor keys", "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[H", "\x1b[F",
     "\x1b[2~", "\x1b[3~", "\x1bOP", "\x1b[15~", "\x1b[21~", "\x1b[5~", "\x1b[6~"},
    {"screen-256color", "tmux or screen", "\x1bOA", "\x1bOB", "\x1bOD", "\x1bOC", "\x1b[1~",
     "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x1bOP", "\x1b[15~", "\x1b[21~", "\x1b[5~", "\x1b[6~"},
    {"linux", "the console", "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[1~", "\x1b[4~",
     "\x1b[2~", "\x1b[3~", "\x1b[[A", "\x1b[[E", "\x1b[21~", "\x1b[5~", "\x1b[6~"},
    {"rxvt-unicode", "urxvt", "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[7~", "\x1b[8~",
     "\x1b[2~", "\x1b[3~", "\x1b[11~", "\x1b[15~", "\x1b[21~", "\x1b[5~", "\x1b[6~"},
};

TEST(TerminalSession, EveryTerminalTypeShowsTheSameScreensForTheSameKeys) {
    std::string first;
    for (const TerminalKeys& k : kTerminals) {
        SCOPED_TRACE(std::string(k.term) + ", " + k.how);
        PtyTerminal t(HARNCAP_BIN, {.term = k.term});
        ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
        // Cursor and function keys do not answer the question, nor choose in the menu.
        t.send(std::string(k.f1) + std::string(k.up) + "y" + std::string(k.pgdn) + "1");
        ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
        // " abcd", Home, Del: "ABCD"; End, Home, Right, Right, Ins, "x": "ABXCD"; function
        // keys, PgUp, Tab change nothing; Left, Left, "q": "AQXCD"; Down, Down, Up: field 2.
        std::string keys = " abcd";
        for (std::string_view key : {k.home, k.del, k.end, k.home, k.right, k.right, k.ins})
            keys += key;
        keys += "x";
        for (std::string_view key : {k.f1, k.f5, k.f10, k.pgup}) keys += key;
        keys += "\t";
        keys += std::string(k.left) + std::string(k.left) + "q";
        keys += std::string(k.down) + std::string(k.down) + std::string(k.up) + "5";
        t.send(keys);
        ASSERT_TRUE(t.wait_until([&] { return t.cells(4, 31, 2) == " 5"; })) << t.screen_text();
        t.settle(0.1);
        EXPECT_EQ(t.cells(2, 50, 6), "AQXCD ");
        EXPECT_EQ(t.cells(19, 8, 44), "Enter the horse's post position in LAST race");
        EXPECT_EQ(t.screen().cursor_row(), 4);
        EXPECT_EQ(t.screen().cursor_col(), 32);
        if (first.empty())
            first = t.screen_text();
        else
            EXPECT_EQ(t.screen_text(), first);
        t.send("\x1b");
        ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    }
}

TEST(TerminalSession, TheColourAnswerShowsBlueAsBlue) {
    struct Case {
        const char* term;
        const char* colorterm;
        int index;  // the palette entry, -2 for a 24-bit colour
    } cases[] = {
        {"xterm", "", 4},  // 8 colours
        {"xterm-256color", "", 4},
        {"linux", "", 4},
        {"xterm-256color", "COLORTERM=truecolor", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.colorterm);
        std::vector<std::string> env = {"HANDICAP_TIME_SCALE=0"};
        if (*c.colorterm) env.push_back(c.colorterm);
        PtyTerminal t(HARNCAP_BIN, {.term = c.term, .env = env});
        ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
        t.send("y");
        ASSERT_TRUE(t.wait_text("1. Handicap a Horse")) << t.screen_text();
        // Bright white on BIOS blue (1), which is ANSI's 4.
        EXPECT_EQ(t.bg(9, 23), c.index);
        const long bg = t.screen().shown_bg(9, 23);
        EXPECT_GT(bg & 0xFF, 0x80) << std::hex << bg;
        EXPECT_EQ(bg & 0xFFFF00, 0) << std::hex << bg;
        if (c.index == -2) {
            EXPECT_EQ(bg, 0x0000AA);  // the CGA's own blue
            EXPECT_EQ(t.screen().shown_fg(9, 23), 0xFFFFFF);
        }
        t.send("4");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

TEST(TerminalSession, EveryPassOfAnExplodingWindowReachesTheTerminal) {
    // The colour question's window, 3 x 40, grows from its centre by up to 4 columns a side
    // per pass: five boxes, each with its own top-left corner, even when nothing is paced.
    for (const char* scale : {"HANDICAP_TIME_SCALE=0", "HANDICAP_TIME_SCALE=1"}) {
        SCOPED_TRACE(scale);
        PtyTerminal t(HARNCAP_BIN, {.env = {scale, "HANDICAP_SOUND=off"}});
        ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
        const std::string& out = t.output();
        int corners = 0;
        for (size_t at = out.find("┌"); at != std::string::npos; at = out.find("┌", at + 1))
            ++corners;
        EXPECT_EQ(corners, 5);
    }
}

TEST(TerminalSession, ResizingBelowTheScreenAndBackLosesNothing) {
    PtyTerminal t(HARNCAP_BIN, {});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("y1");
    ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
    t.send(" star\r9\r");
    ASSERT_TRUE(t.wait_text("Was the horse in the second tier in this race? (Y/N)"))
        << t.screen_text();
    t.settle(0.1);
    const std::string drawn = t.screen_text();
    const std::string question = t.row(25);

    for (auto [rows, cols] : {std::pair{23, 80}, std::pair{25, 79}, std::pair{12, 40}}) {
        const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
        SCOPED_TRACE(size);
        t.resize(rows, cols);
        ASSERT_TRUE(t.wait_text("this one is " + size + ". Please enlarge it.")) << t.screen_text();
        EXPECT_NE(t.screen_text().find("needs a terminal of at least"), std::string::npos)
            << t.screen_text();
        EXPECT_EQ(t.screen_text().find("Name of the horse"), std::string::npos);
    }
    // What is typed while the screen cannot be seen is dropped, not acted on blindly: the
    // answer reaches the program (nothing is left unread) and the question is still there.
    // An empty queue alone does not say it: the pty may not have moved the byte into it yet.
    const long read_before = t.bytes_read_by_program();
    t.send("y");
    ASSERT_TRUE(t.wait_until(
        [&] { return t.bytes_read_by_program() > read_before && t.unread_input() == 0; }));

    // Large enough again: all of it back, the cursor where it was.
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_until([&] { return t.screen_text() == drawn; })) << t.screen_text();
    EXPECT_EQ(t.bg(4, 31), 7);

    // Larger, in the steps of a drag of the window's corner: the screen centred, with the
    // blue border around it, and never a cleared terminal on the way.
    const size_t mark = t.output().size();
    for (int step = 1; step <= 5; ++step) {
        t.resize(25 + step, 80 + 4 * step);
        t.settle(0.02);
    }
    ASSERT_TRUE(t.wait_until([&] { return t.cells(27, 11, 80) == question; })) << t.screen_text();
    EXPECT_EQ(t.output_since(mark).find("\x1b[2J"), std::string::npos);
    // The whole of the last repaint: its last rows of border come after the question's.
    ASSERT_TRUE(t.wait_until([&] {
        return t.cells(27, 11, 80) == question && t.bg(28, 50) == 4 && t.bg(30, 100) == 4;
    })) << t.screen_text();
    EXPECT_EQ(t.cells(4, 13, 17), "Name of the horse");
    for (auto [r, c] : {std::pair{1, 1}, {2, 50}, {3, 10}, {15, 1}, {15, 100}, {28, 50}, {30, 100}})
        EXPECT_EQ(t.bg(r, c), 4) << r << "," << c;
    EXPECT_EQ(t.cells(3, 11, 1), "╔");
    EXPECT_EQ(t.bg(3, 11), 4);

    // The program carries on where it was.
    t.send("y");
    ASSERT_TRUE(t.wait_until([&] {
        return t.screen_text().find("second tier") == std::string::npos;
    })) << t.screen_text();
    t.send("\x1b");
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
}

TEST(TerminalSession, ATerminalThatIsNotUtf8GetsPlainCharacterFrames) {
    for (const char* locale : {"LANG=C", "LC_ALL=POSIX"}) {
        SCOPED_TRACE(locale);
        PtyTerminal t(HARNCAP_BIN, {.env = {"HANDICAP_TIME_SCALE=0", locale}});
        ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
        EXPECT_EQ(t.cells(10, 20, 3), "+--") << t.screen_text();
        EXPECT_EQ(t.cells(11, 20, 1), "|");
        EXPECT_EQ(t.cells(12, 56, 4), "---+");
        t.send("y");
        ASSERT_TRUE(t.wait_text("1. Handicap a Horse")) << t.screen_text();
        EXPECT_EQ(t.cells(1, 1, 3), "+==");  // double lines
        EXPECT_EQ(t.cells(9, 1, 1), "|");
        t.send("4");
        EXPECT_EQ(t.wait_exit(), 0);
        for (unsigned char b : t.output()) ASSERT_LT(b, 0x80) << "a byte the terminal cannot show";
    }
}

// A character's overlong form, which no UTF-8 reader takes (a card's reader refuses it too), is
// no key: "any key" on the about screen waits on for the next, and the 4 after it is that key
// rather than the menu's "Quit".
TEST(TerminalSession, AFormThatIsNotUtf8IsNoKey) {
    PtyTerminal t(HOUNDCAP_BIN, {});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("n");
    ASSERT_TRUE(t.wait_text("1. Handicap a Dog")) << t.screen_text();
    t.send("2");
    ASSERT_TRUE(t.wait_text("any key to return to Main Menu.")) << t.screen_text();
    t.send("\xe0\x83\xa9");
    t.send("4");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    t.send("1");
    EXPECT_TRUE(t.wait_text("Dog's number and name")) << t.screen_text();
}

// What a stretch of output does to the terminal.
struct Writes {
    int moves = 0, styles = 0, glyphs = 0;
    std::string other;  // any other control sequence
};
Writes writes_of(std::string_view bytes) {
    Writes w;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = bytes[i];
        if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = i + 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
            const char final = end < bytes.size() ? bytes[end] : '?';
            if (final == 'H')
                ++w.moves;
            else if (final == 'm')
                ++w.styles;
            else
                w.other += bytes.substr(i, end - i + 1);
            i = end;
        } else if (b < 0x20 || b == 0x7f) {
            w.other += static_cast<char>(b);
        } else if ((b & 0xC0) != 0x80) {
            ++w.glyphs;  // one character, however many bytes its UTF-8 takes
        }
    }
    return w;
}

TEST(TerminalSession, AKeystrokeWritesOnlyWhatItChanged) {
    PtyTerminal t(HARNCAP_BIN, {});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.settle(0.1);

    // A refused key changes nothing on the screen: nothing is written.
    size_t mark = t.output().size();
    t.send("x\r5");
    t.settle(0.3);
    EXPECT_EQ(t.output_since(mark), "");

    t.send("y");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    t.settle(0.1);
    mark = t.output().size();
    t.send("x\x1b[A");
    t.settle(0.3);
    EXPECT_EQ(t.output_since(mark), "");

    t.send("1");
    ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
    t.settle(0.1);
    // One letter in the name: at most a move, a colour change and the glyph.
    mark = t.output().size();
    t.send("a");
    ASSERT_TRUE(t.wait_until([&] { return t.cells(2, 50, 1) == "A"; })) << t.screen_text();
    t.settle(0.1);
    Writes w = writes_of(t.output_since(mark));
    EXPECT_LE(w.moves, 1);
    EXPECT_LE(w.styles, 1);
    EXPECT_EQ(w.glyphs, 1);
    EXPECT_EQ(w.other, "");
    // The next letter lands where the terminal's cursor already is, in the same colours.
    mark = t.output().size();
    t.send("b");
    ASSERT_TRUE(t.wait_until([&] { return t.cells(2, 51, 1) == "B"; })) << t.screen_text();
    t.settle(0.1);
    EXPECT_EQ(t.output_since(mark), "B");
    // A cursor key inside the field moves the cursor and nothing else.
    mark = t.output().size();
    t.send("\x1b[D");
    t.settle(0.2);
    w = writes_of(t.output_since(mark));
    EXPECT_EQ(w.moves, 1);
    EXPECT_EQ(w.styles + w.glyphs, 0);
    EXPECT_EQ(t.screen().cursor_col(), 51);
}

}  // namespace

namespace {

// A terminal's answers to queries it was sent by something else (a colour report, a DCS
// reply) arrive as input: they are no keys, and above all no Esc that would end the form.
TEST(TerminalSession, ATerminalsColourReportAndDcsReplyLeaveAnOpenFormOpen) {
    PtyTerminal t(HARNCAP_BIN, {});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("1. Handicap a Horse")) << t.screen_text();
    t.send("1");
    ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
    t.send(" A");
    ASSERT_TRUE(t.wait_until([&] { return t.cells(2, 50, 2) == " A"; })) << t.screen_text();
    t.send("\x1b]11;rgb:0000/0000/aaaa\x1b\\");
    t.send("\x1bP1$r0;1m\x1b\\");
    t.send("\x1b]10;rgb:ffff/ffff/ffff\x07");
    // The next key lands in the same field: the form is still being edited.
    t.send("B");
    ASSERT_TRUE(t.wait_until([&] { return t.cells(2, 50, 3) == " AB"; })) << t.screen_text();
    EXPECT_EQ(t.screen_text().find("Are you through"), std::string::npos) << t.screen_text();
}

}  // namespace
