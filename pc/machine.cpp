/*
 * Keeps the state of the emulated PC and passes it to the back end. Text calls, poke and the BIOS
 * write only into the video memory; the user sees the result when frame() takes a snapshot for a
 * wait, a pause, a sound or show_frame. BIOS calls, port writes, pauses and sounds are also
 * recorded as events, before they take effect. Rows and columns count from 1, and page() picks the
 * memory that the current mode shows.
 */
#include "pc/machine.h"

#include "pc/music.h"

namespace pc {

Machine::Machine(Backend& backend) : backend_(backend) {
    set_mode(3);
}

void Machine::set_mode(uint8_t mode) {
    mode_ = mode;
    // The whole memory of the new mode's adapter is cleared, slack included; the other adapter's
    // memory and the text colour stay as they were.
    auto& ram = mode == 7 ? mono_ram_ : colour_ram_;
    for (size_t i = 0; i < ram.size(); i += 2) {
        ram[i] = ' ';
        ram[i + 1] = 0x07;
    }
    cursor_row_ = cursor_col_ = 1;
    // Has bits 0x08 and 0x20 set, which display() reads as picture on and blinking on.
    mode_control_ = 0x29;
}

VideoMode Machine::video_mode() const {
    return {mode_, 80};
}

void Machine::int10(uint16_t ax) {
    backend_.record({Event::Kind::VideoBios, static_cast<double>(ax)});
    // The latest hook is asked first, and the first to return true ends the call. With AX = 0x0941
    // and no taker, the BIOS part below writes character 0x41 at the cursor.
    for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it)
        if (it->call(ax)) return;
    if ((ax >> 8) == 9) {
        // Write character and attribute at the cursor; the cursor does not move.
        put_cell(cursor_row_, cursor_col_, static_cast<uint8_t>(ax & 0xFF), text_attr_);
    }
}

Machine::HookHold Machine::hook_int10(Int10Hook hook) {
    hooks_.push_back({next_hook_id_, std::move(hook)});
    // The holder gets the id just stored, not a position, since hooks may be released in any
    // order.
    return HookHold(*this, next_hook_id_++);
}

Machine::HookHold::~HookHold() {
    // A holder that was moved from has no machine and removes nothing. One that still has it must
    // go before the machine does.
    if (machine_) std::erase_if(machine_->hooks_, [this](const Hook& h) { return h.id == id_; });
}

uint8_t Machine::peek(uint16_t segment, uint16_t offset) const {
    // Both memories are 0x1000 bytes long; beyond them, and in other segments, reads give 0xFF and
    // writes are dropped.
    if (offset >= 0x1000) return 0xFF;
    if (segment == kColourSegment) return colour_ram_[offset];
    if (segment == kMonoSegment) return mono_ram_[offset];
    return 0xFF;
}

void Machine::poke(uint16_t segment, uint16_t offset, uint8_t value) {
    if (offset >= 0x1000) return;
    if (segment == kColourSegment) colour_ram_[offset] = value;
    if (segment == kMonoSegment) mono_ram_[offset] = value;
}

void Machine::out(uint16_t port, uint8_t value) {
    backend_.record({Event::Kind::PortOut, static_cast<double>(port), static_cast<double>(value)});
    if (port == kModeControlPort) mode_control_ = value;
}

uint8_t* Machine::page() {
    return mode_ == 7 ? mono_ram_.data() : colour_ram_.data();
}
const uint8_t* Machine::page() const {
    return mode_ == 7 ? mono_ram_.data() : colour_ram_.data();
}

void Machine::put_cell(int row, int col, uint8_t ch, uint8_t attr) {
    if (row < 1 || row > kRows || col < 1 || col > kColumns) return;
    // Two bytes a cell, character then attribute: with 80 columns, row 2, column 3 starts at byte
    // (80 + 2) * 2 = 164.
    uint8_t* p = page() + ((row - 1) * kColumns + (col - 1)) * 2;
    p[0] = ch;
    p[1] = attr;
}

void Machine::locate(int row, int col) {
    cursor_row_ = row < 1 ? 1 : row > kRows ? kRows : row;
    cursor_col_ = col < 1 ? 1 : col > kColumns ? kColumns : col;
}

void Machine::show_cursor(bool visible) {
    cursor_visible_ = visible;
}

