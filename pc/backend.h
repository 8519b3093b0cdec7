#pragma once
// The boundary between the emulated PC and the world: a real terminal, or a test script.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/devices.h"
#include "pc/display.h"
#include "pc/keys.h"
#include "pc/music.h"

namespace pc {

// Something the machine did that tests may want to see.
struct Event {
    enum class Kind { Pause, Tone, Tune, VideoBios, PortOut } kind;
    double a = 0;        // seconds, hz, AX, port
    double b = 0;        // ticks, value
    std::string text{};  // the tune
    bool operator==(const Event&) const = default;
};

class Backend {
  public:
    virtual ~Backend() = default;

    // Keyboard: a key if one is waiting; block until one is; throw away what is waiting.
    virtual std::optional<Key> poll_key() = 0;
    virtual void wait_for_key(const Display& now) = 0;
    virtual void flush_keys() = 0;

    // The picture should reach the user now (a wait is coming, or an animation step ended).
    virtual void present(const Display& now) = 0;

    // Blocking waits of the given length in the program's own time.
    virtual void pause(const Display& now, double seconds) = 0;
    virtual void sound(const Display& now, const std::vector<Note>& notes) = 0;

    // Bytes for the printer on the first parallel port, and the end of a print job.
    virtual void printer_write(std::string_view bytes) = 0;
    virtual PrintOutcome printer_finish_job() { return {}; }
    // Whether finishing a print job waits on another program (a spooler), which can take seconds.
    virtual bool printer_job_waits() const { return false; }

    virtual void record(const Event&) {}
};

}  // namespace pc
