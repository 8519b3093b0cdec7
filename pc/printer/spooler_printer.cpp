#include "pc/printer/spooler_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "pc/files/append_file.h"
#include "pc/printer/cups_destination.h"
#include "pc/printer/file_printer.h"
#include "pc/printer/sheet_text.h"
#include "pc/printer/system_spooler.h"
#include "pc/program_exit.h"

extern char** environ;

namespace pc {
namespace {

constexpr size_t kKeptErrors = 4096;
// How long CUPS is asked whether it has a printer at all: long enough for a scheduler on this
// machine or the next, short enough to wait for.
constexpr double kDestinationSeconds = 5;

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

// A pipe end of ours, closed however the run ends.
struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    explicit operator bool() const { return fd >= 0; }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

bool make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    for (int f : fds) ::fcntl(f, F_SETFD, FD_CLOEXEC);  // dup2 onto the child's 0 and 2 clears it
    read_end.fd = fds[0];
    write_end.fd = fds[1];
    return true;
}

// The spooler and whatever it started: killed together and reaped when they are given up on,
// however the wait ends.
struct SpawnedGroup {
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
    ~SpawnedGroup() {
        if (pid > 0 && !reaped) end();
    }
    bool try_reap() {
        if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        return reaped;
    }
    void end() {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
};

// A spooler that stops reading early must not take the program down with SIGPIPE, whoever
// set up the signals: it is held off on this thread for the run, and one that came is taken.
struct PipeSignalHeld {
    sigset_t pipe_signal{}, old_mask{};
    PipeSignalHeld() {
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    }
    ~PipeSignalHeld() {
        sigset_t pending;
        sigpending(&pending);
        int taken;
        if (!sigismember(&old_mask, SIGPIPE) && sigismember(&pending, SIGPIPE))
            sigwait(&pipe_signal, &taken);
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    }
};

// The sheets' file opened for a crash's copy, when it is a regular file of the user's own (or
// is made so now: `made` then, for it to go again when no crash needed it); -1 otherwise.
int open_for_rescue(const std::string& path, bool& made) {
    made = false;
    if (path.empty()) return -1;
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
        made = fd >= 0;
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) || st.st_nlink > 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What standard error says of a sheet that could not be kept on the way out.
std::string program_note(const PrintOutcome& kept) {
    return "The order sheet being printed could not be kept" +
           (kept.where.empty() ? std::string() : " in " + kept.where) + ": " + kept.where_why;
}

}  // namespace

ProgramRun run_with_input(const std::vector<std::string>& command, std::string_view input,
                          double timeout_seconds, const JobInterrupts& interrupts,
                          const CrashRescue& rescue) {
    ProgramRun run;
    Fd child_in, to_child, from_child, child_err;
    if (!make_pipe(child_in, to_child) || !make_pipe(from_child, child_err)) {
        run.spawn_error = errno;
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_in.fd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, child_err.fd, STDERR_FILENO);
    // The child starts in a group of its own, with every signal unblocked and the usual
    // dispositions, whatever the terminal back end has set up for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    SpawnedGroup child;
    int rc = posix_spawnp(&child.pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    child_in.reset();
    child_err.reset();
    if (rc != 0) {
        child.pid = -1;
        run.spawn_error = rc;
        return run;
    }
    // A crash while the spooler runs ends its group too, and keeps the copy given.
    struct Armed {
        const JobInterrupts& interrupts;
        CrashRescue rescue;
        Armed(const JobInterrupts& i, CrashRescue r) : interrupts(i), rescue(r) {
            if (interrupts.rescue) interrupts.rescue(&rescue);
        }
        ~Armed() {
            if (interrupts.rescue) interrupts.rescue(nullptr);
        }
    } armed(interrupts, {child.pid, rescue.fd, rescue.bytes, rescue.length});

    PipeSignalHeld held;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<long>(timeout_seconds * 1000));
    ::fcntl(to_child.fd, F_SETFL, O_NONBLOCK);
    ::fcntl(from_child.fd, F_SETFL, O_NONBLOCK);
    if (input.empty()) to_child.reset();
    auto drain = [&] {
        char buf[1024];
        for (;;) {
            ssize_t n = ::read(from_child.fd, buf, sizeof buf);
            if (n > 0) {
                if (run.errors.size() < kKeptErrors)
                    run.errors.append(
                        buf, std::min(static_cast<size_t>(n), kKeptErrors - run.errors.size()));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || errno != EAGAIN) from_child.reset();
            return;
        }
    };
    while (!child.try_reap()) {
        if (Clock::now() >= deadline) {
            run.timed_out = true;
            break;
        }
        pollfd fds[4];
        nfds_t n = 0;
        if (to_child) fds[n++] = {to_child.fd, POLLOUT, 0};
        if (from_child) fds[n++] = {from_child.fd, POLLIN, 0};
        const nfds_t watched = n;
        if (interrupts.answer)
            for (int fd : interrupts.fds)
                if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
        // The spooler's end is seen by looking (SIGCHLD is not ours to take); once its
        // standard error is closed, it is near.
        const int slice = std::min(millis_until(deadline), from_child ? 50 : 5);
        if (::poll(fds, n, slice) < 0 && errno != EINTR) break;
        bool interrupted = false;
        for (nfds_t i = watched; i < n; ++i) interrupted = interrupted || (fds[i].revents & POLLIN);
        if (interrupted) interrupts.answer();
        if (to_child) {
            ssize_t w = ::write(to_child.fd, input.data(), input.size());
            if (w > 0) input.remove_prefix(static_cast<size_t>(w));
            if (input.empty() || (w < 0 && errno != EAGAIN && errno != EINTR)) to_child.reset();
        }
        if (from_child) drain();
    }
    // Something the spooler started may keep its standard error open after it has gone.
    if (from_child) drain();
    if (!child.reaped) child.end();
    // What it started and left behind goes with it.
    ::kill(-child.pid, SIGKILL);
    run.wait_status = child.status;
    return run;
}

PrintOutcome SpoolerPrinter::finish_job(const JobInterrupts& interrupts) {
    const std::string sheet = sheet_text(take_job());
    const std::string& program = options_.command.front();
    const auto started = Clock::now();
    ProgramRun run;
    // Where a crash keeps its copy: the sheets' file, opened now, when it is the user's own.
    Fd rescue_file;
    bool rescue_made = false;
    rescue_file.fd = open_for_rescue(fallback_path_, rescue_made);
    struct Unmade {
        const std::string& path;
        const Fd& file;
        const bool& made;
        ~Unmade() {
            struct stat st {};
            if (made && file && ::fstat(file.fd, &st) == 0 && st.st_size == 0)
                ::unlink(path.c_str());
        }
    } unmade{fallback_path_, rescue_file, rescue_made};
    bool no_printer = false;
    try {
        run = run_with_input(options_.command, sheet, options_.timeout_seconds, interrupts,
                             {-1, rescue_file.fd, sheet.data(), sheet.size()});
        no_printer = run.spawn_error == 0 && !run.timed_out && WIFEXITED(run.wait_status) &&
                     WEXITSTATUS(run.wait_status) != 0 && options_.destination &&
                     options_.destination(interrupts) == Destinations::none;
    } catch (ProgramExit& end) {
        // The program is ending while the spooler had the sheet: a copy is kept, as whether
        // the spooler took it is not known; where none can be, the way out says so.
        const PrintOutcome kept = keep_in_fallback(fallback_path_, sheet, "", {}, {0.5, {}});
        if (!kept.ok) end.message += (end.message.empty() ? "" : "\n") + program_note(kept);
        throw;
    } catch (...) {
        keep_in_fallback(fallback_path_, sheet, "", {}, {0.5, {}});
        throw;
    }
    // The spooler's time limit is the whole wait: what is left of it, for another program's
    // lock on the sheets' file.
    const double spent = std::chrono::duration<double>(Clock::now() - started).count();
    const LockWait wait{std::clamp(options_.timeout_seconds - spent, 0.0, 2.0), interrupts.answer};
    std::string why;
    if (run.spawn_error == ENOENT) {
        why = "No print spooler (" + program + ") here";
    } else if (run.spawn_error != 0) {
        why = program + " could not be started: " + std::strerror(run.spawn_error);
    } else if (run.timed_out) {
        why = "The print spooler did not answer";
    } else if (WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 0) {
        return {true, "the printer", ""};
    } else if (no_printer) {
        PrintOutcome kept =
            keep_in_fallback(fallback_path_, sheet, "No printer is set up", {}, wait);
        kept.no_printer = true;
        return kept;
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
    return keep_in_fallback(fallback_path_, sheet, std::move(why), {}, wait);
}

std::unique_ptr<PrinterSink> system_spooler(const Settings& settings, std::string_view program,
                                            std::string fallback) {
    SpoolerOptions options;
    options.command = {"lp", "-s", "-t", std::string(program) + " order sheet"};
    // Where the user names a queue, the spooler's own words say what is wrong with it; else,
    // when it refuses a sheet, CUPS is asked whether there is a printer at all.
    if (settings.environment.print_queue.empty()) {
        auto cups = std::make_shared<CupsDestinations>();
        options.destination = [cups](const JobInterrupts& interrupts) {
            return cups->default_destination(interrupts, kDestinationSeconds);
        };
    }
    return std::make_unique<SpoolerPrinter>(std::move(fallback), std::move(options));
}

}  // namespace pc
