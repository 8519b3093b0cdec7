#include "pc/printer/spooler_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "pc/printer/file_printer.h"
#include "pc/printer/sheet_text.h"

extern char** environ;

namespace pc {
namespace {

constexpr size_t kKeptErrors = 4096;

using Clock = std::chrono::steady_clock;

int millis_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The spooler's own words for the user: the first line it wrote that says anything.
std::string first_line(std::string_view text) {
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        while (!line.empty() && std::strchr(" \t\r", line.front())) line.remove_prefix(1);
        while (!line.empty() && std::strchr(" \t\r", line.back())) line.remove_suffix(1);
        if (!line.empty()) return std::string(line.substr(0, 200));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return "";
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ProgramRun run_with_input(const std::vector<std::string>& command, std::string_view input,
                          double timeout_seconds) {
    ProgramRun run;
    int in[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        run.spawn_error = errno;
        return run;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        run.spawn_error = errno;
        ::close(in[0]);
        ::close(in[1]);
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The child starts with every signal unblocked and the usual dispositions, whatever the
    // terminal back end has set up for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(err[1]);
    int to_child = in[1], from_child = err[0];
    if (rc != 0) {
        close_fd(to_child);
        close_fd(from_child);
        run.spawn_error = rc;
        return run;
    }

    // A spooler that stops reading early must not take the program down with SIGPIPE.
    sigset_t pipe_signal, old_mask;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);

    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<long>(timeout_seconds * 1000));
    ::fcntl(to_child, F_SETFL, O_NONBLOCK);
    ::fcntl(from_child, F_SETFL, O_NONBLOCK);
    if (input.empty()) close_fd(to_child);
    int status = 0;
    bool reaped = false;
    auto drain = [&] {
        char buf[1024];
        for (;;) {
            ssize_t n = ::read(from_child, buf, sizeof buf);
            if (n > 0) {
                if (run.errors.size() < kKeptErrors)
                    run.errors.append(
                        buf, std::min(static_cast<size_t>(n), kKeptErrors - run.errors.size()));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || errno != EAGAIN) close_fd(from_child);
            return;
        }
    };
    while (to_child >= 0 || from_child >= 0) {
        if (Clock::now() >= deadline) {
            run.timed_out = true;
            break;
        }
        pollfd fds[2];
        nfds_t n = 0;
        if (to_child >= 0) fds[n++] = {to_child, POLLOUT, 0};
        if (from_child >= 0) fds[n++] = {from_child, POLLIN, 0};
        int slice = std::min(millis_until(deadline), 50);
        if (::poll(fds, n, slice) < 0 && errno != EINTR) break;
        if (to_child >= 0) {
            ssize_t w = ::write(to_child, input.data(), input.size());
            if (w > 0) input.remove_prefix(static_cast<size_t>(w));
            if (input.empty() || (w < 0 && errno != EAGAIN && errno != EINTR)) close_fd(to_child);
        }
        if (from_child >= 0) drain();
        // Something the spooler started may keep its standard error open after it has gone.
        if (to_child < 0 && !reaped && ::waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            drain();
            close_fd(from_child);
        }
    }
    close_fd(to_child);
    close_fd(from_child);
    while (!reaped && !run.timed_out) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
        } else if (Clock::now() >= deadline) {
            run.timed_out = true;
        } else {
            ::poll(nullptr, 0, 10);
        }
    }
    if (!reaped) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    run.wait_status = status;

    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) {
        timespec zero{};
        sigtimedwait(&pipe_signal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return run;
}

PrintOutcome SpoolerPrinter::finish_job() {
    const std::string sheet = sheet_text(job_);
    job_.clear();
    const std::string& program = options_.command.front();
    ProgramRun run = run_with_input(options_.command, sheet, options_.timeout_seconds);
    std::string why;
    if (run.spawn_error == ENOENT) {
        why = "No print spooler (" + program + ") here";
    } else if (run.spawn_error != 0) {
        why = program + " could not be started: " + std::strerror(run.spawn_error);
    } else if (run.timed_out) {
        why = "The print spooler did not answer";
    } else if (WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 0) {
        return {true, "the printer", ""};
    } else {
        // Its messages are translated, so they are shown, never interpreted.
        why = first_line(run.errors);
        if (why.empty())
            why = WIFEXITED(run.wait_status)
                      ? program + " refused the sheet (status " +
                            std::to_string(WEXITSTATUS(run.wait_status)) + ")"
                      : program + " was stopped by signal " +
                            std::to_string(WTERMSIG(run.wait_status));
    }
    std::string error = append_to_file(fallback_path_, sheet);
    if (!error.empty()) return {false, fallback_path_, why + "; " + fallback_path_ + ": " + error};
    return {true, fallback_path_, why};
}

}  // namespace pc
