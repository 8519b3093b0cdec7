#pragma once
// The back end users run on Windows: the emulated PC in a Windows console (the classic console
// or Windows Terminal), its keys read as key events with the PC's own scan codes, its screen
// written as cells into a screen buffer of its own, which gives the user's back at the end. A
// port on the console core (pc/console_core.h), which it is put together with.
#include <memory>
#include <string>

#include "pc/console_core.h"
#include "pc/settings.h"

namespace pc {

class WindowsConsole final : public ConsolePort {
  public:
    // The exit status of a run ended by Ctrl-C, Ctrl-Break or the window's closing, as
    // Windows gives it to a console program that Ctrl-C ends (STATUS_CONTROL_C_EXIT).
    static constexpr int kInterruptedStatus = static_cast<int>(0xC000013AU);

    // Takes the console over; throws TerminalError where there is none.
    WindowsConsole(const Settings& settings, std::string program_name);
    ~WindowsConsole() override;
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    void show(const Display& d) override;
    void wait(std::optional<double> seconds) override;
    void poll() override;
    void close(const Display* keep) override;
    JobInterrupts job_interrupts() override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The console with its core: what a user runs the programs on.
std::unique_ptr<Console> open_windows_console(const Settings& settings, std::string program_name,
                                              Devices devices = {});

}  // namespace pc
