#pragma once
// The controlling terminal itself: its modes, its size, reading and writing, and the signals
// that end, stop or resize the program.
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pc {

struct CrashRescue;

class Tty {
  public:
    // Opens the controlling terminal, whatever standard input and output are; throws
    // TerminalError when there is none. Its writes never block: a terminal that stops
    // reading (a stalled connection) cannot make the program deaf.
    Tty();
    ~Tty();
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    int fd() const { return fd_; }
    // Keys one at a time, unechoed and untranslated; Ctrl-C, Ctrl-Z and Ctrl-\ still signal.
    void raw();
    // The modes it had before raw(); type-ahead and terminal replies are dropped so that
    // nothing of ours reaches the shell. Once what was written has reached the terminal,
    // unless `drained` is false: a terminal that takes nothing is not waited for.
    void restore(bool drained = true);
    const termios* saved_modes() const { return saved_ ? &modes_ : nullptr; }

    std::pair<int, int> size() const;  // rows, columns
    // Writes all of the bytes. While the terminal takes no more, the wait watches `heard` as
    // well, and calls `on_heard` whenever it turns readable; that may throw, which ends the
    // write where it stands.
    void write_all(std::string_view bytes, int heard = -1,
                   const std::function<void()>& on_heard = {});
    // The same, giving up once the terminal has taken nothing for `seconds`: false then.
    bool write_within(std::string_view bytes, double seconds);
    // Throws away what was written and has not reached the terminal yet.
    void drop_output();
    // What has arrived, without waiting; empty when nothing has.
    std::string read_some();
    bool hung_up() const { return hung_up_; }

  private:
    int fd_ = -1;
    termios modes_{};
    bool saved_ = false;
    bool hung_up_ = false;
};

// Signals become bytes on a pipe, so that a wait watches them together with the terminal.
// Every signal whose default would end the process is watched, so that the program ends
// with the terminal given back; SIGPIPE and SIGXFSZ are ignored, so that a write to a
// closed pipe or past the file-size limit fails with an error instead. A crash (SIGSEGV,
// SIGABRT, ...) puts the terminal back before it takes its course.
//
// The signals of a process have one owner: while a watch exists, making another throws
// std::logic_error. Destroying the watch puts back the handlers it replaced.
class SignalWatch {
  public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    int fd() const;
    std::vector<int> take();  // the signals that arrived since the last call, in order

    // What a crash writes to the terminal and the modes it restores.
    void on_crash(int tty_fd, const termios& modes, std::string_view bytes);
    // What else a crash does while another program has a sheet (nullptr: nothing); the
    // rescue must stay in place until it is taken back.
    void on_crash_rescue(const CrashRescue* rescue);

    // Stops the process as Ctrl-Z would have; returns once it is continued, its SIGCONT
    // already taken in. Returns at once where the process group cannot be stopped.
    static void stop_self();

    // Whether the default action of the signal dumps core: such a signal ends the program
    // with its exit status instead of being raised again.
    static bool dumps_core(int sig);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// Waits up to `seconds` (negative: no limit) until one of the descriptors is readable.
// Returns a mask of the readable ones (bit i for fds[i]), 0 when the time ran out.
unsigned wait_readable(const int* fds, int count, double seconds);

}  // namespace pc
