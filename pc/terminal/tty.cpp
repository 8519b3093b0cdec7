#include "pc/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "pc/terminal/terminal_error.h"

namespace pc {
namespace {

// A signal handler can reach nothing but these: the pipe the waits watch, and what a crash
// needs to give the terminal back. They are set while a terminal is open and cleared after.
int g_pipe[2] = {-1, -1};
struct CrashRestore {
    volatile sig_atomic_t armed = 0;
    int fd = -1;
    termios modes{};
    char bytes[512]{};
    size_t length = 0;
};
CrashRestore g_crash;

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction g_old_watched[std::size(kWatched)];
struct sigaction g_old_crashes[std::size(kCrashes)];

extern "C" void on_watched_signal(int sig) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    if (write(g_pipe[1], &b, 1) < 0) {
        // the pipe is full of signals already; one more changes nothing
    }
    errno = saved;
}

extern "C" void on_crash_signal(int sig) {
    if (g_crash.armed) {
        if (write(g_crash.fd, g_crash.bytes, g_crash.length) < 0) {
        }
        tcsetattr(g_crash.fd, TCSANOW, &g_crash.modes);
    }
    signal(sig, SIG_DFL);
    raise(sig);  // delivered with the default action once this handler returns
}

}  // namespace

// ---- Tty --------------------------------------------------------------------------------

Tty::Tty() {
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || !isatty(fd_)) {
        if (fd_ >= 0) close(fd_);
        throw TerminalError(
            "not running in a terminal (no controlling terminal to open as /dev/tty)");
    }
}

Tty::~Tty() {
    restore();
    close(fd_);
}

void Tty::raw() {
    if (!saved_) {
        if (tcgetattr(fd_, &modes_) != 0) throw TerminalError("cannot read the terminal's modes");
        saved_ = true;
    }
    termios t = modes_;
    t.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK);
    t.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    t.c_lflag |= ISIG;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    while (tcsetattr(fd_, TCSANOW, &t) != 0 && errno == EINTR) {
    }
}

void Tty::restore() {
    if (!saved_) return;
    while (tcsetattr(fd_, TCSAFLUSH, &modes_) != 0 && errno == EINTR) {
    }
}

std::pair<int, int> Tty::size() const {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        return {ws.ws_row, ws.ws_col};
    return {25, 80};
}

void Tty::write_all(std::string_view bytes) {
    while (!bytes.empty() && !hung_up_) {
        ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            hung_up_ = true;  // the terminal is gone (EIO after a hang-up)
        }
    }
}

std::string Tty::read_some() {
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        int ready = poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hung_up_ = true;
            if (!(p.revents & POLLIN)) break;
        }
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            hung_up_ = true;
            break;
        }
        out.append(buf, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buf) break;
    }
    return out;
}

// ---- SignalWatch ------------------------------------------------------------------------

SignalWatch::SignalWatch() {
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw TerminalError("cannot watch signals");
    struct sigaction sa {};
    sa.sa_handler = on_watched_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kWatched); ++i) sigaction(kWatched[i], &sa, &g_old_watched[i]);
    struct sigaction crash {};
    crash.sa_handler = on_crash_signal;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < std::size(kCrashes); ++i)
        sigaction(kCrashes[i], &crash, &g_old_crashes[i]);
}

SignalWatch::~SignalWatch() {
    g_crash.armed = 0;
    for (size_t i = 0; i < std::size(kCrashes); ++i)
        sigaction(kCrashes[i], &g_old_crashes[i], nullptr);
    for (size_t i = 0; i < std::size(kWatched); ++i)
        sigaction(kWatched[i], &g_old_watched[i], nullptr);
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int SignalWatch::fd() const {
    return g_pipe[0];
}

std::vector<int> SignalWatch::take() {
    std::vector<int> out;
    unsigned char b[64];
    ssize_t n;
    while ((n = read(g_pipe[0], b, sizeof b)) > 0)
        for (ssize_t i = 0; i < n; ++i) out.push_back(b[i]);
    return out;
}

void SignalWatch::on_crash(int tty_fd, const termios& modes, std::string_view bytes) {
    g_crash.armed = 0;
    g_crash.fd = tty_fd;
    g_crash.modes = modes;
    g_crash.length = std::min(bytes.size(), sizeof g_crash.bytes);
    std::memcpy(g_crash.bytes, bytes.data(), g_crash.length);
    g_crash.armed = 1;
}

void SignalWatch::stop_self() {
    struct sigaction dfl {
    }, ours{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    kill(getpid(), SIGTSTP);  // stopped here until continued
    sigaction(SIGTSTP, &ours, nullptr);
}

// ---- waiting ----------------------------------------------------------------------------

unsigned wait_readable(const int* fds, int count, double seconds) {
    pollfd p[4];
    for (int i = 0; i < count; ++i) p[i] = {fds[i], POLLIN, 0};
    int ready;
    if (seconds < 0) {
        ready = poll(p, static_cast<nfds_t>(count), -1);
    } else {
        // ppoll keeps the microseconds that the explode pacing is made of.
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(seconds);
        ts.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
        ready = ppoll(p, static_cast<nfds_t>(count), &ts, nullptr);
    }
    if (ready <= 0) return 0;
    unsigned mask = 0;
    for (int i = 0; i < count; ++i)
        if (p[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) mask |= 1u << i;
    return mask;
}

}  // namespace pc
