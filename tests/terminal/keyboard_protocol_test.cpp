// The keyboard protocol on a pseudo-terminal: the test plays a terminal that knows it (as
// kitty, foot or WezTerm do), one that does not (libvterm, as xterm), and one that answers
// no query at all; the real programs run in each.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/program_files.h"
#include "support/pty_terminal.h"
#include "support/text_files.h"

namespace {

using testing_support::PtyTerminal;

// Keys as a terminal sends them, by the keyboard flags in force.
enum class Press { Esc, Alt1, CtrlC, CtrlBackslash, CtrlZ };

// The terminal's side of the protocol: it answers the query for its flags before the device
// attributes that follow it, keeps a stack of flags for each screen, and sends keys by the
// flags on top of the stack of the screen shown.
class ProtocolTerminal {
  public:
    // One that answers the query but ignores a push stands for a terminal that only half
    // knows the protocol.
    explicit ProtocolTerminal(bool takes_a_push = true) : takes_a_push_(takes_a_push) {}

    std::string answer(std::string_view output, std::string replies) {
        std::string before;
        for (char c : output) {
            if (!in_sequence_) {
                if (c == '\x1b') in_sequence_ = true, seq_.clear();
                continue;
            }
            seq_ += c;
            if (seq_.size() == 1 && c != '[') {
                in_sequence_ = false;
            } else if (seq_.size() > 1 && c >= 0x40 && c <= 0x7E) {
                in_sequence_ = false;
                if (std::string reply = control(seq_.substr(1)); !reply.empty()) before += reply;
            }
        }
        return before + replies + std::exchange(typed_, std::string());
    }

    // Keys typed as the query comes, sent right behind the answers: they are on their way
    // before the push can reach the terminal, so they come as keys without the protocol.
    void type_ahead(std::string keys) { typed_ = std::move(keys); }

    int flags() const {
        const std::vector<int>& s = stacks_[alternate_];
        return s.empty() ? 0 : s.back();
    }
    size_t depth(bool alternate) const { return stacks_[alternate].size(); }
    // What it was told, in order: "alt", "main", "push 1", "pop", "query".
    const std::vector<std::string>& log() const { return log_; }

    std::string press(Press p) const {
        const bool coded = flags() & 1;
        switch (p) {
            case Press::Esc:
                return coded ? "\x1b[27u" : "\x1b";
            case Press::Alt1:
                return coded ? "\x1b[49;3u"
                             : "\x1b"
                               "1";
            case Press::CtrlC:
                return coded ? "\x1b[99;5u" : "\x03";
            case Press::CtrlBackslash:
                return coded ? "\x1b[92;5u" : "\x1c";
            case Press::CtrlZ:
                return coded ? "\x1b[122;5u" : "\x1a";
        }
        return {};
    }

  private:
    // One control sequence after ESC [ ; what the terminal answers to it.
    std::string control(const std::string& s) {
        if (s == "?1049h" || s == "?1049l") {
            alternate_ = s.back() == 'h';
            log_.push_back(alternate_ ? "alt" : "main");
        }
        if (s.back() != 'u') return {};
        std::vector<int>& stack = stacks_[alternate_];
        const std::string n = s.substr(1, s.size() - 2);
        if (s[0] == '?') {
            log_.push_back("query");
            return "\x1b[?" + std::to_string(flags()) + "u";
        }
        if (s[0] == '>') {
            if (takes_a_push_) stack.push_back(n.empty() ? 0 : std::stoi(n));
            log_.push_back("push " + n);
        } else if (s[0] == '<') {
            for (int i = n.empty() ? 1 : std::stoi(n); i > 0 && !stack.empty(); --i)
                stack.pop_back();
            log_.push_back("pop");
        }
        return {};
    }

