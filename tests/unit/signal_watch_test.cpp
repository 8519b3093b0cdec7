// The signal watch owns the process's signals alone, and gives back what it replaced.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "pc/terminal/tty.h"

namespace {

using pc::SignalWatch;

bool has(const std::vector<int>& signals, int sig) {
    return std::find(signals.begin(), signals.end(), sig) != signals.end();
}

void (*handler_of(int sig))(int) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

TEST(SignalWatch, ASecondWatchIsRefusedAndTheFirstKeepsItsSignals) {
    std::optional<SignalWatch> first;
    first.emplace();
    EXPECT_THROW(SignalWatch second, std::logic_error);
    raise(SIGWINCH);
    EXPECT_TRUE(has(first->take(), SIGWINCH)) << "the refused watch took nothing away";

    first.reset();
    SignalWatch next;  // free again once the first is gone
    raise(SIGWINCH);
    EXPECT_EQ(next.take(), std::vector<int>{SIGWINCH});
}

extern "C" void mark(int) {}

TEST(SignalWatch, PutsBackOnlyWhatItReplaced) {
    struct sigaction ours {};
    ours.sa_handler = mark;
    sigemptyset(&ours.sa_mask);
    struct sigaction saved_winch {};
    sigaction(SIGWINCH, &ours, &saved_winch);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    {
        SignalWatch watch;
        EXPECT_NE(handler_of(SIGWINCH), mark);
        // A write to a closed pipe or past the file-size limit fails instead of ending us.
        EXPECT_EQ(handler_of(SIGPIPE), SIG_IGN);
        EXPECT_EQ(handler_of(SIGXFSZ), SIG_IGN);
    }
    EXPECT_EQ(handler_of(SIGWINCH), mark);
    EXPECT_EQ(handler_of(SIGPIPE), SIG_DFL);
    EXPECT_EQ(handler_of(SIGXFSZ), SIG_DFL);
    EXPECT_EQ(handler_of(SIGUSR1), SIG_DFL);
    sigaction(SIGWINCH, &saved_winch, nullptr);
}

TEST(SignalWatch, EverySignalThatWouldEndTheProcessArrivesAsAByte) {
    // Each of these would end the test process at once with its default action.
    std::vector<int> ending = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM,
                               SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};
#ifdef SIGPOLL
    ending.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
    ending.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
    ending.insert(ending.end(), {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX});
#endif
    SignalWatch watch;
    for (int sig : ending) {
        SCOPED_TRACE(sig);
        raise(sig);
        EXPECT_EQ(watch.take(), std::vector<int>{sig});
    }
    raise(SIGPIPE);
    raise(SIGXFSZ);
    EXPECT_EQ(watch.take(), std::vector<int>{}) << "ignored, not ended on";
}

TEST(SignalWatch, CoreDumpingSignalsAreKnown) {
    for (int sig : {SIGQUIT, SIGXCPU, SIGSEGV, SIGABRT}) EXPECT_TRUE(SignalWatch::dumps_core(sig));
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM})
        EXPECT_FALSE(SignalWatch::dumps_core(sig));
}

TEST(WaitReadable, ReportsTheReadyDescriptorsOrTheTimeRunningOut) {
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    const int fds[2] = {a[0], b[0]};
    EXPECT_EQ(pc::wait_readable(fds, 2, 0.0002), 0u);
    ASSERT_EQ(write(b[1], "x", 1), 1);
    EXPECT_EQ(pc::wait_readable(fds, 2, -1), 2u);
    ASSERT_EQ(write(a[1], "x", 1), 1);
    EXPECT_EQ(pc::wait_readable(fds, 2, 1), 3u);
    close(b[1]);  // a closed writer reads as ready: the end of the input
    char c;
    ASSERT_EQ(read(b[0], &c, 1), 1);
    EXPECT_EQ(pc::wait_readable(fds + 1, 1, 1), 1u);
    for (int fd : {a[0], a[1], b[0]}) close(fd);
}

}  // namespace
