#include "pc/terminal/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>
#undef cursor_visible  // a terminfo name that would hide the display field

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pc/cp437.h"
#include "pc/program_exit.h"

namespace pc {
namespace {

constexpr double kRetraceSeconds = 63.6e-6;

// BIOS colour numbers in the terminal's (ANSI) order: BIOS 1 is blue, ANSI 1 is red.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The signal pipe: handlers only write a byte, the waits read it.
int g_signal_pipe[2] = {-1, -1};

extern "C" void on_signal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    if (write(g_signal_pipe[1], &b, 1) < 0) {
    }
    errno = saved;
}

struct KeyMap {
    int curses;
    Key key;
};

constexpr KeyMap kKeyMap[] = {
    {KEY_UP, Key::extended_key(scan::Up)},
    {KEY_DOWN, Key::extended_key(scan::Down)},
    {KEY_LEFT, Key::extended_key(scan::Left)},
    {KEY_RIGHT, Key::extended_key(scan::Right)},
    {KEY_HOME, Key::extended_key(scan::Home)},
    {KEY_A1, Key::extended_key(scan::Home)},
    {KEY_END, Key::extended_key(scan::End)},
    {KEY_C1, Key::extended_key(scan::End)},
    {KEY_IC, Key::extended_key(scan::Ins)},
    {KEY_DC, Key::extended_key(scan::Del)},
    {KEY_PPAGE, Key::extended_key(scan::PgUp)},
    {KEY_A3, Key::extended_key(scan::PgUp)},
    {KEY_NPAGE, Key::extended_key(scan::PgDn)},
    {KEY_C3, Key::extended_key(scan::PgDn)},
    {KEY_B2, Key::extended_key(76)},
    {KEY_BTAB, Key::extended_key(15)},
    {KEY_BACKSPACE, Key::character(ascii::Backspace)},
    {KEY_ENTER, Key::character(ascii::Enter)},
};

}  // namespace