    bool takes_a_push_;
    std::string typed_;
    bool in_sequence_ = false;
    std::string seq_;
    bool alternate_ = false;
    std::vector<int> stacks_[2];
    std::vector<std::string> log_;
};

PtyTerminal::Options playing(ProtocolTerminal& k, PtyTerminal::Options o = {}) {
    o.answer = [&k](std::string_view out, std::string replies) {
        return k.answer(out, std::move(replies));
    };
    return o;
}

// A terminal that answers nothing, not even the device attributes.
PtyTerminal::Options mute(PtyTerminal::Options o = {}) {
    o.answer = [](std::string_view, std::string) { return std::string(); };
    return o;
}

void expect_terminal_given_back(const PtyTerminal& t) {
    EXPECT_EQ(t.modes(), t.initial_modes());
    EXPECT_TRUE(t.screen().cursor_visible());
    EXPECT_FALSE(t.screen().alternate_screen());
    EXPECT_EQ(t.unread_input(), 0);
}

// Pushed on the program's own screen (and asked whether it took), popped before it leaves it:
// the stacks end as they were.
void expect_pushed_and_popped(const ProtocolTerminal& k) {
    const std::vector<std::string> once = {"query", "push 1", "query", "pop", "main"};
    std::vector<std::string> seen;
    for (const std::string& e : k.log())
        if (e != "alt") seen.push_back(e);
    EXPECT_EQ(seen, once) << testing::PrintToString(k.log());
    EXPECT_EQ(k.depth(false), 0u);
    EXPECT_EQ(k.depth(true), 0u);
}

bool harncap_form(PtyTerminal& t) {
    return t.wait_until([&] {
        return t.screen_text().find("Name of the horse") != std::string::npos &&
               t.screen().cursor_row() == 2 && t.screen().cursor_col() == 50;
    });
}

// harncap in its horse form, on a terminal that has the protocol pushed.
void start_in_the_form(PtyTerminal& t, const ProtocolTerminal& k) {
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    ASSERT_TRUE(t.wait_until([&] { return k.flags() == 1; }));
    EXPECT_TRUE(t.screen().alternate_screen());
    t.send("y1");
    ASSERT_TRUE(harncap_form(t)) << t.screen_text();
    t.send(" star");
    ASSERT_TRUE(t.wait_until([&] { return t.cells(2, 51, 4) == "STAR"; })) << t.screen_text();
}

TEST(KeyboardProtocol, EscEndsTheFormAtOnceAndASlowArrowStaysAnArrow) {
    // A lone Esc would wait ten seconds; with the protocol nothing waits.
    ProtocolTerminal k;
    PtyTerminal t(HARNCAP_BIN, playing(k, {.env = {"HANDICAP_TIME_SCALE=0", "ESCDELAY=10000"}}));
    start_in_the_form(t, k);
    // A Down arrow split by a slow link moves down and does not end the form.
    t.send("\x1b");
    t.settle(0.3);
    t.send("[B");
    ASSERT_TRUE(t.wait_until([&] { return t.screen().cursor_row() != 2; })) << t.screen_text();
    EXPECT_EQ(t.screen_text().find("Are you through"), std::string::npos);
    t.send(k.press(Press::Esc));
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)", 5)) << t.screen_text();
    t.send("yn4");
    ASSERT_EQ(t.wait_exit(), 0);
    expect_pushed_and_popped(k);
    expect_terminal_given_back(t);
}

TEST(KeyboardProtocol, AltDigitAtTheMenuIsAnExtendedKeyAndDropped) {
    ProtocolTerminal k;
    PtyTerminal t(HARNCAP_BIN, playing(k));
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    ASSERT_TRUE(t.wait_until([&] { return k.flags() == 1; }));
    t.send("y");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    // The 2 after Alt-1 is the menu's next key: the about screen, where a 1 taken would have
    // opened the form.
    t.send(k.press(Press::Alt1));
    t.send("2");
    ASSERT_TRUE(t.wait_text("Strike any key to return to Main Menu.")) << t.screen_text();
    EXPECT_EQ(t.screen_text().find("Name of the horse"), std::string::npos) << t.screen_text();
    t.send(" ");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    t.send("1");
    ASSERT_TRUE(harncap_form(t)) << t.screen_text();
}

TEST(KeyboardProtocol, WithoutItAltDigitIsEscAndTheDigitAsBefore) {
    PtyTerminal t(HARNCAP_BIN, {});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    t.send(
        "\x1b"
        "1");
    ASSERT_TRUE(harncap_form(t)) << t.screen_text();
}

