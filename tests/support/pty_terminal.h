#pragma once
// A real program on a pseudo-terminal, its output read through the libvterm terminal
// emulator, so tests see what a user would see and benchmarks time it; what /proc says of
// the running program too, for the benchmarks.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/vt_screen.h"

namespace testing_support {

// The terminal's settings as one line, like `stty -g`: equal lines, equal settings.
inline std::string modes_text(const termios& t) {
    char buf[32];
    std::string out;
    std::snprintf(buf, sizeof buf, "%x:%x:%x:%x", t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag);
    out = buf;
    for (cc_t c : t.c_cc) {
        std::snprintf(buf, sizeof buf, ":%x", c);
        out += buf;
    }
    std::snprintf(buf, sizeof buf, ":%x:%x", cfgetispeed(&t), cfgetospeed(&t));
    return out + buf;
}

class PtyTerminal {
  public:
    struct Options {
        std::string term = "xterm-256color";
        int rows = 25, cols = 80;
        std::vector<std::string> env = {"HANDICAP_TIME_SCALE=0"};
        std::vector<std::string> args = {};
        // When given, the program runs under `/bin/bash -c shell` with itself as $0: to
        // redirect its standard streams, or to run it as a job of a shell.
        std::string shell = {};
        // What the terminal answers, given each piece of the program's output and libvterm's
        // own answers to it: to play a terminal that knows more, or less, than libvterm.
        std::function<std::string(std::string_view output, std::string replies)> answer = {};
        // The program's environment is exactly `env`: no TERM, LANG, HOME or PATH of ours.
        bool exact_env = false;
    };
    using Clock = std::chrono::steady_clock;

    PtyTerminal(const std::string& binary, Options opt)
        : screen_(opt.rows, opt.cols), answer_(std::move(opt.answer)) {
        // The settings a fresh terminal starts with, chosen here so that the test knows
        // what the program has to give back.
        {
            int m, s;
            if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) {
                tcgetattr(s, &initial_);
                close(s);
                close(m);
            }
        }
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(opt.rows);
        ws.ws_col = static_cast<unsigned short>(opt.cols);
        started_ = Clock::now();
        pid_ = forkpty(&master_, nullptr, &initial_, &ws);
        if (pid_ == 0) {
            std::vector<std::string> env = {"TERM=" + opt.term, "LANG=C.UTF-8", "HOME=/tmp",
                                            "PATH=/usr/bin:/bin"};
            if (opt.exact_env) env.clear();
            for (auto& e : opt.env) {  // a setting given replaces the default of that name
                const std::string name = e.substr(0, e.find('=') + 1);
                std::erase_if(env, [&](const std::string& d) { return d.rfind(name, 0) == 0; });
                env.push_back(e);
            }
            std::vector<char*> envp;
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            std::vector<std::string> words = {binary};
            if (!opt.shell.empty()) words = {"/bin/bash", "-c", opt.shell, binary};
            words.insert(words.end(), opt.args.begin(), opt.args.end());
            std::vector<char*> argv;
            for (auto& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            // Crashes are provoked on purpose: no core files from them.
            struct rlimit none {};
            setrlimit(RLIMIT_CORE, &none);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        // Held open so that the terminal keeps its settings after the program has gone,
        // as the user's terminal does, and so that they can be read from here.
        if (const char* name = ptsname(master_)) slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }

    ~PtyTerminal() {
        if (!exited_) {
            kill(pid_, SIGKILL);
            int st;
            waitpid(pid_, &st, 0);
        }
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    void send(std::string_view bytes) {
        if (write(master_, bytes.data(), bytes.size()) < 0) {
        }
    }

    // Reads output until the predicate holds or the time is up.
    bool wait_until(const std::function<bool()>& done, double seconds = 10) {
        auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        for (;;) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            pump(20);
        }
    }

    bool wait_text(std::string_view utf8, double seconds = 10) {
        return wait_until([&] { return screen_text().find(utf8) != std::string::npos; }, seconds);
    }

    // Reads whatever arrives within the time, for checks that something does not happen.
    void settle(double seconds = 0.3) {
        auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (std::chrono::steady_clock::now() < end) pump(20);
    }

    // Reads output until `done` holds of the screen, the time is up or the terminal has
    // gone; whether it held.
    bool read_until(const std::function<bool(const VtScreen&)>& done, double seconds = 10) {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(seconds));
        for (;;) {
            if (done(screen_)) return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || closed_) return false;
            pump(static_cast<int>(left.count()) + 1);
        }
    }
    // Reads until nothing more arrives within `quiet` seconds.
    void read_until_quiet(double quiet) {
        while (!closed_ && pump(static_cast<int>(quiet * 1000))) {
        }
    }

    // When the program was started, when its first byte and its last read so far came.
    Clock::time_point started_at() const { return started_; }
    Clock::time_point first_output_at() const { return first_output_ ? *first_output_ : started_; }
    Clock::time_point last_output_at() const { return last_output_; }

    // Rows and columns count from 1.
    std::string row(int r) const { return screen_.row(r); }
    // n cells from column c of row r, as UTF-8.
    std::string cells(int r, int c, int n) const { return screen_.cells(r, c, n); }
    std::string screen_text() const { return screen_.text(); }
    // Indexed colours of a cell (0-255), or -1 for the terminal's default.
    int fg(int r, int c) const { return screen_.fg(r, c); }
    int bg(int r, int c) const { return screen_.bg(r, c); }
    bool bold(int r, int c) const { return screen_.bold(r, c); }
    // Everything else the emulator knows: attributes, cursor, the alternate screen.
    const VtScreen& screen() const { return screen_; }