struct Terminal::Impl {
    Settings settings;
    Devices devices;
    std::string name;
    FILE* tty = nullptr;
    SCREEN* screen = nullptr;
    int fd = -1;
    bool open = false;
    bool colours = false;
    bool bright = false;  // 16 foreground colours; otherwise bold stands for bright
    std::deque<Key> keys;
    Display last{};
    bool have_last = false;
    bool too_small = false;
    int last_border = -1;
    int origin_row = 0, origin_col = 0;
    struct sigaction old_actions[5]{};
    static constexpr int kSignals[5] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH};

    void start() {
        std::setlocale(LC_ALL, "");
        tty = std::fopen("/dev/tty", "r+");
        if (!tty) throw TerminalError("not running in a terminal");
        fd = fileno(tty);
        const char* term = std::getenv("TERM");
        if (!term || !*term) throw TerminalError("TERM is not set, so the terminal is unknown");
        int err = 0;
        if (setupterm(term, fd, &err) != OK)
            throw TerminalError(std::string("the terminal type '") + term + "' is unknown");
        bool addressable = tigetstr(const_cast<char*>("cup")) != nullptr &&
                           tigetstr(const_cast<char*>("cup")) != reinterpret_cast<char*>(-1);
        del_curterm(cur_term);
        if (!addressable)
            throw TerminalError(std::string("the terminal type '") + term +
                                "' cannot place the cursor");
        screen = newterm(term, tty, tty);
        if (!screen) throw TerminalError(std::string("cannot start the terminal '") + term + "'");
        set_term(screen);
        open = true;
        cbreak();
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        set_escdelay(25);
        meta(stdscr, TRUE);
        leaveok(stdscr, FALSE);
        if (has_colors()) {
            start_color();
            colours = true;
            bright = COLORS >= 16;
        }
        if (pipe(g_signal_pipe) == 0) {
            fcntl(g_signal_pipe[0], F_SETFL, O_NONBLOCK);
            fcntl(g_signal_pipe[1], F_SETFL, O_NONBLOCK);
        }
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        for (int i = 0; i < 5; ++i) sigaction(kSignals[i], &sa, &old_actions[i]);
        erase();
        refresh();
    }

    void stop(bool keep_screen) {
        if (!open) return;
        open = false;
        curs_set(1);
        endwin();
        for (int i = 0; i < 5; ++i) sigaction(kSignals[i], &old_actions[i], nullptr);
        if (keep_screen && have_last) dump(last);
        delscreen(screen);
        screen = nullptr;
        std::fclose(tty);
        tty = nullptr;
    }

    // ---- rendering -----------------------------------------------------------------------

    int pair_for(int fg, int bg) {
        int p = alloc_pair(fg, bg);
        return p < 0 ? 0 : p;
    }

    // The terminal attributes and colour pair of a BIOS attribute byte.
    void style(uint8_t a, bool blink_enabled, attr_t& attrs, int& pair) {
        int fg = a & 0x0F, bg = (a >> 4) & 0x07;
        bool blink = blink_enabled && (a & 0x80);
        attrs = blink ? A_BLINK : A_NORMAL;
        if (!colours) {
            // The monochrome adapter: reverse for a light background, underline for colour 1.
            if (bg == 7)
                attrs |= A_REVERSE;
            else if ((fg & 7) == 1)
                attrs |= A_UNDERLINE;
            if (fg & 8) attrs |= A_BOLD;
            pair = 0;
            return;
        }
        int tfg = kAnsiOf[fg & 7];
        if (fg & 8) {
            if (bright)
                tfg += 8;
            else
                attrs |= A_BOLD;
        }
        pair = pair_for(tfg, kAnsiOf[bg]);
    }

    void put(int y, int x, uint8_t ch, uint8_t a, bool blink_enabled) {
        attr_t attrs;
        int pair;
        style(a, blink_enabled, attrs, pair);
        wchar_t w[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), 0};
        if (!colours && (a & 0x77) == 0) w[0] = L' ';  // black on black shows nothing
        cchar_t cc;
        setcchar(&cc, w, attrs, static_cast<short>(pair), nullptr);
        mvadd_wch(y, x, &cc);
    }

    void paint_border(uint8_t border) {
        int rows, cols;
        getmaxyx(stdscr, rows, cols);
        uint8_t a = static_cast<uint8_t>((border & 7) << 4);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                bool inside = y >= origin_row && y < origin_row + kRows && x >= origin_col &&
                              x < origin_col + kColumns;
                if (!inside) put(y, x, ' ', a, false);
            }
        last_border = border;
    }

    void render(const Display& d) {
        last = d;
        have_last = true;
        int rows, cols;
        getmaxyx(stdscr, rows, cols);
        if (rows < kRows || cols < kColumns) {
            if (!too_small) {
                too_small = true;
                erase();
            }
            show_size_notice(rows, cols);
            return;
        }
        int orow = (rows - kRows) / 2, ocol = (cols - kColumns) / 2;
        if (too_small || orow != origin_row || ocol != origin_col) {
            too_small = false;
            origin_row = orow;
            origin_col = ocol;
            erase();
            last_border = -1;
        }
        if (last_border != d.border) paint_border(d.border);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                if (d.enabled)
                    put(origin_row + r - 1, origin_col + c - 1, d.ch(r, c), d.attr(r, c),
                        d.blink_enabled);
                else
                    put(origin_row + r - 1, origin_col + c - 1, ' ', 0, false);
            }
        if (d.cursor_visible && d.enabled) {
            move(origin_row + d.cursor_row - 1, origin_col + d.cursor_col - 1);
            curs_set(d.cursor_end - d.cursor_start >= 7 ? 2 : 1);
        } else {
            curs_set(0);
        }
        refresh();
    }

    void show_size_notice(int rows, int cols) {
        erase();
        char line[160];
        std::snprintf(line, sizeof line, "%s needs a terminal of at least 80 x 25;", name.c_str());
        char line2[160];
        std::snprintf(line2, sizeof line2, "this one is %d x %d. Please enlarge it.", cols, rows);
        mvaddnstr(rows / 2 - 1 < 0 ? 0 : rows / 2 - 1, 0, line, cols);
        if (rows > 1) mvaddnstr(rows / 2, 0, line2, cols);
        curs_set(0);
        refresh();
    }

    void resized() {
        struct winsize ws {};
        if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
            resize_term(ws.ws_row, ws.ws_col);
        last_border = -1;
        origin_row = origin_col = -1;
        if (have_last) render(last);
    }

    // The last frame written with plain ANSI colours, for the terminal's own screen.
    void dump(const Display& d) {
        int last_row = kRows;
        auto blank = [&](int r) {
            for (int c = 1; c <= kColumns; ++c)
                if ((d.ch(r, c) != ' ' && d.ch(r, c) != 0) || (d.attr(r, c) & 0x70)) return false;
            return true;
        };
        while (last_row > 1 && blank(last_row)) --last_row;
        std::string out;
        for (int r = 1; r <= last_row; ++r) {
            int prev = -1;
            for (int c = 1; c <= kColumns; ++c) {
                uint8_t a = d.attr(r, c);
                if (colours && a != prev) {
                    int fg = a & 15, bg = (a >> 4) & 7;
                    char sgr[40];
                    std::snprintf(sgr, sizeof sgr, "\x1b[0;%d;%dm",
                                  (fg & 8) ? (bright ? 90 + kAnsiOf[fg & 7] : 30 + kAnsiOf[fg & 7])
                                           : 30 + kAnsiOf[fg & 7],
                                  40 + kAnsiOf[bg]);
                    out += sgr;
                    if ((fg & 8) && !bright) out += "\x1b[1m";
                    prev = a;
                }
                append_utf8(out, cp437_to_unicode(d.ch(r, c)));
            }
            out += colours ? "\x1b[0m\r\n" : "\r\n";
        }
        std::fwrite(out.data(), 1, out.size(), tty);
        std::fflush(tty);
    }

    // ---- input and waiting -----------------------------------------------------------------

    void drain_input() {
        wint_t wc;
        int r;
        while ((r = get_wch(&wc)) != ERR) {
            if (too_small) continue;  // the user cannot see what the keys would do
            if (r == KEY_CODE_YES) {
                if (wc == KEY_RESIZE) {
                    resized();
                    continue;
                }
                if (wc >= static_cast<wint_t>(KEY_F(1)) && wc <= static_cast<wint_t>(KEY_F(10))) {
                    keys.push_back(
                        Key::extended_key(static_cast<uint8_t>(scan::F1 + (wc - KEY_F(1)))));
                    continue;
                }
                for (const auto& m : kKeyMap)
                    if (static_cast<wint_t>(m.curses) == wc) keys.push_back(m.key);
                continue;
            }
            if (wc == 127) {
                keys.push_back(Key::character(ascii::Backspace));
            } else if (auto code = unicode_to_cp437(static_cast<char32_t>(wc))) {
                if (*code != 0) keys.push_back(Key::character(*code));
            }
        }
    }

    // Waits up to `seconds` (negative: without limit) for input or a signal.
    // Returns true when input is there.
    bool wait(double seconds, bool for_input) {
        using clock = std::chrono::steady_clock;
        auto deadline =
            clock::now() + std::chrono::duration_cast<clock::duration>(
                               std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
        for (;;) {
            int timeout = -1;
            if (seconds >= 0) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - clock::now() + std::chrono::microseconds(999));
                timeout = static_cast<int>(left.count());
                if (timeout <= 0) return false;
            }
            struct pollfd fds[2] = {{g_signal_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
            int n = poll(fds, for_input ? 2 : 1, timeout);
            if (n < 0 && errno != EINTR) return false;
            if (n > 0 && (fds[0].revents & POLLIN)) handle_signals();
            if (for_input && n > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                if (fds[1].revents & (POLLHUP | POLLERR)) hang_up();
                return true;
            }
        }
    }

    void handle_signals() {
        unsigned char b;
        while (read(g_signal_pipe[0], &b, 1) == 1) {
            if (b == SIGWINCH) {
                resized();
                continue;
            }
            throw ProgramExit{128 + b, false, {}};
        }
    }

    [[noreturn]] void hang_up() { throw ProgramExit{128 + SIGHUP, false, {}}; }

    void sleep_for(double seconds) {
        if (seconds > 0) wait(seconds, false);
    }
};