TEST(KeyboardProtocol, PoppedOnEveryWayOut) {
    struct Case {
        const char* how;
        Press key;  // pressed, unless a signal is sent
        int signal;
        int status;
    } cases[] = {
        {"Ctrl-C", Press::CtrlC, 0, 130},
        {"Ctrl-\\", Press::CtrlBackslash, 0, 131},
        {"kill", Press::Esc, SIGTERM, 143},
        {"kill -HUP", Press::Esc, SIGHUP, 129},
        {"a crash", Press::Esc, SIGSEGV, 128 + SIGSEGV},
        {"an abort", Press::Esc, SIGABRT, 128 + SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ProtocolTerminal k;
        PtyTerminal t(HARNCAP_BIN, playing(k));
        start_in_the_form(t, k);
        if (c.signal)
            kill(t.pid(), c.signal);
        else
            t.send(k.press(c.key));
        ASSERT_EQ(t.wait_exit(), c.status);
        expect_pushed_and_popped(k);
        expect_terminal_given_back(t);
    }
    // From the menu, the normal way.
    ProtocolTerminal k;
    PtyTerminal t(HOUNDCAP_BIN, playing(k));
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    ASSERT_TRUE(t.wait_until([&] { return k.flags() == 1; }));
    t.send("n4");
    ASSERT_EQ(t.wait_exit(), 0);
    expect_pushed_and_popped(k);
    EXPECT_NE(t.screen_text().find("Thank you for using"), std::string::npos);
}

TEST(KeyboardProtocol, CtrlZPopsAndFgPushesAgain) {
    ProtocolTerminal k;
    PtyTerminal t(HARNCAP_BIN,
                  playing(k, {.shell = "set -m; \"$0\"; echo \"[stopped $?]\"; read line; fg; "
                                       "echo \"[exit $?]\""}));
    start_in_the_form(t, k);
    t.send(k.press(Press::CtrlZ));
    ASSERT_TRUE(t.wait_text("[stopped 148]")) << t.screen_text();
    EXPECT_EQ(k.depth(true), 0u);
    EXPECT_EQ(k.flags(), 0);  // the shell gets keys as it knows them
    EXPECT_EQ(t.modes(), t.initial_modes());

    t.send("\r");
    ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
    ASSERT_TRUE(t.wait_until([&] { return k.flags() == 1; }));
    EXPECT_EQ(k.depth(true), 1u);
    t.send(k.press(Press::Esc));
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    t.send("yn4");
    ASSERT_TRUE(t.wait_text("[exit 0]")) << t.screen_text();
    EXPECT_EQ(k.depth(false), 0u);
    EXPECT_EQ(k.depth(true), 0u);
    const std::vector<std::string> twice = {"push 1", "pop", "push 1", "pop"};
    std::vector<std::string> pushes;
    for (const std::string& e : k.log())
        if (e == "push 1" || e == "pop") pushes.push_back(e);
    EXPECT_EQ(pushes, twice);
}

TEST(KeyboardProtocol, AStopFromOutsideKeepsOneEntryOnTheStack) {
    ProtocolTerminal k;
    PtyTerminal t(HARNCAP_BIN, playing(k));
    start_in_the_form(t, k);
    kill(t.pid(), SIGSTOP);
    t.settle(0.1);
    kill(t.pid(), SIGCONT);
    ASSERT_TRUE(t.wait_until([&] {
        size_t pushes = 0;
        for (const std::string& e : k.log()) pushes += e == "push 1";
        return pushes == 2;
    }));
    EXPECT_EQ(k.depth(true), 1u);
    t.send(k.press(Press::CtrlC));
    ASSERT_EQ(t.wait_exit(), 130);
    EXPECT_EQ(k.depth(true), 0u);
}

TEST(KeyboardProtocol, AHangUpEndsTheProgramWithoutWaitingForAnswers) {
    ProtocolTerminal k;
    PtyTerminal t(HARNCAP_BIN, playing(k));
    start_in_the_form(t, k);
    t.hang_up();
    EXPECT_EQ(t.wait_exit(5), 128 + SIGHUP);
}

TEST(KeyboardProtocol, ATerminalWithoutItGetsNothingPushedAndEscDelayIsHonoured) {
    struct Case {
        const char* escdelay;
        bool arrow_joined;  // ESC, 0.3 s, "[B" is still a Down arrow
    } cases[] = {{nullptr, false}, {"ESCDELAY=2000", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escdelay ? c.escdelay : "no ESCDELAY");
        PtyTerminal::Options o{.env = {"HANDICAP_TIME_SCALE=0"}};
        if (c.escdelay) o.env.push_back(c.escdelay);
        PtyTerminal t(HARNCAP_BIN, o);
        ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
        t.send("y1");
        ASSERT_TRUE(harncap_form(t)) << t.screen_text();
        t.send("\x1b");
        t.settle(0.3);
        t.send("[B");
        if (c.arrow_joined) {
            ASSERT_TRUE(t.wait_until([&] { return t.screen().cursor_row() != 2; }));
            EXPECT_EQ(t.screen_text().find("Are you through"), std::string::npos);
            // A lone Esc still ends the form, once the wait is over.
            t.send("\x1b");
            t.settle(0.5);
            EXPECT_EQ(t.screen_text().find("Are you through"), std::string::npos);
        }
        ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
        t.send("yn4");
        ASSERT_EQ(t.wait_exit(), 0);
        // Asked, and nothing more.
        EXPECT_NE(t.output().find("\x1b[?u"), std::string::npos);
        EXPECT_EQ(t.output().find("\x1b[>"), std::string::npos);
        EXPECT_EQ(t.output().find("\x1b[<u"), std::string::npos);
    }
}

TEST(KeyboardProtocol, ATerminalThatAnswersNothingStillWorks) {
    for (const testing_support::ProgramFiles& program : testing_support::kProgramFiles) {
        const char* binary = program.binary.data();  // a literal: ends with its NUL
        SCOPED_TRACE(binary);
        PtyTerminal t(binary, mute());
        ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
        t.send("y");
        ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
        t.send("2");
        ASSERT_TRUE(t.wait_text("key to return to Main Menu")) << t.screen_text();
        t.send("\x1b");
        ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
        t.send("4");
        ASSERT_EQ(t.wait_exit(), 0);
        EXPECT_EQ(t.output().find("\x1b[>"), std::string::npos);
        expect_terminal_given_back(t);
    }
}

TEST(KeyboardProtocol, APushThatDoesNotTakeLeavesEscAsWithoutTheProtocol) {
    ProtocolTerminal k(false);
    PtyTerminal t(HARNCAP_BIN, playing(k));
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    ASSERT_TRUE(t.wait_until([&] { return k.log().size() >= 3; }));  // pushed, asked again
    t.send("y1");
    ASSERT_TRUE(harncap_form(t)) << t.screen_text();
    t.send(k.press(Press::Esc));  // a lone Esc byte: the wait settles it
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    t.send("yn4");
    ASSERT_EQ(t.wait_exit(), 0);
    expect_terminal_given_back(t);
}

TEST(KeyboardProtocol, KeysTypedBeforeThePushTookEffectCountAsTyped) {
    // Typed ahead while the push is on its way, a raw Esc is still the Esc key.
    ProtocolTerminal k;
    k.type_ahead("y1 star\x1b");
    PtyTerminal t(HARNCAP_BIN, playing(k));
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    EXPECT_EQ(t.cells(2, 51, 4), "STAR");
    ASSERT_TRUE(t.wait_until([&] { return k.flags() == 1; }));
}

}  // namespace

