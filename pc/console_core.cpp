/*
 * Turns the machine's requests into calls on one port. Whatever comes with a display shows it
 * first and waits afterwards, so the picture is up during the wait. Keys the port reads gather in
 * a single queue here, taken from the front. The port reaches that queue and the last frame
 * through a pointer back to the core.
 */
#include "pc/console_core.h"

#include <algorithm>

namespace pc {

std::vector<Key>& ConsolePort::keys() {
    return core_->keys_;
}

const Display* ConsolePort::shown() const {
    return core_->shown();
}

const JobInterrupts& ConsolePort::job_interrupts() {
    static const JobInterrupts none;
    return none;
}

// The retraces are left out: they pace a frame but change nothing on the screen.
bool same_picture(const Display& a, const Display& b) {
    return a.cells == b.cells && a.border == b.border && a.enabled == b.enabled &&
           a.blink_enabled == b.blink_enabled && a.monochrome == b.monochrome &&
           a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col &&
           a.cursor_visible == b.cursor_visible && a.cursor_start == b.cursor_start &&
           a.cursor_end == b.cursor_end;
}

ConsoleCore::ConsoleCore(std::unique_ptr<ConsolePort> port, const Settings& settings,
                         Devices devices)
    : time_scale_(settings.time_scale),
      sound_(settings.sound),
      devices_(std::move(devices)),
      port_(std::move(port)) {
    // Set before open(), as keys() and shown() go through this pointer.
    port_->core_ = this;
    port_->open();
}

void ConsoleCore::close(bool keep_screen) {
    port_->close(keep_screen ? shown() : nullptr);
}

void ConsoleCore::show(const Display& now) {
    if (shown_ && same_picture(*shown_, now)) return;
    // Stored first, so shown() already gives the new frame while the port paints it.
    shown_ = now;
    port_->show(now);
}

void ConsoleCore::wait_scaled(double seconds) {
    port_->wait({seconds * time_scale_, false});
}

std::optional<Key> ConsoleCore::poll_key() {
    if (keys_.empty()) port_->poll();
    if (keys_.empty()) return std::nullopt;
    const Key k = keys_.front();
    keys_.erase(keys_.begin());
    return k;
}

void ConsoleCore::wait_for_key(const Display& now) {
    show(now);
    port_->wait({std::nullopt, true});
}

// The time is the user's, whatever the program's pauses are scaled by.
void ConsoleCore::wait_for_key_within(const Display& now, double seconds) {
    show(now);
    port_->wait({std::max(seconds, 0.0), true});
}

void ConsoleCore::flush_keys() {
    // Polled first, so that keys which have come but are still unread are thrown away too.
    port_->poll();
    keys_.clear();
}

void ConsoleCore::present(const Display& now) {
    show(now);
    // 1000 retraces at 63.6 microseconds make 0.0636 s, or 0.0318 s at a time scale of 0.5.
    wait_scaled(now.retraces * port_->retrace_seconds());
}

void ConsoleCore::pause(const Display& now, double seconds) {
    show(now);
    wait_scaled(seconds);
}

void ConsoleCore::sound(const Display& now, const std::vector<Note>& notes) {
    show(now);
    const double scale = time_scale_;
    Speaker* speaker = sound_ ? devices_.speaker.get() : nullptr;
    if (!speaker || scale == 0) {
        wait_scaled(total_seconds(notes));
        return;
    }
    std::vector<Note> scaled = notes;
    for (auto& n : scaled) n.seconds *= scale;
    // Not wait_scaled: the notes are scaled already, and the scale would count twice.
    port_->wait({speaker->start(scaled), false});
    speaker->finish();
}

void ConsoleCore::printer_write(std::string_view bytes) {
    if (devices_.printer) devices_.printer->write(bytes);
}

PrintOutcome ConsoleCore::printer_finish_job() {
    if (!devices_.printer) return {false, "", "there is no printer"};
    return devices_.printer->finish_job(port_->job_interrupts());
}

bool ConsoleCore::printer_job_waits() const {
    return devices_.printer && devices_.printer->job_waits();
}

}  // namespace pc
