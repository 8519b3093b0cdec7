/*
 * Picks command texts out of the video BIOS character output with a state machine that take()
 * steps character by character. The state lasts between interrupts, as a command arrives over many
 * calls. A complete one, such as ~x:s=MENU/, goes to run(), which parses the screen at first use,
 * keeps it in cache_ under its upper-case name and has draw() copy it to video memory.
 */
#include "driver/screen_driver.h"

#include <cctype>
#include <utility>

namespace driver {

constexpr size_t kMaxName = 8;

ScreenDriver::ScreenDriver(pc::Machine& pc, ScreenShelf screens)
    : pc_(pc),
      screens_(std::move(screens)),
      hook_(pc.hook_int10([this](uint16_t ax) { return on_video_bios(ax); })) {}

bool ScreenDriver::on_video_bios(uint16_t ax) {
    if ((ax >> 8) != 9) return false;
    return take(static_cast<char>(ax & 0xFF));
}

bool ScreenDriver::take(char c) {
    auto is = [c](char a, char b) { return c == a || c == b; };
    switch (expect_) {
        case Expect::Tilde:
            if (c != '~') return false;
            expect_ = Expect::Selector;
            return true;
        case Expect::Selector:
            if (is('x', 'X')) {
                expect_ = Expect::Colon;
                return true;
            }
            break;
        case Expect::Colon:
            if (c == ':') {
                expect_ = Expect::Command;
                return true;
            }
            break;
        case Expect::Command:
            if (is('l', 'L') || is('s', 'S')) {
                command_ = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                expect_ = Expect::Equals;
                return true;
            }
            break;
        case Expect::Equals:
            if (c == '=') {
                name_.clear();
                expect_ = Expect::Name;
                return true;
            }
            break;
        case Expect::Name:
            // A ninth letter or digit fails this test and drops the whole command; the name is not
            // cut to eight.
            if (std::isalnum(static_cast<unsigned char>(c)) && name_.size() < kMaxName) {
                name_ += c;
                return true;
            }
            if (c == '/' && !name_.empty()) {
                expect_ = Expect::Tilde;
                run(command_, name_);
                return true;
            }
            break;
    }
    // Not a command after all: forget what came so far and look at this character afresh.
    expect_ = Expect::Tilde;
    // This goes one level deep, as the Tilde state returns at once. In ~x~x:s=A/ the second tilde
    // breaks off the first command and begins a new one here.
    return take(c);
}

void ScreenDriver::run(char command, const std::string& name) {
    if (command != 's') return;  // start-up: the library is built in, nothing to load
    std::string key;
    for (char c : name) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = cache_.find(key);
    if (it == cache_.end()) {
        const EmbeddedScreen* file = screens_.find(name);
        // An unknown name or a file that does not parse draws nothing and is not cached, so the
        // next command for it searches again.
        if (!file) return;
        auto parsed = parse_screen_file(file->source);
        if (!std::holds_alternative<ScreenImage>(parsed)) return;
        it = cache_.emplace(key, std::get<ScreenImage>(parsed)).first;
    }
    draw(it->second);
}

void ScreenDriver::draw(const ScreenImage& image) {
    uint16_t seg = pc_.video_mode().mode == 7 ? pc::kMonoSegment : pc::kColourSegment;
    for (int i = 0; i < pc::kPageBytes; ++i)
        pc_.poke(seg, static_cast<uint16_t>(i), image.cells[i]);
    ++screens_drawn_;
}

}  // namespace driver
