#pragma once
// A real program on a pseudo-terminal, its output read through the libvterm terminal
// emulator, so tests see what a user would see.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class PtyTerminal {
  public:
    struct Options {
        std::string term = "xterm-256color";
        int rows = 25, cols = 80;
        std::vector<std::string> env = {"HANDICAP_TIME_SCALE=0"};
        std::vector<std::string> args = {};
    };

    PtyTerminal(const char* binary, Options opt) : rows_(opt.rows), cols_(opt.cols) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(opt.rows);
        ws.ws_col = static_cast<unsigned short>(opt.cols);
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            std::vector<std::string> env = {"TERM=" + opt.term, "LANG=C.UTF-8", "HOME=/tmp",
                                            "PATH=/usr/bin:/bin"};
            for (auto& e : opt.env) {  // a setting given replaces the default of that name
                const std::string name = e.substr(0, e.find('=') + 1);
                std::erase_if(env, [&](const std::string& d) { return d.rfind(name, 0) == 0; });
                env.push_back(e);
            }
            std::vector<char*> envp;
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            std::vector<char*> argv = {const_cast<char*>(binary)};
            for (auto& a : opt.args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execve(binary, argv.data(), envp.data());
            _exit(127);
        }
        vt_ = vterm_new(opt.rows, opt.cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }

    ~PtyTerminal() {
        if (!exited_) {
            kill(pid_, SIGKILL);
            int st;
            waitpid(pid_, &st, 0);
        }
        close(master_);
        vterm_free(vt_);
    }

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

    std::string row(int r) const {  // r counts from 1
        std::string out;
        for (int c = 0; c < cols_; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
            char32_t ch = cell.chars[0] ? cell.chars[0] : U' ';
            append_utf8(out, ch);
            if (cell.width == 2) ++c;
        }
        return out;
    }

    // n cells from column c (counting from 1) of row r, as UTF-8.
    std::string cells(int r, int c, int n) const {
        std::string out;
        for (int i = 0; i < n; ++i) {
            VTermScreenCell cl = cell(r, c + i);
            append_utf8(out, cl.chars[0] ? cl.chars[0] : U' ');
        }
        return out;
    }

    std::string screen_text() const {
        std::string all;
        for (int r = 1; r <= rows_; ++r) all += row(r) + "\n";
        return all;
    }

    // Indexed colours of a cell (0-15), or -1 for the terminal's default.
    int fg(int r, int c) const { return index_of(cell(r, c).fg); }
    int bg(int r, int c) const { return index_of(cell(r, c).bg); }
    bool bold(int r, int c) const { return cell(r, c).attrs.bold; }

    // The exit status once the program has ended, reading its last output meanwhile.
    std::optional<int> wait_exit(double seconds = 10) {
        auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (!exited_ && std::chrono::steady_clock::now() < end) {
            pump(20);
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                exited_ = true;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
        }
        if (exited_) pump(50);
        return exited_ ? std::optional<int>(status_) : std::nullopt;
    }

    void resize(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        vterm_set_size(vt_, rows, cols);
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(master_, TIOCSWINSZ, &ws);
    }

    pid_t pid() const { return pid_; }
    int master() const { return master_; }
    size_t bytes_read() const { return bytes_read_; }

  private:
    VTermScreenCell cell(int r, int c) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
        return cell;
    }
    static int index_of(const VTermColor& col) {
        if (VTERM_COLOR_IS_DEFAULT_FG(&col) || VTERM_COLOR_IS_DEFAULT_BG(&col)) return -1;
        if (VTERM_COLOR_IS_INDEXED(&col)) return col.indexed.idx;
        return -2;
    }
    static void append_utf8(std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    void pump(int timeout_ms) {
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return;
        char buf[8192];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return;
        bytes_read_ += static_cast<size_t>(n);
        vterm_input_write(vt_, buf, static_cast<size_t>(n));
        char reply[256];
        size_t m;
        while ((m = vterm_output_read(vt_, reply, sizeof reply)) > 0) send({reply, m});
    }

    int rows_, cols_;
    int master_ = -1;
    pid_t pid_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool exited_ = false;
    int status_ = -1;
    size_t bytes_read_ = 0;
};

}  // namespace testing_support
