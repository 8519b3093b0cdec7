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
    // The same for `seconds` of real time at most, however the program's pauses are scaled: a
    // key may be waiting afterwards, or none.
    virtual void wait_for_key_within(const Display& now, double seconds) = 0;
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

    // The display adapter's status port, bit 0 set while the beam is in horizontal retrace.
    // No beam runs here, so the bit turns over at every read and a wait for the next retrace
    // takes one; the machine counts them into the frames for the pacing of animations. The
    // screen kit reads it twice for every cell, so the common case is kept free of a call.
    uint8_t read_video_status() {
        if (reads_status_port_) return status_port();
        return beam();
    }

  protected:
    // A back end that answers the status port itself (to watch the reads, or to be an adapter
    // of another kind) sets reads_status_port_ and overrides status_port().
    bool reads_status_port_ = false;
    virtual uint8_t status_port() { return beam(); }
    uint8_t beam() {
        in_retrace_ = !in_retrace_;
        return in_retrace_ ? 0x01 : 0x00;
    }

  private:
    bool in_retrace_ = true;  // as if the last read found the beam in retrace
};

}  // namespace pc
