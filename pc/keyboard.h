#pragma once
// The PC keyboard's keys that type no character, and the code the keyboard BIOS gave for each
// with shift, ctrl or alt held: what every back end turns its own key events into.
#include <cstdint>

#include "pc/keys.h"

namespace pc {

enum class NamedKey : uint8_t {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Ins,
    Del,
    Centre,   // keypad 5 without num lock
    BackTab,  // shift-Tab
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,  // stays last
};

// The modifiers held with a key. Shift changes nothing but the function keys; ctrl and alt
// have codes of their own, ctrl counting before alt.
namespace modifier {
constexpr int shift = 1, alt = 2, ctrl = 4;
}

Key named_key(NamedKey key, int modifiers);

// The keys that type a character by themselves but something else held: what the keyboard
// BIOS gave for each with shift, ctrl or alt, alt counting before ctrl.
enum class EditingKey : uint8_t { Esc, Enter, Tab, Backspace };

Key editing_key(EditingKey key, int modifiers);

}  // namespace pc
