// How the real programs start and end on a terminal: signals, suspending, crashes, a hang-up,
// redirected standard streams, no terminal at all, and terminal types that cannot be driven.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/program_files.h"
#include "support/program_steps.h"
#include "support/pty_terminal.h"

namespace {

using testing_support::PtyTerminal;
using testing_support::start_in_the_form;

// The terminal is as it was before the program: settings, cursor, colours, the user's own
// screen, and no typed bytes left over for the shell.
void expect_terminal_given_back(const PtyTerminal& t) {
    EXPECT_EQ(t.modes(), t.initial_modes());
    EXPECT_TRUE(t.screen().cursor_visible());
    EXPECT_TRUE(t.screen().plain_pen());
    EXPECT_FALSE(t.screen().alternate_screen());
    EXPECT_EQ(t.screen_text().find("Handicap a Horse"), std::string::npos) << t.screen_text();
    EXPECT_EQ(t.unread_input(), 0);
}

TEST(TerminalProcess, EndingSignalsGiveTheTerminalBack) {
    struct Case {
        const char* how;
        const char* typed;  // the key that signals, or nothing for kill()
        int signal;
        int status;   // as the shell's $? shows it
        bool raised;  // the parent sees the signal itself, so that a shell loop stops
    } cases[] = {
        {"Ctrl-C", "\x03", SIGINT, 130, true},
        {"Ctrl-\\", "\x1c", SIGQUIT, 131, false},  // without the core dump
        {"kill", nullptr, SIGTERM, 143, true},
        {"kill -HUP", nullptr, SIGHUP, 129, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + strsignal(c.signal));
        PtyTerminal t(HARNCAP_BIN, {});
        start_in_the_form(t);
        if (c.typed) {
            t.send(c.typed);
        } else {
            t.send("xyz");  // typed as the signal comes: not for the shell either
            kill(t.pid(), c.signal);
        }
        ASSERT_EQ(t.wait_exit(), c.status);
        EXPECT_EQ(t.exit_signal(), c.raised ? c.signal : 0);
        expect_terminal_given_back(t);
    }
}

// Keys typed while the program reads none (the title plays) are still waiting in the terminal
// when it ends: they are thrown away with it, not left for the shell to run.
TEST(TerminalProcess, TypeAheadNotYetReadIsDroppedWhenTheTerminalIsGivenBack) {
    PtyTerminal t(HARNCAP_BIN, {.env = {"HANDICAP_TIME_SCALE=1"}});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("Proudly Presents...")) << t.screen_text();
    t.send("rm -rf x\r");
    ASSERT_TRUE(t.wait_until([&] { return t.unread_input() == 9; })) << t.unread_input();
    kill(t.pid(), SIGTERM);
    ASSERT_EQ(t.wait_exit(), 143);
    EXPECT_EQ(t.unread_input(), 0);
}

TEST(TerminalProcess, ACrashGivesTheTerminalBackBeforeItsDefaultAction) {
    for (int sig : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(sig));
        PtyTerminal t(HARNCAP_BIN, {});
        start_in_the_form(t);
        kill(t.pid(), sig);
        ASSERT_EQ(t.wait_exit(), 128 + sig);
        EXPECT_EQ(t.exit_signal(), sig);
        expect_terminal_given_back(t);
    }
}

TEST(TerminalProcess, CtrlZSuspendsAndFgRedrawsTheScreen) {
    // A shell with job control, as the user's: Ctrl-Z stops the program and the shell takes
    // the terminal; `fg` gives it back.
    PtyTerminal t(HARNCAP_BIN, {.shell = "set -m; \"$0\"; echo \"[stopped $?]\"; read line; fg; "
                                         "echo \"[exit $?]\""});
    start_in_the_form(t);
    const std::string form = t.screen_text();
    t.send("\x1a");
    ASSERT_TRUE(t.wait_text("[stopped 148]")) << t.screen_text();
    // The shell has the terminal as it was, and its own screen.
    EXPECT_EQ(t.modes(), t.initial_modes());
    EXPECT_TRUE(t.screen().cursor_visible());
    EXPECT_FALSE(t.screen().alternate_screen());
    EXPECT_EQ(t.screen_text().find("Name of the horse"), std::string::npos) << t.screen_text();

    t.send("\r");  // the shell reads its line and runs fg
    ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
    t.settle(0.1);
    EXPECT_TRUE(t.screen().alternate_screen());
    EXPECT_EQ(t.screen_text(), form);
    EXPECT_NE(t.modes(), t.initial_modes());  // keys one at a time again
    // And it goes on where it was.
    t.send("s\x1b");
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    EXPECT_EQ(t.cells(2, 50, 6), " STARS");
    t.send("y");
    ASSERT_TRUE(t.wait_text("Handicap another Horse? (Y/N)")) << t.screen_text();
    t.send("n");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    t.send("4");
    ASSERT_TRUE(t.wait_text("[exit 0]")) << t.screen_text();
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.modes(), t.initial_modes());
}

TEST(TerminalProcess, AsTheTerminalsOwnProgramCtrlZCannotStopItButContinuingRedraws) {
    // Started by the terminal itself (xterm -e, ssh -t) there is no shell to go back to:
    // Ctrl-Z gives the terminal back for a moment and the program carries on.
    PtyTerminal t(HARNCAP_BIN, {});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("y");
    // The whole menu, down to its last line, before it is taken as what a redraw must give.
    ASSERT_TRUE(t.wait_text("Shareware: try it, and register if it earns its keep"))
        << t.screen_text();
    const std::string menu = t.screen_text();
    const size_t mark = t.output().size();
    t.send("\x1a");
    ASSERT_TRUE(t.wait_until([&] {
        return t.output_since(mark).find("\x1b[?1049l") != std::string::npos &&
               t.screen().alternate_screen() && t.screen_text() == menu;
    })) << t.screen_text();

    // Stopped and continued from outside, with something else drawn meanwhile: redrawn.
    kill(t.pid(), SIGSTOP);
    t.write_from_elsewhere("\x1b[H\x1b[2Jsomething else");
    ASSERT_TRUE(t.wait_text("something else")) << t.screen_text();
    kill(t.pid(), SIGCONT);
    ASSERT_TRUE(t.wait_until([&] { return t.screen_text() == menu; })) << t.screen_text();
    t.send("1");
    ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
}

