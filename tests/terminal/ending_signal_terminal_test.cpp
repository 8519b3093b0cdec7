// Every signal whose default would end the process ends the real program with the terminal
// given back; the two that only report a failed write are ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/program_steps.h"
#include "support/pty_terminal.h"

namespace {

using testing_support::PtyTerminal;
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
