/*
 * Runs the console core without screen, keyboard or printer: frames, waits and print jobs become
 * counts, text and a virtual clock. The port and the printer write straight into their owner's
 * fields. A wait for a key that finds the queue empty asks the callbacks, then ends the run by
 * throwing.
 */
#include "pc/headless.h"

#include "pc/cp437.h"

namespace pc {

// The port: a script of keys and a clock that jumps.
class Headless::Script final : public ConsolePort {
  public:
    Headless* owner = nullptr;

    void show(const Display& d) override {
        owner->last_frame_ = d;
        ++owner->frames_;
        owner->frame_shown(d);
    }
    void wait(const Wait& w) override {
        // A wait that is not for a key must carry its seconds, as they are read unchecked.
        if (!w.for_key) {
            owner->clock_ += *w.seconds;
            return;
        }
        if (!keys().empty()) return;
        if (w.seconds && owner->on_timed_wait &&
            owner->on_timed_wait(*owner, *shown(), *w.seconds)) {
            owner->clock_ += *w.seconds;
            return;
        }
        // True is not enough: with no key queued the caller could repeat this wait for ever.
        if (owner->on_idle && owner->on_idle(*owner, *shown()) && !keys().empty()) return;
        throw ScriptEnd{};
    }
    void poll() override {}
    void close(const Display*) override {}
    double retrace_seconds() const override { return 0; }
};

// The printer: every byte kept, and each job answered as the test asks.
class Headless::Sheets final : public PrinterSink {
  public:
    Headless* owner = nullptr;

    void write(std::string_view bytes) override { owner->printed_.append(bytes); }
    PrintOutcome finish_job(const JobInterrupts&) override {
        ++owner->print_jobs_;
        return owner->print_outcome;
    }
};

namespace {

Devices with_printer(PrinterSink* printer) {
    Devices devices;
    devices.printer.reset(printer);
    return devices;
}

}  // namespace

Headless::Headless() : Headless(new Script, new Sheets) {}

// The base takes both objects over; owner stays null until the body runs, so the core's
// constructor must not show, wait or print.
Headless::Headless(Script* script, Sheets* sheets)
    : ConsoleCore(std::unique_ptr<ConsolePort>(script), Settings{}, with_printer(sheets)) {
    script->owner = this;
    sheets->owner = this;
}

void Headless::type(std::string_view keys) {
    // The parameter hides keys(), hence the qualified call; unsigned char keeps byte 0xE1 at 225,
    // not negative.
    for (unsigned char c : keys) ConsoleCore::keys().push_back(Key::character(c));
}

void Headless::press(Key key) {
    keys().push_back(key);
}

void Headless::record(const Event& e) {
    events_.push_back(e);
}

std::string row_text(const Display& d, int row) {
    std::string out;
    for (int c = 1; c <= kColumns; ++c) append_utf8(out, cp437_to_unicode(d.ch(row, c)));
    return out;
}

std::string cells_text(const Display& d, int row, int col, int count) {
    std::string out;
    // Col 5 and count 3 read columns 5, 6 and 7; the caller keeps the span within the row.
    for (int i = 0; i < count; ++i) out += static_cast<char>(d.ch(row, col + i));
    return out;
}

}  // namespace pc
