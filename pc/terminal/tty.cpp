#include "pc/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>
#include <stdexcept>

#include "pc/console.h"
#include "pc/devices.h"

namespace pc {
namespace {

// Signals the program answers itself: the ones that end it (the default of each of these
// would end the process with the terminal left raw), resizing, and job control.
constexpr int kWatched[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT,  SIGALRM, SIGUSR1, SIGUSR2,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGWINCH, SIGTSTP, SIGCONT,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Writes fail with EPIPE and EFBIG instead of ending the program.
constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ};

// The watched signals of this system: the table, and the real-time ones where there are.
std::vector<int> watched_signals() {
    std::vector<int> out(std::begin(kWatched), std::end(kWatched));
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) out.push_back(s);
#endif
    return out;
}

bool make_pipe(int fds[2]) {
    if (pipe(fds) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        fcntl(fds[i], F_SETFD, FD_CLOEXEC);
        fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    }
    return true;
}

}  // namespace

// What a watch owns. A signal handler reaches it through the one slot below, which only the
// watch that claimed it sets and clears.
struct SignalWatch::State {
    int pipe[2] = {-1, -1};
    // What a crash needs to give the terminal back; armed once a terminal is open.
    volatile sig_atomic_t crash_armed = 0;
    int crash_fd = -1;
    termios crash_modes{};
    char crash_bytes[512]{};
    size_t crash_length = 0;
    std::atomic<const CrashRescue*> rescue{nullptr};
    // What was installed before, put back on destruction.
    std::vector<std::pair<int, struct sigaction>> replaced;
};

namespace {

std::atomic<SignalWatch::State*> g_owner{nullptr};
static_assert(std::atomic<SignalWatch::State*>::is_always_lock_free,
              "a signal handler may only read a lock-free atomic");

extern "C" void on_watched_signal(int sig) {
    const int saved = errno;
    if (const SignalWatch::State* s = g_owner.load(std::memory_order_acquire)) {
        const unsigned char b = static_cast<unsigned char>(sig);
        if (write(s->pipe[1], &b, 1) < 0) {
            // the pipe is full of signals already; one more changes nothing
        }
    }
    errno = saved;
}

extern "C" void on_crash_signal(int sig) {
    const SignalWatch::State* s = g_owner.load(std::memory_order_acquire);
    // The spooler goes with the program, and the sheet it had is kept.
    if (const CrashRescue* r = s ? s->rescue.load(std::memory_order_acquire) : nullptr) {
        if (r->group > 0) kill(-r->group, SIGKILL);
        if (r->fd >= 0 && write(r->fd, r->bytes, r->length) < 0) {
        }
    }
    if (s && s->crash_armed) {
        if (write(s->crash_fd, s->crash_bytes, s->crash_length) < 0) {
        }
        tcsetattr(s->crash_fd, TCSANOW, &s->crash_modes);
    }
    signal(sig, SIG_DFL);
    raise(sig);  // delivered with the default action once this handler returns
}

}  // namespace

// ---- Tty --------------------------------------------------------------------------------

Tty::Tty() {
    // Non-blocking: the flag is this open's own, so the shell's descriptors of the same
    // terminal are left as they are.
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0 || !isatty(fd_)) {
        if (fd_ >= 0) close(fd_);
        throw TerminalError(
            "not running in a terminal (no controlling terminal to open as /dev/tty)");
    }
}

Tty::~Tty() {
    // Given back already where it could be; this waits for nothing.
    restore(false);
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

void Tty::restore(bool drained) {
    if (!saved_) return;
    if (!drained) tcflush(fd_, TCIFLUSH);
    while (tcsetattr(fd_, drained ? TCSAFLUSH : TCSANOW, &modes_) != 0 && errno == EINTR) {
    }
}

std::pair<int, int> Tty::size() const {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        return {ws.ws_row, ws.ws_col};
    return {25, 80};
}

namespace {

// What a write of the bytes left did: taken (some or all), the terminal full, or gone.
enum class Wrote { some, full, gone };

Wrote write_some(int fd, std::string_view& bytes) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        return Wrote::some;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Wrote::full;
    if (n < 0 && errno == EINTR) return Wrote::some;
    return Wrote::gone;  // EIO after a hang-up
}

}  // namespace

void Tty::write_all(std::string_view bytes, int heard, const std::function<void()>& on_heard) {
    while (!bytes.empty() && !hung_up_) {
        const Wrote w = write_some(fd_, bytes);
        if (w == Wrote::gone) hung_up_ = true;
        if (w != Wrote::full) continue;
        pollfd p[2] = {{fd_, POLLOUT, 0}, {heard, POLLIN, 0}};
        const int ready = poll(p, heard >= 0 ? 2 : 1, -1);
        if (ready > 0 && (p[1].revents & POLLIN) && on_heard) on_heard();
    }
}

