#include "pc/windows/windows_console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>

#include "pc/pacer.h"
#include "pc/program_exit.h"
#include "pc/windows/console_keys.h"
#include "pc/windows/console_screen.h"

namespace pc {
namespace {

// The exit status of a run ended by Ctrl-C, Ctrl-Break or the window's closing, as Windows
// gives it to a console program that Ctrl-C ends (STATUS_CONTROL_C_EXIT).
constexpr int kInterruptedStatus = static_cast<int>(0xC000013AU);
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

// The port: the console taken over, its key events read and its cells written.
class WindowsConsole final : public ConsolePort {
  public:
    WindowsConsole(const Settings& settings, std::string program_name) {
        look.program = std::move(program_name);
        look.no_colour = !settings.environment.no_color.empty();
    }
    // Given back however the run ends, and should open() throw.
    ~WindowsConsole() override { close(nullptr); }

    void show(const Display&) override { draw(); }

    const JobInterrupts& job_interrupts() override {
        // Ctrl-C or the window's closing while the sheet is handed on ends the program.
        interrupts.answer = [this] { poll(); };
        return interrupts;
    }

    // Takes the console over.
    void open() override {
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
        taken = true;
        fit_window();
        measure();
    }

    // Gives the console back, with `kept` on the user's own screen.
    void close(const Display* kept) override {
        if (!taken) return;
        taken = false;
        SetConsoleActiveScreenBuffer(original);
        SetConsoleWindowInfo(original, TRUE, &saved.srWindow);
        SetConsoleMode(input, saved_input_mode);
        FlushConsoleInputBuffer(input);
        if (kept) keep(*kept);
        CloseHandle(screen);
        CloseHandle(original);
        ControlState& control = control_state();
        SetConsoleCtrlHandler(on_control, FALSE);
        control.listening = false;
        SetEvent(control.given_back);
    }

  private:
    JobInterrupts interrupts;
    ConsoleLook look;
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE original = INVALID_HANDLE_VALUE;  // the user's screen buffer
    HANDLE screen = INVALID_HANDLE_VALUE;    // ours
    DWORD saved_input_mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO saved{};
    CONSOLE_CURSOR_INFO saved_cursor{};
    bool taken = false;  // between open() and close()
    ConsoleKeys decoder;
    Pacer pacer;
    // The window's size and where it starts in our buffer; what it shows now.
    int rows = 0, cols = 0;
    COORD origin{0, 0};
    ConsolePicture on_screen;
    std::optional<ConsoleCursor> shown_cursor;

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
        on_screen = ConsolePicture{};  // the next frame writes every cell
        shown_cursor.reset();
    }

    bool too_small() const { return rows < kRows || cols < kColumns; }

    void draw() {
        const Display* d = shown();
        if (!d) return;
        ConsolePicture picture = console_picture(*d, rows, cols, look);
        if (auto span = changed_cells(on_screen, picture)) write(picture, *span);
        const ConsoleCursor cursor = picture.cursor;
        if (!shown_cursor || !(*shown_cursor == cursor)) {
            if (cursor.visible)
                SetConsoleCursorPosition(screen, COORD{static_cast<SHORT>(origin.X + cursor.col),
                                                       static_cast<SHORT>(origin.Y + cursor.row)});
            const CONSOLE_CURSOR_INFO info{static_cast<DWORD>(cursor.size), cursor.visible};
            SetConsoleCursorInfo(screen, &info);
            shown_cursor = cursor;
        }
        on_screen = std::move(picture);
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
                    if (!too_small()) keys().push_back(key);
            }
            if (resized) {
                measure();
                draw();
            }
        }
    }

  public:
    // Waits on the pacer's schedule, reading input all the while; a wait for a key, with a
    // time or without, is the user's time, and the schedule starts again after it.
    void wait(const Wait& w) override {
        const ControlState& control = control_state();
        std::optional<Clock::time_point> due;
        if (w.seconds)
            due = w.for_key ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(*w.seconds))
                            : pacer.due(Clock::now(), *w.seconds);
        for (;;) {
            read_input();
            check_ending();
            if (w.for_key && !keys().empty()) break;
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
        if (w.for_key) pacer.restart(Clock::now());
    }

    void poll() override {
        read_input();
        check_ending();
    }
};

}  // namespace

std::unique_ptr<Console> open_windows_console(const Settings& settings, std::string program_name,
                                              Devices devices) {
    return console_of<WindowsConsole>(settings, std::move(devices), settings,
                                      std::move(program_name));
}

}  // namespace pc
