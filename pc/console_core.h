#pragma once
// What every back end does alike, written once: the key queue, the time scale, the speaker or
// a silent wait of the same length, the printer's routing, and the screen shown again only
// where a frame differs from the one shown. Beneath it a back end is a narrow port: it shows a
// display, waits (for a time, or for a key), reads what has come, and gives the screen back.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pc/console.h"
#include "pc/devices.h"
#include "pc/settings.h"

namespace pc {

class ConsoleCore;

// One horizontal retrace of the colour adapter: the pacing of a cell written in an animation.
inline constexpr double kRetraceSeconds = 63.6e-6;

class ConsolePort {
  public:
    ConsolePort() = default;
    ConsolePort(const ConsolePort&) = delete;
    ConsolePort& operator=(const ConsolePort&) = delete;
    virtual ~ConsolePort() = default;

    // Takes the screen and the keys over, once, as the core is made: throws TerminalError where
    // they cannot be. A port destroyed after it threw gives back what it had taken.
    virtual void open() {}
    // Puts the display on the screen. Called only with a display that differs from the last.
    virtual void show(const Display& d) = 0;
    // A wait: `seconds` of the user's time (none: no end), over early once keys() holds a key
    // where it is `for_key`.
    struct Wait {
        std::optional<double> seconds;
        bool for_key = false;
    };
    // Waits as `w` says, answering what comes meanwhile; keys read on the way go to keys().
    virtual void wait(const Wait& w) = 0;
    // Takes what has come, without waiting.
    virtual void poll() = 0;
    // Gives the screen back, with `keep` left on it (none: nothing of ours). Once; a port
    // destroyed without it gives the screen back as close(nullptr) would.
    virtual void close(const Display* keep) = 0;

    // What a finished print job handed to another program still answers meanwhile.
    virtual const JobInterrupts& job_interrupts();
    // The pacing of an animation, per retrace waited for.
    virtual double retrace_seconds() const { return kRetraceSeconds; }

  protected:
    // The core's key queue, for the keys the port reads.
    std::vector<Key>& keys();
    // The display on the screen now, for a port that must paint it again (a resize); none
    // before the first.
    const Display* shown() const;

  private:
    friend class ConsoleCore;
    ConsoleCore* core_ = nullptr;
};

class ConsoleCore : public Console {
  public:
    ConsoleCore(std::unique_ptr<ConsolePort> port, const Settings& settings, Devices devices = {});
    ConsoleCore(const ConsoleCore&) = delete;
    ConsoleCore& operator=(const ConsoleCore&) = delete;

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

  protected:
    std::vector<Key>& keys() { return keys_; }
    const std::vector<Key>& keys() const { return keys_; }
    const Display* shown() const { return shown_ ? &*shown_ : nullptr; }
    const Devices& devices() const { return devices_; }

  private:
    friend class ConsolePort;
    void show(const Display& now);
    void wait_scaled(double seconds);

    double time_scale_;  // the settings the core itself answers
    bool sound_;
    Devices devices_;
    std::vector<Key> keys_;
    std::optional<Display> shown_;
    // Last, so that the screen is given back before the devices go.
    std::unique_ptr<ConsolePort> port_;
};

// A back end's console: its port, made of `args`, beneath a core with the run's settings and
// devices.
template <class Port, class... Args>
std::unique_ptr<Console> console_of(const Settings& settings, Devices devices, Args&&... args) {
    return std::make_unique<ConsoleCore>(std::make_unique<Port>(std::forward<Args>(args)...),
                                         settings, std::move(devices));
}

// Whether two displays look alike: the same cells, border, adapter settings and cursor.
bool same_picture(const Display& a, const Display& b);

}  // namespace pc
