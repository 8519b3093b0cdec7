#include "pc/keyboard.h"

namespace pc {
namespace {

struct Scans {
    uint8_t plain, shift, ctrl, alt;
};

// In the order of NamedKey.
constexpr Scans kScans[] = {
    // plain shift ctrl alt
    {72, 72, 141, 152},    // Up
    {80, 80, 145, 160},    // Down
    {75, 75, 115, 155},    // Left
    {77, 77, 116, 157},    // Right
    {71, 71, 119, 151},    // Home
    {79, 79, 117, 159},    // End
    {73, 73, 132, 153},    // PgUp
    {81, 81, 118, 161},    // PgDn
    {82, 82, 146, 162},    // Ins
    {83, 83, 147, 163},    // Del
    {76, 76, 143, 76},     // Centre (keypad 5)
    {15, 15, 148, 165},    // BackTab (shift-Tab)
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
};

}  // namespace

Key named_key(NamedKey key, int modifiers) {
    const Scans& s = kScans[static_cast<int>(key)];
    if (modifiers & modifier::ctrl) return Key::extended_key(s.ctrl);
    if (modifiers & modifier::alt) return Key::extended_key(s.alt);
    if (modifiers & modifier::shift) return Key::extended_key(s.shift);
    return Key::extended_key(s.plain);
}

}  // namespace pc