    // Every byte the program has written, in order; a length of it marks a moment.
    const std::string& output() const { return output_; }
    std::string output_since(size_t mark) const { return output_.substr(mark); }

    // The terminal's settings now, and the ones it had before the program started.
    std::string modes() const {
        termios t{};
        if (tcgetattr(slave_, &t) != 0) return "unreadable";
        return modes_text(t);
    }
    std::string initial_modes() const { return modes_text(initial_); }
    // Bytes typed that the program left unread: they would reach the shell after it.
    int unread_input() const {
        int n = 0;
        ioctl(slave_, FIONREAD, &n);
        return n;
    }

    // The exit status once the program has ended (128 + n for signal n), reading its last
    // output meanwhile.
    std::optional<int> wait_exit(double seconds = 10) {
        auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (!exited_ && std::chrono::steady_clock::now() < end) {
            pump(20);
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                exited_ = true;
                signal_ = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
        }
        if (exited_) {
            // What it wrote last is all in the terminal by now; nothing more comes.
            while (pump(50)) {
            }
        }
        return exited_ ? std::optional<int>(status_) : std::nullopt;
    }
    // The signal that ended the program, 0 when it exited by itself.
    int exit_signal() const { return signal_; }

    void resize(int rows, int cols) {
        screen_.resize(rows, cols);
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(master_, TIOCSWINSZ, &ws);
    }

    // The terminal goes away, as when its window is closed or the connection drops.
    void hang_up() {
        if (slave_ >= 0) close(slave_);
        close(master_);
        slave_ = master_ = -1;
    }

    // The terminal stops taking output, as one whose connection has stalled: the program's
    // writes to it wait until start_output().
    void stop_output() { tcflow(slave_, TCOOFF); }
    void start_output() { tcflow(slave_, TCOON); }

    // Another program writes to the same terminal, as one the user ran meanwhile would.
    void write_from_elsewhere(std::string_view bytes) {
        if (write(slave_, bytes.data(), bytes.size()) < 0) {
        }
    }

    pid_t pid() const { return pid_; }
    int master() const { return master_; }
    size_t bytes_read() const { return output_.size(); }

    // --- what /proc says of the running program ---------------------------------------------

    // User and system time of all its threads, from /proc/PID/stat (clock ticks).
    double cpu_seconds() const {
        // Read by descriptor: a stream's iterator throws on the read that finds it gone.
        std::string all;
        const int fd =
            open(("/proc/" + std::to_string(pid_) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char buf[1024];
            for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
                all.append(buf, static_cast<size_t>(n));
            close(fd);
        }
        const size_t after_name = all.rfind(')');
        if (after_name == std::string::npos) return -1;
        std::istringstream fields(all.substr(after_name + 2));
        std::string f;
        unsigned long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stoul(f);
            if (i == 15) stime = std::stoul(f);
        }
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    // Nanoseconds on a CPU, summed over its threads (/proc/PID/task/*/schedstat): the same
    // figure with a finer grain than clock ticks.
    double cpu_seconds_fine() const {
        double ns = 0;
        for_each_task([&](const std::string& task) {
            std::ifstream in(task + "/schedstat");
            double on_cpu = 0;
            if (in >> on_cpu) ns += on_cpu;
        });
        return ns / 1e9;
    }

    // Bytes the program has read so far, from anything (/proc/PID/io): grown once it has read
    // a key.
    long bytes_read_by_program() const {
        return status_field("/proc/" + std::to_string(pid_) + "/io", "rchar:");
    }

    // Context switches of all its threads: each one is a wake-up from a wait.
    long context_switches() const {
        long n = 0;
        for_each_task([&](const std::string& task) {
            n += status_field(task + "/status", "voluntary_ctxt_switches:") +
                 status_field(task + "/status", "nonvoluntary_ctxt_switches:");
        });
        return n;
    }

    // A "Name:  value kB" line of /proc/PID/status, such as VmHWM.
    long status_kib(const char* field) const {
        return status_field("/proc/" + std::to_string(pid_) + "/status", field);
    }

  private:
    void for_each_task(const std::function<void(const std::string&)>& each) const {
        const std::string dir = "/proc/" + std::to_string(pid_) + "/task";
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') each(dir + "/" + e->d_name);
            closedir(d);
        }
    }

    static long status_field(const std::string& path, std::string_view field) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
        return -1;
    }

    // Reads what has arrived within the time; false when nothing did.
    bool pump(int timeout_ms) {
        if (master_ < 0 || closed_) {
            poll(nullptr, 0, timeout_ms);
            return false;
        }
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        char buf[8192];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) {
            closed_ = n < 0 && errno == EIO;  // the program and the terminal's other end are gone
            return false;
        }
        last_output_ = Clock::now();
        if (!first_output_) first_output_ = last_output_;
        output_.append(buf, static_cast<size_t>(n));
        screen_.write({buf, static_cast<size_t>(n)});
        std::string reply = screen_.replies();
        if (answer_) reply = answer_({buf, static_cast<size_t>(n)}, std::move(reply));
        if (!reply.empty()) send(reply);
        return true;
    }

    VtScreen screen_;
    std::function<std::string(std::string_view, std::string)> answer_;
    termios initial_{};
    Clock::time_point started_, last_output_;
    std::optional<Clock::time_point> first_output_;
    bool closed_ = false;
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    int signal_ = 0;
    std::string output_;
};

}  // namespace testing_support
