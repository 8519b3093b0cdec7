#include "pc/windows/windows_console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <optional>

#include "pc/program_exit.h"
#include "pc/windows/console_keys.h"
#include "pc/windows/console_screen.h"
#include "pc/windows/pacer.h"

namespace pc {
namespace {

constexpr double kRetraceSeconds = 63.6e-6;
// How long the closing of the window, a log-off or a shutdown waits for the console to be
// given back; Windows ends the program 5 s after the first of them.
constexpr DWORD kGiveBackMillis = 4000;

using Clock = std::chrono::steady_clock;

// What the console's control handler, which Windows runs on a thread of its own, shares with
// the program: the ending event that came, and the events that wake the program and tell the
// handler the console is back. They last as long as the process, so that a handler that runs
// late never finds them gone.
struct ControlState {
    HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE given_back = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> listening{false};
    std::atomic<long> ending{-1};  // the control event that ends the run, -1 for none
};

ControlState& control_state() {
    static ControlState state;
    return state;
}

BOOL WINAPI on_control(DWORD event) {
    ControlState& s = control_state();
    if (!s.listening.load()) return FALSE;
    long none = -1;
    s.ending.compare_exchange_strong(none, static_cast<long>(event));
    SetEvent(s.wake);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // The window is closing, or the user logging off: the program ends as this returns, so the
    // console is given back first.
    WaitForSingleObject(s.given_back, kGiveBackMillis);
    return TRUE;
}

}  // namespace

struct WindowsConsole::Impl {
    Settings settings;
    Devices devices;
    ConsoleLook look;
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE original = INVALID_HANDLE_VALUE;  // the user's screen buffer
    HANDLE screen = INVALID_HANDLE_VALUE;    // ours
    DWORD saved_input_mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO saved{};
    CONSOLE_CURSOR_INFO saved_cursor{};
    bool open = false;
    ConsoleKeys decoder;
    std::deque<Key> keys;
    Pacer pacer;
    // The window's size and where it starts in our buffer; what it shows now.
    int rows = 0, cols = 0;
    COORD origin{0, 0};
    ConsolePicture shown;
    std::optional<ConsoleCursor> shown_cursor;
    Display last{};
    bool have_last = false;

    void start() {
        input = GetStdHandle(STD_INPUT_HANDLE);
        if (input == nullptr || input == INVALID_HANDLE_VALUE ||
            !GetConsoleMode(input, &saved_input_mode))
            throw TerminalError("standard input is not a console: run " + look.program +
                                " in a console window");
        original =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (original == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(original, &saved))
            throw TerminalError("cannot write to the console");
        GetConsoleCursorInfo(original, &saved_cursor);
        screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (screen == INVALID_HANDLE_VALUE) throw TerminalError("cannot make a console screen");

        ControlState& control = control_state();
        control.ending = -1;
        ResetEvent(control.wake);
        ResetEvent(control.given_back);
        control.listening = true;
        SetConsoleCtrlHandler(on_control, TRUE);
        // Key events and resizes; Ctrl-C stays a control event rather than a key.
        SetConsoleMode(input, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT |
                                  (saved_input_mode & ENABLE_QUICK_EDIT_MODE) |
                                  ENABLE_EXTENDED_FLAGS);
        SetConsoleActiveScreenBuffer(screen);
        open = true;
        fit_window();
        measure();
    }

    void stop(bool keep_screen) {
        if (!open) return;
        open = false;
        SetConsoleActiveScreenBuffer(original);
        SetConsoleWindowInfo(original, TRUE, &saved.srWindow);
        SetConsoleMode(input, saved_input_mode);
        FlushConsoleInputBuffer(input);
        if (keep_screen && have_last) keep(last);
        CloseHandle(screen);
        CloseHandle(original);
        ControlState& control = control_state();
        SetConsoleCtrlHandler(on_control, FALSE);
        control.listening = false;
        SetEvent(control.given_back);
    }

    // The frame written onto the user's own screen, at its cursor, so that it stays above the
    // prompt as on the PC.
    void keep(const Display& d) {
        DWORD written = 0;
        for (const auto& row : kept_rows(d, look)) {
            for (const ConsoleRun& run : row) {
                SetConsoleTextAttribute(original, run.plain ? saved.wAttributes : run.attributes);
                WriteConsoleW(original, run.text.data(), static_cast<DWORD>(run.text.size()),
                              &written, nullptr);
            }
            SetConsoleTextAttribute(original, saved.wAttributes);
            WriteConsoleW(original, L"\r\n", 2, &written, nullptr);
        }
    }

