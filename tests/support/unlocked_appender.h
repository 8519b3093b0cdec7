#pragma once
// A program that appends to a file as a shell's >> does, with no lock: open at the end, write
// one row, close, pause, again, in a process of its own until it is stopped.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testing_support {

class UnlockedAppender {
  public:
    // `row(n)` is the n-th row, from 1; `pause_ns` between rows.
    UnlockedAppender(const std::string& path, std::function<std::string(int)> row, long pause_ns) {
        if (pipe(stop_) != 0 || pipe(count_) != 0) return;
        pid_ = fork();
        if (pid_ != 0) {
            close(stop_[0]);
            close(count_[1]);
            return;
        }
        close(stop_[1]);
        close(count_[0]);
        fcntl(stop_[0], F_SETFL, O_NONBLOCK);
        int rows = 0;
        char c;
        const timespec pause{0, pause_ns};
        while (read(stop_[0], &c, 1) < 0) {
            const std::string text = row(++rows);
            const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
            if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                _exit(2);
            close(fd);
            nanosleep(&pause, nullptr);
        }
        if (write(count_[1], &rows, sizeof rows) != sizeof rows) _exit(2);
        _exit(0);
    }
    UnlockedAppender(const UnlockedAppender&) = delete;
    UnlockedAppender& operator=(const UnlockedAppender&) = delete;
    ~UnlockedAppender() { stop(); }

    bool started() const { return pid_ > 0; }

    // Stops it; the rows it appended, or -1 where it did not end well.
    int stop() {
        if (pid_ <= 0) return -1;
        int rows = -1;
        if (write(stop_[1], "x", 1) != 1 ||
            read(count_[0], &rows, sizeof rows) != static_cast<ssize_t>(sizeof rows))
            rows = -1;
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            rows = -1;
        close(stop_[1]);
        close(count_[0]);
        pid_ = -1;
        return rows;
    }

  private:
    int stop_[2] = {-1, -1}, count_[2] = {-1, -1};
    pid_t pid_ = -1;
};

}  // namespace testing_support
