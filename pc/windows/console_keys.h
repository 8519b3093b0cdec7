#pragma once
// The Windows console's key events in, PC keys out: the console hands over the PC's own scan
// codes, so keys are told apart without any guess, and characters come in the user's keyboard
// layout as UTF-16. Pure data, no Windows headers: the back end fills in the event.
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/keys.h"

namespace pc {

// A KEY_EVENT_RECORD's fields, as ReadConsoleInputW gives them.
struct ConsoleKeyEvent {
    bool down = true;
    uint16_t repeat = 1;
    uint16_t virtual_key = 0;
    uint16_t scan = 0;  // the keyboard's scan code (set 1, the PC's)
    char16_t unit = 0;  // the character typed, one UTF-16 code unit; 0 for none
    uint32_t control = 0;
};

// dwControlKeyState's bits.
namespace console_state {
constexpr uint32_t right_alt = 0x0001, left_alt = 0x0002, right_ctrl = 0x0004, left_ctrl = 0x0008,
                   shift = 0x0010, enhanced = 0x0100;
}

// The keys that key events give, in order. A character beyond ASCII becomes its code page 437
// code, or nothing where the code page has none; alt with a key gives the PC's extended key
// for it, which the programs drop as they dropped the PC's; key releases give nothing but
// the character of an alt-and-keypad code, which comes as alt is let go.
class ConsoleKeys {
  public:
    std::vector<Key> feed(const ConsoleKeyEvent& event);

  private:
    std::optional<Key> pressed(const ConsoleKeyEvent& event, int modifiers);

    char16_t high_surrogate_ = 0;  // the first half of a character beyond the BMP
};

}  // namespace pc