    // The window made 80 x 25 and the buffer with it, where the console lets it be: first
    // no larger than that, so the buffer may shrink, then the buffer, then the window grown.
    // Windows Terminal keeps its own size, and the screen is centred in it.
    void fit_window() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(screen, &info)) return;
        const SHORT width = info.srWindow.Right - info.srWindow.Left + 1;
        const SHORT height = info.srWindow.Bottom - info.srWindow.Top + 1;
        SMALL_RECT smaller{0, 0, static_cast<SHORT>(std::min<SHORT>(width, kColumns) - 1),
                           static_cast<SHORT>(std::min<SHORT>(height, kRows) - 1)};
        SetConsoleWindowInfo(screen, TRUE, &smaller);
        SetConsoleScreenBufferSize(screen, COORD{kColumns, kRows});
        SMALL_RECT whole{0, 0, kColumns - 1, kRows - 1};
        SetConsoleWindowInfo(screen, TRUE, &whole);
    }

    void measure() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(screen, &info)) return;
        rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        cols = info.srWindow.Right - info.srWindow.Left + 1;
        origin = {info.srWindow.Left, info.srWindow.Top};
        shown = ConsolePicture{};  // the next frame writes every cell
        shown_cursor.reset();
    }

    bool too_small() const { return rows < kRows || cols < kColumns; }

    void render(const Display& d) {
        last = d;
        have_last = true;
        draw();
    }

    void draw() {
        if (!have_last) return;
        ConsolePicture picture = console_picture(last, rows, cols, look);
        if (auto span = changed_cells(shown, picture)) write(picture, *span);
        const ConsoleCursor cursor = picture.cursor;
        if (!shown_cursor || !(*shown_cursor == cursor)) {
            if (cursor.visible)
                SetConsoleCursorPosition(screen, COORD{static_cast<SHORT>(origin.X + cursor.col),
                                                       static_cast<SHORT>(origin.Y + cursor.row)});
            const CONSOLE_CURSOR_INFO info{static_cast<DWORD>(cursor.size), cursor.visible};
            SetConsoleCursorInfo(screen, &info);
            shown_cursor = cursor;
        }
        shown = std::move(picture);
    }

    void write(const ConsolePicture& p, const CellSpan& span) {
        const int width = span.right - span.left + 1, height = span.bottom - span.top + 1;
        std::vector<CHAR_INFO> cells(static_cast<size_t>(width * height));
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const ConsoleCell& cell = p.at(span.top + r, span.left + c);
                CHAR_INFO& out = cells[r * width + c];
                out.Char.UnicodeChar = static_cast<WCHAR>(cell.glyph);
                out.Attributes = cell.attributes;
            }
        SMALL_RECT region{
            static_cast<SHORT>(origin.X + span.left), static_cast<SHORT>(origin.Y + span.top),
            static_cast<SHORT>(origin.X + span.right), static_cast<SHORT>(origin.Y + span.bottom)};
        WriteConsoleOutputW(screen, cells.data(),
                            COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)},
                            COORD{0, 0}, &region);
    }

    // ---- input and control events -------------------------------------------------------

    [[noreturn]] void end_run() { throw ProgramExit{kInterruptedStatus, false, {}, 0}; }

    void check_ending() {
        if (control_state().ending.load() >= 0) end_run();
    }

    // Takes every input record waiting, without blocking.
    void read_input() {
        INPUT_RECORD records[64];
        for (;;) {
            DWORD waiting = 0;
            if (!GetNumberOfConsoleInputEvents(input, &waiting) || waiting == 0) return;
            DWORD got = 0;
            if (!ReadConsoleInputW(input, records, std::min<DWORD>(waiting, 64), &got) || got == 0)
                return;
            bool resized = false;
            for (DWORD i = 0; i < got; ++i) {
                const INPUT_RECORD& r = records[i];
                if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
                if (r.EventType != KEY_EVENT) continue;
                const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
                // Ctrl-C that the console delivers as a key ends the run as its control
                // event would.
                const bool ctrl = k.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
                if (k.bKeyDown && ctrl && k.wVirtualKeyCode == 'C' &&
                    !(k.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)))
                    end_run();
                const ConsoleKeyEvent e{k.bKeyDown != 0,
                                        k.wRepeatCount,
                                        k.wVirtualKeyCode,
                                        k.wVirtualScanCode,
                                        static_cast<char16_t>(k.uChar.UnicodeChar),
                                        k.dwControlKeyState};
                // Keys typed while the screen cannot be seen would act blindly: dropped.
                for (Key key : decoder.feed(e))
                    if (!too_small()) keys.push_back(key);
            }
            if (resized) {
                measure();
                draw();
            }
        }
    }

    // Waits `seconds` (negative: until a key) on the pacer's schedule, reading input all the
    // while; returns early once a key is there when `for_input`.
    void wait(double seconds, bool for_input) {
        const ControlState& control = control_state();
        std::optional<Clock::time_point> due;
        if (seconds >= 0) due = pacer.due(Clock::now(), seconds);
        for (;;) {
            read_input();
            check_ending();
            if (for_input && !keys.empty()) break;
            DWORD millis = INFINITE;
            if (due) {
                const auto left = *due - Clock::now();
                if (left <= Clock::duration::zero()) break;
                millis = static_cast<DWORD>(
                    std::ceil(std::chrono::duration<double, std::milli>(left).count()));
            }
            const HANDLE handles[2] = {control.wake, input};
            WaitForMultipleObjects(2, handles, FALSE, millis);
        }
        if (!due) pacer.restart(Clock::now());
    }

    // Keys, for `seconds` at most; the time is the user's, not the schedule's.
    void wait_input(double seconds) {
        const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(std::max(seconds, 0.0)));
        const ControlState& control = control_state();
        for (;;) {
            read_input();
            check_ending();
            const auto left = due - Clock::now();
            if (!keys.empty() || left <= Clock::duration::zero()) break;
            const HANDLE handles[2] = {control.wake, input};
            WaitForMultipleObjects(2, handles, FALSE,
                                   static_cast<DWORD>(std::ceil(
                                       std::chrono::duration<double, std::milli>(left).count())));
        }
        pacer.restart(Clock::now());
    }

    void poll_now() {
        read_input();
        check_ending();
    }
};

