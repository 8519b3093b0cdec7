#pragma once
// The back end tests run on: keys from a script, a virtual clock, and a record of everything
// the machine sent to the outside world.
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend.h"

namespace pc {

// Thrown when the program waits for a key and the script has nothing more to give.
struct ScriptEnd {};

class Headless : public Backend {
  public:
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

    double clock() const { return clock_; }
    const std::vector<Event>& events() const { return events_; }
    void clear_events() { events_.clear(); }
    const std::string& printed() const { return printed_; }
    const Display& last_frame() const { return last_frame_; }
    int frames() const { return frames_; }
    size_t keys_waiting() const { return keys_.size(); }

    std::optional<Key> poll_key() override;
    void wait_for_key(const Display& now) override;
    void wait_for_key_within(const Display& now, double seconds) override;
    void flush_keys() override;
    void present(const Display& now) override;
    void pause(const Display& now, double seconds) override;
    void sound(const Display& now, const std::vector<Note>& notes) override;
    void printer_write(std::string_view bytes) override;
    PrintOutcome printer_finish_job() override;
    // What the next finished print job reports.
    PrintOutcome print_outcome{true, "the printer", ""};
    int print_jobs() const { return print_jobs_; }
    void record(const Event& e) override;

  private:
    std::deque<Key> keys_;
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