bool Tty::write_within(std::string_view bytes, double seconds) {
    const int wait_ms = static_cast<int>(seconds * 1000);
    while (!bytes.empty() && !hung_up_) {
        const Wrote w = write_some(fd_, bytes);
        if (w == Wrote::gone) hung_up_ = true;
        if (w != Wrote::full) continue;
        pollfd p{fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, wait_ms);
        if (ready == 0) return false;
    }
    return bytes.empty();
}

void Tty::drop_output() {
    tcflush(fd_, TCOFLUSH);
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
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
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

SignalWatch::SignalWatch() : state_(std::make_unique<State>()) {
    State* none = nullptr;
    if (!g_owner.compare_exchange_strong(none, state_.get()))
        throw std::logic_error("a second SignalWatch: a process's signals have one owner");
    if (!make_pipe(state_->pipe)) {
        g_owner.store(nullptr);
        throw TerminalError("cannot watch signals");
    }
    auto install = [&](int sig, void (*handler)(int), int flags) {
        struct sigaction sa {
        }, old{};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = flags;
        if (sigaction(sig, &sa, &old) == 0) state_->replaced.push_back({sig, old});
    };
    const std::vector<int> watched = watched_signals();
    state_->replaced.reserve(watched.size() + std::size(kCrashes) + std::size(kIgnored));
    for (int sig : watched) install(sig, on_watched_signal, SA_RESTART);
    for (int sig : kCrashes) install(sig, on_crash_signal, SA_RESETHAND);
    for (int sig : kIgnored) install(sig, SIG_IGN, 0);
}

SignalWatch::~SignalWatch() {
    state_->crash_armed = 0;
    for (auto it = state_->replaced.rbegin(); it != state_->replaced.rend(); ++it)
        sigaction(it->first, &it->second, nullptr);
    g_owner.store(nullptr, std::memory_order_release);
    close(state_->pipe[0]);
    close(state_->pipe[1]);
}

int SignalWatch::fd() const {
    return state_->pipe[0];
}

std::vector<int> SignalWatch::take() {
    std::vector<int> out;
    unsigned char b[64];
    ssize_t n;
    while ((n = read(state_->pipe[0], b, sizeof b)) > 0)
        for (ssize_t i = 0; i < n; ++i) out.push_back(b[i]);
    return out;
}

void SignalWatch::on_crash(int tty_fd, const termios& modes, std::string_view bytes) {
    State& s = *state_;
    s.crash_armed = 0;
    s.crash_fd = tty_fd;
    s.crash_modes = modes;
    s.crash_length = std::min(bytes.size(), sizeof s.crash_bytes);
    std::memcpy(s.crash_bytes, bytes.data(), s.crash_length);
    s.crash_armed = 1;
}

void SignalWatch::on_crash_rescue(const CrashRescue* rescue) {
    state_->rescue.store(rescue, std::memory_order_release);
}

bool SignalWatch::dumps_core(int sig) {
    return sig == SIGQUIT || sig == SIGXCPU ||
           std::find(std::begin(kCrashes), std::end(kCrashes), sig) != std::end(kCrashes);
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
    // poll takes any descriptor number (select sees none at or above FD_SETSIZE, and a
    // program started with a thousand open files would spin).
    pollfd p[8];
    count = std::min(count, 8);
    for (int i = 0; i < count; ++i) p[i] = {fds[i], POLLIN, 0};
    // It counts in milliseconds; the rest of a wait shorter than one (the explode's pacing is
    // made of microseconds) is slept after one look.
    const int timeout = seconds < 0 ? -1 : static_cast<int>(std::min(seconds, 3.0e6) * 1000);
    const int ready = poll(p, static_cast<nfds_t>(count), timeout);
    if (ready < 0 && errno == EINTR) return 0;
    // Any other failure is the descriptors' own: reading them tells what it is.
    if (ready < 0) return (1u << count) - 1;
    if (ready == 0) {
        const double rest = seconds - timeout / 1000.0;
        if (seconds >= 0 && timeout == 0 && rest > 0) {
            timespec ts{0, static_cast<long>(rest * 1e9)};
            nanosleep(&ts, nullptr);
        }
        return 0;
    }
    unsigned mask = 0;
    for (int i = 0; i < count; ++i)
        if (p[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) mask |= 1u << i;
    return mask;
}

}  // namespace pc