Terminal::Terminal(const Settings& settings, std::string program_name, Devices devices)
    : impl_(std::make_unique<Impl>()) {
    impl_->settings = settings;
    impl_->devices = std::move(devices);
    impl_->name = std::move(program_name);
    try {
        impl_->start();
    } catch (...) {
        impl_->stop(false);
        if (impl_->tty) std::fclose(impl_->tty);
        throw;
    }
}

Terminal::~Terminal() {
    impl_->stop(false);
}

void Terminal::close(bool keep_screen) {
    impl_->stop(keep_screen);
}

std::optional<Key> Terminal::poll_key() {
    if (impl_->keys.empty()) impl_->drain_input();
    if (impl_->keys.empty()) return std::nullopt;
    Key k = impl_->keys.front();
    impl_->keys.pop_front();
    return k;
}

void Terminal::wait_for_key(const Display& now) {
    impl_->render(now);
    while (impl_->keys.empty()) {
        impl_->drain_input();
        if (!impl_->keys.empty()) break;
        impl_->wait(-1, true);
    }
}

void Terminal::flush_keys() {
    impl_->drain_input();
    impl_->keys.clear();
}

void Terminal::present(const Display& now) {
    impl_->render(now);
    impl_->sleep_for(now.retraces * kRetraceSeconds * impl_->settings.time_scale);
}

void Terminal::pause(const Display& now, double seconds) {
    impl_->render(now);
    impl_->sleep_for(seconds * impl_->settings.time_scale);
}

void Terminal::sound(const Display& now, const std::vector<Note>& notes) {
    impl_->render(now);
    const double scale = impl_->settings.time_scale;
    Speaker* speaker = impl_->settings.sound ? impl_->devices.speaker.get() : nullptr;
    if (!speaker || scale == 0) {
        impl_->sleep_for(total_seconds(notes) * scale);
        return;
    }
    std::vector<Note> scaled = notes;
    for (auto& n : scaled) n.seconds *= scale;
    impl_->sleep_for(speaker->start(scaled));
    speaker->finish();
}

void Terminal::printer_write(std::string_view bytes) {
    if (impl_->devices.printer) impl_->devices.printer->write(bytes);
}

PrintOutcome Terminal::printer_finish_job() {
    if (!impl_->devices.printer) return {false, "", "there is no printer"};
    return impl_->devices.printer->finish_job();
}

}  // namespace pc
