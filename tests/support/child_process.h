#pragma once
// Helper processes a test starts and always stops: an audio server, a recorder; and a
// program run to its end without a terminal, its output and errors read back.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ChildProcess {
  public:
    // Runs argv[0] from PATH with exactly the given environment; no standard input, output
    // and errors to the log file (or nowhere). It leads a process group of its own, so that
    // what it starts in turn (flock's command, a shell's) ends with it.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& log = "/dev/null") {
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&io, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&io, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawnp(&pid_, args[0], &io, &attributes, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&io);
        group_ = pid_;
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // The exit status, waiting at most the given seconds; -1 if still running.
    int wait(double seconds) {
        if (pid_ <= 0) return status_;
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return status_;
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Asks it to end with the signal, then kills it if it does not within a second; and with
    // it whatever of its process group is left, which nothing else would end.
    void stop(int signal = SIGTERM) {
        if (pid_ > 0) {
            kill(-group_, signal);
            if (wait(1.0) < 0) {
                kill(-group_, SIGKILL);
                wait(1.0);
            }
        }
        if (group_ > 0) kill(-group_, SIGKILL);
        group_ = -1;
    }

  private:
    pid_t pid_ = -1;
    pid_t group_ = -1;  // its process group, which outlives it while its children live
    int status_ = -1;
};

// Runs a command to its end; its exit status, or -1 when it took longer than the time given.
inline int run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       double seconds = 5) {
    ChildProcess p(argv, env);
    if (!p.started()) return 127;
    int status = p.wait(seconds);
    return status;
}

// What a program run without a terminal left: its exit status (-1 when it did not exit by
// itself) and what it wrote to standard output and errors.
struct Ran {
    int status = -1;
    std::string out, err;
};

inline std::string read_to_end(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs the binary without a terminal, with only PATH in its environment. Its standard output
// goes to `out_path` when one is given ("-" closes it), otherwise to a pipe read back as
// `out`. Output first, then errors: what either writes here is far below a pipe's size.
inline Ran run(const char* binary, std::vector<std::string> args, const char* out_path = nullptr) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    if (out_path == nullptr) {
        posix_spawn_file_actions_adddup2(&io, out[1], 1);
    } else if (std::string(out_path) == "-") {
        posix_spawn_file_actions_addclose(&io, 1);
    } else {
        posix_spawn_file_actions_addopen(&io, 1, out_path, O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&io, err[1], 2);
    args.insert(args.begin(), binary);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char env_path[] = "PATH=/usr/bin:/bin";
    char* envp[] = {env_path, nullptr};
    pid_t pid;
    Ran ran;
    const bool started = posix_spawn(&pid, binary, &io, nullptr, argv.data(), envp) == 0;
    posix_spawn_file_actions_destroy(&io);
    close(out[1]);
    close(err[1]);
    ran.out = read_to_end(out[0]);
    ran.err = read_to_end(err[0]);
    int st = 0;
    if (started && waitpid(pid, &st, 0) == pid) ran.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return ran;
}

// Where a run takes place, for run_in: its folder, what its standard input reads and where its
// output goes (appended, as >> does), and its environment.
struct Place {
    std::string dir;     // empty: the test's own
    std::string input;   // empty: /dev/null
    std::string output;  // empty: a pipe, read back as `out`
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
};

inline Ran run_in(const Place& place, const char* binary, std::vector<std::string> args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    args.insert(args.begin(), binary);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = place.env;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(place.input.empty() ? "/dev/null" : place.input.c_str(), O_RDONLY);
        const int to = place.output.empty()
                           ? out[1]
                           : open(place.output.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (in < 0 || to < 0 || dup2(in, 0) < 0 || dup2(to, 1) < 0 || dup2(err[1], 2) < 0)
            _exit(127);
        if (!place.dir.empty() && chdir(place.dir.c_str()) != 0) _exit(127);
        execve(binary, argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Ran ran;
    ran.out = read_to_end(out[0]);
    ran.err = read_to_end(err[0]);
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid) ran.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return ran;
}

// Whether a process has ended, waiting up to 3 s; one left as a zombie for a parent that is
// not us has.
inline bool ended(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        if (pid <= 0 || kill(pid, 0) != 0) return true;
        // Read by descriptor: a stream throws on the read that finds the process gone.
        std::string stat;
        const int fd =
            open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) stat = read_to_end(fd);
        const size_t name_end = stat.rfind(')');
        if (name_end != std::string::npos && stat.compare(name_end, 3, ") Z") == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace testing_support
