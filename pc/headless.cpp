#include "pc/headless.h"

#include "pc/cp437.h"

namespace pc {

void Headless::type(std::string_view keys) {
    for (unsigned char c : keys) keys_.push_back(Key::character(c));
}

void Headless::press(Key key) {
    keys_.push_back(key);
}

std::optional<Key> Headless::poll_key() {
    if (keys_.empty()) return std::nullopt;
    Key k = keys_.front();
    keys_.pop_front();
    return k;
}

void Headless::wait_for_key(const Display& now) {
    present(now);
    if (!keys_.empty()) return;
    if (on_idle && on_idle(*this, now) && !keys_.empty()) return;
    throw ScriptEnd{};
}

void Headless::wait_for_key_within(const Display& now, double seconds) {
    present(now);
    if (!keys_.empty()) return;
    if (on_timed_wait && on_timed_wait(*this, now, seconds)) {
        clock_ += seconds;
        return;
    }
    wait_for_key(now);
}

void Headless::flush_keys() {
    keys_.clear();
}

void Headless::present(const Display& now) {
    last_frame_ = now;
    ++frames_;
}

void Headless::pause(const Display& now, double seconds) {
    present(now);
    clock_ += seconds;
}

void Headless::sound(const Display& now, const std::vector<Note>& notes) {
    present(now);
    clock_ += total_seconds(notes);
}

void Headless::printer_write(std::string_view bytes) {
    printed_.append(bytes);
}

PrintOutcome Headless::printer_finish_job() {
    ++print_jobs_;
    return print_outcome;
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
    for (int i = 0; i < count; ++i) out += static_cast<char>(d.ch(row, col + i));
    return out;
}

}  // namespace pc
