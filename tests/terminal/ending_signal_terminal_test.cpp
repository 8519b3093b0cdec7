// Every signal whose default would end the process ends the real program with the terminal
// given back; the two that only report a failed write are ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_steps.h"
#include "support/pty_terminal.h"
#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PtyTerminal;
using testing_support::slurp;
using testing_support::start_in_the_form;

TEST(EndingSignals, EachGivesTheTerminalBackFirst) {
    struct Case {
        int signal;
        bool raised;  // raised again once the terminal is back; false: one that dumps core
    };
    std::vector<Case> cases = {
        {SIGALRM, true},   {SIGUSR1, true},  {SIGUSR2, true},
        {SIGVTALRM, true}, {SIGPROF, true},  {SIGXCPU, false},
#ifdef SIGPOLL
        {SIGPOLL, true},
#endif
#ifdef SIGPWR
        {SIGPWR, true},
#endif
#ifdef SIGRTMIN
        {SIGRTMIN, true},  {SIGRTMAX, true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + " " + strsignal(c.signal));
        PtyTerminal t(HARNCAP_BIN, {});
        start_in_the_form(t);
        kill(t.pid(), c.signal);
        ASSERT_EQ(t.wait_exit(), 128 + c.signal);
        EXPECT_EQ(t.exit_signal(), c.raised ? c.signal : 0);
        EXPECT_EQ(t.modes(), t.initial_modes());
        EXPECT_TRUE(t.screen().cursor_visible());
        EXPECT_FALSE(t.screen().alternate_screen());
        EXPECT_EQ(t.screen_text().find("Name of the horse"), std::string::npos);
    }
}

TEST(EndingSignals, ABrokenPipeOrTheFileSizeLimitDoesNotEndTheProgram) {
    PtyTerminal t(HARNCAP_BIN, {});
    start_in_the_form(t);
    kill(t.pid(), SIGPIPE);
    kill(t.pid(), SIGXFSZ);
    t.send("s");
    ASSERT_TRUE(t.wait_until([&] { return t.cells(2, 51, 5) == "STARS"; })) << t.screen_text();
    kill(t.pid(), SIGTERM);
    EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
}

}  // namespace

// A terminal that stops taking output (an SSH connection stalled) while the program draws: the
// signals that end it still end it, the terminal's modes are given back, and a row the card
// could not take is kept as at any other end.
TEST(EndingSignals, AStalledTerminalCannotMakeTheProgramDeaf) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        const fs::path dir = fs::temp_directory_path() /
                             ("stalled_" + std::to_string(getpid()) + "_" + std::to_string(sig));
        fs::remove_all(dir);
        fs::create_directories(dir / "cards");
        PtyTerminal::Options opt;
        opt.args = {"--no-title", "--colour", "--card", (dir / "cards" / "card.csv").string()};
        opt.env.push_back("HOME=" + dir.string());
        PtyTerminal t(HARNCAP_BIN, opt);
        ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
        // The card's folder goes: the horse is held, not kept.
        fs::remove_all(dir / "cards");
        t.send("1");
        ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
        t.send("SILVER STAR\r9\r");
        ASSERT_TRUE(t.wait_text("Was the horse in the second tier")) << t.screen_text();
        t.send("y2\r102320313\r2NYD\x1b");
        ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
        t.send("Y\r");
        ASSERT_TRUE(t.wait_text("Handicap another Horse? (Y/N)")) << t.screen_text();

        // Another horse, on a terminal that takes nothing: the program reads the key and
        // draws the new form into a terminal that will not take it.
        t.stop_output();
        const long read_before = t.bytes_read_by_program();
        t.send("Y");
        ASSERT_TRUE(t.wait_until([&] { return t.bytes_read_by_program() > read_before; }));
        kill(t.pid(), sig);
        ASSERT_EQ(t.wait_exit(30), 128 + sig);
        EXPECT_EQ(t.exit_signal(), sig);
        EXPECT_EQ(t.modes(), t.initial_modes());
        EXPECT_NE(slurp(dir / "harncap-held-card-rows.csv").find("SILVER STAR"), std::string::npos);
        t.start_output();
        fs::remove_all(dir);
    }
}