WindowsConsole::WindowsConsole(const Settings& settings, std::string program_name, Devices devices)
    : impl_(std::make_unique<Impl>()) {
    impl_->settings = settings;
    impl_->devices = std::move(devices);
    impl_->look.program = std::move(program_name);
    impl_->look.no_colour = !settings.environment.no_color.empty();
    try {
        impl_->start();
    } catch (...) {
        impl_->stop(false);
        throw;
    }
}

WindowsConsole::~WindowsConsole() {
    impl_->stop(false);
}

void WindowsConsole::close(bool keep_screen) {
    impl_->stop(keep_screen);
}

std::optional<Key> WindowsConsole::poll_key() {
    if (impl_->keys.empty()) impl_->poll_now();
    if (impl_->keys.empty()) return std::nullopt;
    Key k = impl_->keys.front();
    impl_->keys.pop_front();
    return k;
}

void WindowsConsole::wait_for_key(const Display& now) {
    impl_->render(now);
    impl_->wait(-1, true);
}

void WindowsConsole::wait_for_key_within(const Display& now, double seconds) {
    impl_->render(now);
    impl_->wait_input(seconds);
}

void WindowsConsole::flush_keys() {
    impl_->poll_now();
    impl_->keys.clear();
}

void WindowsConsole::present(const Display& now) {
    impl_->render(now);
    impl_->wait(now.retraces * kRetraceSeconds * impl_->settings.time_scale, false);
}

void WindowsConsole::pause(const Display& now, double seconds) {
    impl_->render(now);
    impl_->wait(seconds * impl_->settings.time_scale, false);
}

void WindowsConsole::sound(const Display& now, const std::vector<Note>& notes) {
    impl_->render(now);
    const double scale = impl_->settings.time_scale;
    Speaker* speaker = impl_->settings.sound ? impl_->devices.speaker.get() : nullptr;
    if (!speaker || scale == 0) {
        impl_->wait(total_seconds(notes) * scale, false);
        return;
    }
    std::vector<Note> scaled = notes;
    for (auto& n : scaled) n.seconds *= scale;
    impl_->wait(speaker->start(scaled), false);
    speaker->finish();
}

void WindowsConsole::printer_write(std::string_view bytes) {
    if (impl_->devices.printer) impl_->devices.printer->write(bytes);
}

PrintOutcome WindowsConsole::printer_finish_job() {
    if (!impl_->devices.printer) return {false, "", "there is no printer"};
    // Ctrl-C or the window's closing while the sheet is handed on ends the program.
    JobInterrupts interrupts;
    interrupts.answer = [this] { impl_->poll_now(); };
    return impl_->devices.printer->finish_job(interrupts);
}

bool WindowsConsole::printer_job_waits() const {
    return impl_->devices.printer && impl_->devices.printer->job_waits();
}

}  // namespace pc
