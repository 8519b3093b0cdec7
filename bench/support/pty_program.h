#pragma once
// A real program on a pseudo-terminal for measuring it: its output read through a terminal
// emulator (libvterm), counted and timed, and its CPU time and memory read from /proc.
#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/vt_screen.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

inline Clock::time_point after(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

class PtyProgram {
  public:
    // Starts `binary` with `args` on a fresh 80 x 25 pseudo-terminal with exactly `env` as its
    // environment.
    PtyProgram(const std::string& binary, const std::vector<std::string>& env,
               const std::vector<std::string>& args = {})
        : screen_(25, 80), started_(Clock::now()) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        std::vector<std::string> env_copy = env, words = {binary};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> envp, argv;
        for (auto& e : env_copy) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }

    ~PtyProgram() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            if (!wait_exit(2)) {
                kill(pid_, SIGKILL);
                wait_exit(2);
            }
        }
        if (master_ >= 0) close(master_);
    }
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    Clock::time_point started_at() const { return started_; }
    // When the first byte of output arrived; the start when none has yet.
    Clock::time_point first_output_at() const { return first_output_ ? *first_output_ : started_; }
    // When the last piece of output was read, before the emulator took it in.
    Clock::time_point last_output_at() const { return last_output_; }
    size_t bytes_read() const { return bytes_read_; }
    const testing_support::VtScreen& screen() const { return screen_; }

    void send(std::string_view bytes) {
        if (write(master_, bytes.data(), bytes.size()) < 0) {
        }
    }

    // What the terminal answers, given each piece of output and libvterm's own answers to it:
    // to play a terminal that knows more than libvterm. Set before the first read.
    void answer_with(std::function<std::string(std::string_view, std::string)> answer) {
        answer_ = std::move(answer);
    }

    // Reads output until `done` holds of the screen or the time is up; whether it held.
    bool read_until(const std::function<bool(const testing_support::VtScreen&)>& done,
                    double seconds = 10) {
        const auto end = after(seconds);
        for (;;) {
            if (done(screen_)) return true;
            const double left = seconds_between(Clock::now(), end);
            if (left <= 0 || closed_) return false;
            read_some(static_cast<int>(left * 1000) + 1);
        }
    }

    // Reads whatever arrives for this long.
    void drain(double seconds) {
        const auto end = after(seconds);
        for (;;) {
            const double left = seconds_between(Clock::now(), end);
            if (left <= 0 || closed_) return;
            read_some(static_cast<int>(left * 1000) + 1);
        }
    }

    // Reads until nothing more arrives within `quiet` seconds.
    void settle(double quiet) {
        while (!closed_ && read_some(static_cast<int>(quiet * 1000))) {
        }
    }

    // The exit status once the program has ended (read meanwhile); nothing if it has not.
    std::optional<int> wait_exit(double seconds) {
        const auto end = after(seconds);
        while (!exited_) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                exited_ = true;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            if (Clock::now() > end) return std::nullopt;
            if (closed_)
                usleep(1000);
            else
                read_some(5);
        }
        return status_;
    }

    // --- what /proc says of the running program ---------------------------------------------

    // User and system time of all its threads, from /proc/PID/stat (clock ticks).
    double cpu_seconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    // Reads one chunk if one arrives within the time; whether one did.
    bool read_some(int timeout_ms) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        char buf[16384];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) {
            closed_ = true;  // EIO: the program has gone and the terminal with it
            return false;
        }
        last_output_ = Clock::now();
        if (!first_output_) first_output_ = last_output_;
        bytes_read_ += static_cast<size_t>(n);
        screen_.write({buf, static_cast<size_t>(n)});
        std::string reply = screen_.replies();
        if (answer_) reply = answer_({buf, static_cast<size_t>(n)}, std::move(reply));
        if (!reply.empty()) send(reply);
        return true;
    }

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

    testing_support::VtScreen screen_;
    std::function<std::string(std::string_view, std::string)> answer_;
    Clock::time_point started_;
    std::optional<Clock::time_point> first_output_;
    Clock::time_point last_output_;
    int master_ = -1;
    pid_t pid_ = -1;
    size_t bytes_read_ = 0;
    bool closed_ = false;
    bool exited_ = false;
    int status_ = -1;
};

}  // namespace bench