namespace {

// With the protocol, Ctrl-C comes as a key: while a spooler that hangs has the sheet, and while
// the title plays, it ends the program at once all the same.
TEST(KeyboardProtocol, CtrlCActsAtOnceInWaitsThatReadNoKeys) {
    std::string scratch = testing_support::scratch_template("handicap-protocol-");
    ASSERT_NE(mkdtemp(scratch.data()), nullptr);
    const std::filesystem::path home = scratch;
    std::filesystem::create_directory(home / "bin");
    {
        std::ofstream lp(home / "bin" / "lp");
        lp << "#!/bin/sh\ncat > \"$HOME/got\"\nexec sleep 300\n";
    }
    std::filesystem::permissions(home / "bin" / "lp", std::filesystem::perms::owner_all);
    const std::vector<std::string> env = {"HOME=" + home.string(),
                                          "PATH=" + (home / "bin").string() + ":/usr/bin:/bin",
                                          "HANDICAP_TIME_SCALE=0"};
    {
        SCOPED_TRACE("while the spooler has the sheet");
        ProtocolTerminal k;
        PtyTerminal t(HOUNDCAP_BIN, playing(k, {.env = env}));
        ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
        ASSERT_TRUE(t.wait_until([&] { return k.flags() == 1; }));
        t.send("n3");
        ASSERT_TRUE(t.wait_text("R E G I S T R A T I O N")) << t.screen_text();
        t.send(k.press(Press::Esc));
        ASSERT_TRUE(t.wait_text("Is this information correct? (Y/N)")) << t.screen_text();
        t.send("yy");
        ASSERT_TRUE(t.wait_text("Prepare printer and strike any key to continue"));
        t.send(" ");
        ASSERT_TRUE(t.wait_until([&] {
            const std::string got = testing_support::slurp(home / "got");
            return got.size() > 2 && got.substr(got.size() - 2) == "\f\n";
        }));
        t.send(k.press(Press::CtrlC));
        EXPECT_EQ(t.wait_exit(2), 130) << "the spooler's 30 s were waited out";
        EXPECT_EQ(testing_support::slurp(home / "houndcap-order-sheets.txt"),
                  testing_support::slurp(home / "got"));
    }
    {
        SCOPED_TRACE("while the title plays");
        ProtocolTerminal k;
        PtyTerminal t(HARNCAP_BIN, playing(k, {.env = {"HANDICAP_TIME_SCALE=1"}}));
        ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
        ASSERT_TRUE(t.wait_until([&] { return k.flags() == 1; }));
        t.send("y");
        ASSERT_TRUE(t.wait_text("Proudly Presents...")) << t.screen_text();
        t.send(k.press(Press::CtrlC));
        EXPECT_EQ(t.wait_exit(2), 130) << "the title's 15 s were waited out";
    }
    std::filesystem::remove_all(home);
}

}  // namespace
