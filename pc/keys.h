#pragma once
// A key as the keyboard BIOS hands it over: a character, or 0 followed by a scan code.
#include <cstdint>

namespace pc {

struct Key {
    uint8_t ch = 0;    // the character; 0 for an extended key
    uint8_t scan = 0;  // the scan code of an extended key
    bool extended() const { return ch == 0; }
    bool operator==(const Key&) const = default;

    static constexpr Key character(uint8_t c) { return Key{c, 0}; }
    static constexpr Key extended_key(uint8_t s) { return Key{0, s}; }
};

namespace scan {
constexpr uint8_t F1 = 59, F10 = 68;
constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80,
                  PgDn = 81, Ins = 82, Del = 83;
}  // namespace scan

namespace ascii {
constexpr uint8_t Backspace = 8, Tab = 9, Enter = 13, Esc = 27;
}

}  // namespace pc
