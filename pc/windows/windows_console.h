#pragma once
// The back end users run on Windows: the emulated PC in a Windows console (the classic console
// or Windows Terminal), its keys read as key events with the PC's own scan codes, its screen
// written as cells into a screen buffer of its own, which gives the user's back at the end.
#include <memory>
#include <string>

#include "pc/console.h"
#include "pc/devices.h"
#include "pc/settings.h"

namespace pc {

class WindowsConsole : public Console {
  public:
    // The exit status of a run ended by Ctrl-C, Ctrl-Break or the window's closing, as
    // Windows gives it to a console program that Ctrl-C ends (STATUS_CONTROL_C_EXIT).
    static constexpr int kInterruptedStatus = static_cast<int>(0xC000013AU);

    WindowsConsole(const Settings& settings, std::string program_name, Devices devices = {});
    ~WindowsConsole() override;
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    void close(bool keep_screen) override;

    std::optional<Key> poll_key() override;
    void wait_for_key(const Display& now) override;
    void wait_for_key_within(const Display& now, double seconds) override;
    void flush_keys() override;
    void present(const Display& now) override;
    void pause(const Display& now, double seconds) override;
    void sound(const Display& now, const std::vector<Note>& notes) override;
    void printer_write(std::string_view bytes) override;
    PrintOutcome printer_finish_job() override;
    bool printer_job_waits() const override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc
