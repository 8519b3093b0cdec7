#pragma once
// The back end tests run on: keys from a script, a virtual clock, and a record of everything
// the machine sent to the outside world. A port on the console core like the others, so that
// what the core does (the key queue, the printer's routing, the frames shown) is tested here.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/console_core.h"

namespace pc {

// Thrown when the program waits for a key and the script has nothing more to give.
struct ScriptEnd {};

class Headless : public ConsoleCore {
  public:
    Headless();

    // Keys the user will type, in order. type() takes code page 437 bytes, one key each.
    void type(std::string_view keys);
    void press(Key key);
    void press_extended(uint8_t scan) { press(Key::extended_key(scan)); }

    // Called when the program waits for a key and none is queued; it may look at the screen
    // and queue more keys. Returning false (or no callback) ends the run with ScriptEnd.
    std::function<bool(Headless&, const Display&)> on_idle;
    // Called when the program waits for a key until a time and none is queued: the test may
    // change what the program watches meanwhile. True lets the time pass on the virtual clock
    // and the wait end without a key; false (or no callback) makes it a wait as on_idle has it.
    std::function<bool(Headless&, const Display&, double seconds)> on_timed_wait;

    // The program's own waits (pauses, tones, tunes) in seconds; the pacing of animations
    // takes no time here.
    double clock() const { return clock_; }
    const std::vector<Event>& events() const { return events_; }
    void clear_events() { events_.clear(); }
    const std::string& printed() const { return printed_; }
    // The frame on the screen, and how many frames have reached it.
    const Display& last_frame() const { return last_frame_; }
    int frames() const { return frames_; }
    size_t keys_waiting() const { return ConsoleCore::keys().size(); }

    // What the next finished print job reports.
    PrintOutcome print_outcome{true, "the printer", ""};
    int print_jobs() const { return print_jobs_; }
    void record(const Event& e) override;

  protected:
    // Each frame as it reaches the screen: one that differs from the frame shown before it.
    virtual void frame_shown(const Display&) {}

  private:
    class Script;
    class Sheets;
    Headless(Script* script, Sheets* sheets);

    std::vector<Event> events_;
    std::string printed_;
    Display last_frame_{};
    double clock_ = 0;
    int frames_ = 0;
    int print_jobs_ = 0;
};

// Read-back of a display for assertions: a row as UTF-8, a span as code page 437.
std::string row_text(const Display& d, int row);
std::string cells_text(const Display& d, int row, int col, int count);

}  // namespace pc