void Machine::cursor_shape(uint8_t start, uint8_t end) {
    cursor_start_ = start;
    cursor_end_ = end;
}

void Machine::color(int fg, int bg) {
    uint8_t attr = static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4));
    // Foreground 16-31 sets the blink bit: color(30, 1) gives 14 | 0x10 = 0x1E, then 0x9E.
    if ((fg & 0x1F) >= 16) attr |= 0x80;
    text_attr_ = attr;
}

void Machine::color(int fg, int bg, int border) {
    color(fg, bg);
    set_border(border);
}

void Machine::set_border(int border) {
    border_ = static_cast<uint8_t>(border & 0x0F);
}

void Machine::print(std::string_view text) {
    for (unsigned char c : text) {
        // The wrap waits for the next character, so text that just fills the last row does not
        // scroll, and a line_end() after a full row moves down only one.
        if (cursor_col_ > kColumns) line_end();
        put_cell(cursor_row_, cursor_col_, c, text_attr_);
        ++cursor_col_;
    }
}

void Machine::line_end() {
    cursor_col_ = 1;
    if (cursor_row_ < kRows) {
        ++cursor_row_;
    } else {
        scroll_up();
    }
}

void Machine::scroll_up() {
    uint8_t* p = page();
    const int row_bytes = kColumns * 2;
    // Copying upwards from the start is right for the overlap: each byte is read before it is
    // overwritten.
    for (int i = 0; i < (kRows - 1) * row_bytes; ++i) p[i] = p[i + row_bytes];
    for (int c = 0; c < kColumns; ++c) {
        p[(kRows - 1) * row_bytes + c * 2] = ' ';
        // The new row takes the current colours without the blink bit, as in cls().
        p[(kRows - 1) * row_bytes + c * 2 + 1] = text_attr_ & 0x7F;
    }
}

void Machine::cls() {
    uint8_t* p = page();
    for (int i = 0; i < kPageBytes; i += 2) {
        p[i] = ' ';
        p[i + 1] = text_attr_ & 0x7F;
    }
    cursor_row_ = cursor_col_ = 1;
}

Key Machine::wait_key() {
    for (;;) {
        // A key already waiting is returned without a new frame; after a wait that brought none,
        // the loop waits again with a fresh one.
        if (auto k = backend_.poll_key()) return *k;
        backend_.wait_for_key(frame());
    }
}

std::optional<Key> Machine::wait_key_within(double seconds) {
    if (auto k = backend_.poll_key()) return k;
    backend_.wait_for_key_within(frame(), seconds);
    return backend_.poll_key();
}

void Machine::flush_keys() {
    backend_.flush_keys();
}

void Machine::pause_seconds(double seconds) {
    backend_.record({Event::Kind::Pause, seconds});
    backend_.pause(frame(), seconds);
}

void Machine::tone(double hz, double ticks) {
    backend_.record({Event::Kind::Tone, hz, ticks});
    // The event keeps the ticks, the back end gets seconds: 9.1 ticks are half a second.
    backend_.sound(frame(), {Note{hz, ticks * kTickSeconds}});
}

void Machine::play(std::string_view tune) {
    backend_.record({Event::Kind::Tune, 0, 0, std::string(tune)});
    backend_.sound(frame(), parse_music(tune));
}

void Machine::printer_write(std::string_view bytes) {
    backend_.printer_write(bytes);
}

void Machine::show_frame() {
    backend_.present(frame());
}

Display Machine::frame() {
    Display d = display();
    // Reset only after the copy, so the snapshot carries the count since the last frame; display()
    // alone leaves it running.
    retraces_ = 0;
    return d;
}

Display Machine::display() const {
    Display d;
    const uint8_t* p = page();
    std::copy(p, p + kPageBytes, d.cells.begin());
    d.border = border_;
    // Mode 7 counts as enabled whatever was written to the mode control port.
    d.enabled = (mode_control_ & 0x08) != 0 || mode_ == 7;
    d.blink_enabled = (mode_control_ & 0x20) != 0;
    d.monochrome = mode_ == 7;
    d.cursor_row = cursor_row_;
    d.cursor_col = cursor_col_;
    d.cursor_visible = cursor_visible_;
    d.cursor_start = cursor_start_;
    d.cursor_end = cursor_end_;
    d.retraces = retraces_;
    return d;
}

}  // namespace pc