TEST(TerminalProcess, AHangUpEndsTheProgram) {
    // The terminal window closed or the connection dropped, while the program waits for a
    // key and while it plays its title.
    for (const char* scale : {"HANDICAP_TIME_SCALE=0", "HANDICAP_TIME_SCALE=1"}) {
        SCOPED_TRACE(scale);
        PtyTerminal t(HARNCAP_BIN, {.env = {scale, "HANDICAP_SOUND=off"}});
        ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
        t.send("y");
        t.settle(0.1);
        t.hang_up();
        EXPECT_EQ(t.wait_exit(5), 128 + SIGHUP);
    }
}

TEST(TerminalProcess, RedirectedStandardStreamsStillUseTheTerminal) {
    PtyTerminal t(HOUNDCAP_BIN, {.shell = "\"$0\" </dev/null >/dev/null; echo \"[exit $?]\"; "
                                          "read -t 1 line; echo \"[left over: $line]\""});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("n");
    ASSERT_TRUE(t.wait_text("1. Handicap a Dog")) << t.screen_text();
    // Keys typed after the last one the program takes are not left for the shell.
    t.send("4abc\r");
    ASSERT_TRUE(t.wait_text("[left over: ]")) << t.screen_text();
    EXPECT_NE(t.screen_text().find("[exit 0]"), std::string::npos);
    EXPECT_NE(t.screen_text().find("Thank you for using the Quillmore Greyhound Handicapper"),
              std::string::npos);
}

// Runs the program in a session of its own with no terminal; its exit status and what it
// wrote to each stream.
struct Outcome {
    int status = -1;
    std::string out, err;
};
Outcome run_without_a_terminal(const char* binary) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&io, out[1], 1);
    posix_spawn_file_actions_adddup2(&io, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::string term = "TERM=xterm-256color", scale = "HANDICAP_TIME_SCALE=0";
    char* argv[] = {const_cast<char*>(binary), nullptr};
    char* envp[] = {term.data(), scale.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, binary, &io, &attr, argv, envp);
    posix_spawn_file_actions_destroy(&io);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    close(err[1]);
    Outcome o;
    auto drain = [](int fd, std::string& into) {
        char buf[512];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<size_t>(n));
        close(fd);
    };
    drain(out[0], o.out);
    drain(err[0], o.err);
    int st = 0;
    if (spawned == 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) o.status = WEXITSTATUS(st);
    return o;
}

TEST(TerminalProcess, WithoutATerminalOneLineAndStatus2) {
    for (const testing_support::ProgramFiles& program : testing_support::kProgramFiles) {
        const char* binary = program.binary.data();  // a literal: ends with its NUL
        SCOPED_TRACE(binary);
        const Outcome o = run_without_a_terminal(binary);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        ASSERT_FALSE(o.err.empty());
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;  // one line
        EXPECT_NE(o.err.find("not running in a terminal"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find('\x1b'), std::string::npos);
    }
}

TEST(TerminalProcess, ATerminalTypeThatCannotBeDrivenIsNamedNotDrawnOn) {
    struct Case {
        const char* term;
        const char* message;
    } cases[] = {
        {"no-such-terminal",
         "harncap: the terminal type 'no-such-terminal' is unknown (no terminfo entry); "
         "set TERM to the terminal's type, for example xterm-256color"},
        {"dumb", "harncap: the terminal type 'dumb' cannot place the cursor"},
        {"", "harncap: TERM is not set, so the terminal type is unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        PtyTerminal t(HARNCAP_BIN, {.term = c.term});
        EXPECT_EQ(t.wait_exit(), 2);
        // The message, and not one byte of a screen before or after it.
        EXPECT_EQ(t.output(), std::string(c.message) + "\r\n");
        EXPECT_EQ(t.modes(), t.initial_modes());
    }
}

}  // namespace

namespace {

// Started with more open files than select could watch (a shell script's leaked descriptors),
// the program still waits for a key without spinning, and the spooler it starts gets none of
// them.
TEST(TerminalProcess, AThousandInheritedDescriptorsCostNothingWhileWaiting) {
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit more = saved;
    more.rlim_cur = std::min<rlim_t>(saved.rlim_max, 4096);
    if (more.rlim_cur < 1100 || setrlimit(RLIMIT_NOFILE, &more) != 0)
        GTEST_SKIP() << "no room for 1,030 open files here";
    std::vector<int> leaked;
    for (int i = 0; i < 1030; ++i) leaked.push_back(open("/dev/null", O_RDONLY));
    {
        PtyTerminal t(HARNCAP_BIN, {});
        for (int fd : leaked) close(fd);
        ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
        t.send("y");
        ASSERT_TRUE(t.wait_text("Shareware: try it, and register if it earns its keep"))
            << t.screen_text();
        const long woken = t.context_switches();
        const double cpu = t.cpu_seconds_fine();
        t.settle(0.5);
        EXPECT_LE(t.context_switches() - woken, 2) << "woken while waiting for a key";
        EXPECT_LT(t.cpu_seconds_fine() - cpu, 0.02) << "busy while waiting for a key";
        t.send("4");
        EXPECT_EQ(t.wait_exit(), 0);
    }
    setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
