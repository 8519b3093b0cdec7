#include "pc/windows/console_keys.h"

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace pc {
namespace {

// The console's virtual key codes of the keys that type no character.
struct NamedVirtualKey {
    uint16_t virtual_key;
    NamedKey key;
};
constexpr NamedVirtualKey kNamedKeys[] = {
    {0x26, NamedKey::Up},    {0x28, NamedKey::Down},   {0x25, NamedKey::Left},
    {0x27, NamedKey::Right}, {0x24, NamedKey::Home},   {0x23, NamedKey::End},
    {0x21, NamedKey::PgUp},  {0x22, NamedKey::PgDn},   {0x2D, NamedKey::Ins},
    {0x2E, NamedKey::Del},   {0x0C, NamedKey::Centre}, {0x70, NamedKey::F1},
    {0x71, NamedKey::F2},    {0x72, NamedKey::F3},     {0x73, NamedKey::F4},
    {0x74, NamedKey::F5},    {0x75, NamedKey::F6},     {0x76, NamedKey::F7},
    {0x77, NamedKey::F8},    {0x78, NamedKey::F9},     {0x79, NamedKey::F10},
    {0x7A, NamedKey::F11},   {0x7B, NamedKey::F12},
};

// The console's virtual key codes of Esc, Enter, Tab and Backspace.
struct EditVirtualKey {
    uint16_t virtual_key;
    EditingKey key;
};
constexpr EditVirtualKey kEditKeys[] = {{0x1B, EditingKey::Esc},
                                        {0x0D, EditingKey::Enter},
                                        {0x09, EditingKey::Tab},
                                        {0x08, EditingKey::Backspace}};

// Shift, ctrl, alt, the Windows keys, caps, num and scroll lock: nothing by themselves.
constexpr uint16_t kModifierKeys[] = {0x10, 0x11, 0x12, 0x14, 0x5B, 0x5C, 0x90,
                                      0x91, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
constexpr uint16_t kAltKey = 0x12;

// Alt with a key of the main block: the PC's code is the key's scan code (alt-Q is 16), and
// for the row of digits 118 above it (alt-1 is 120).
std::optional<Key> alt_key(uint16_t scan) {
    if (scan >= 2 && scan <= 13) return Key::extended_key(static_cast<uint8_t>(scan + 118));
    if (scan >= 16 && scan <= 53) return Key::extended_key(static_cast<uint8_t>(scan));
    return std::nullopt;
}

std::optional<Key> character_key(char32_t code) {
    if (code < 0x80) return Key::character(static_cast<uint8_t>(code));
    // A glyph of the control range (an arrow is Esc's code) would act as that key.
    const auto cp = unicode_to_cp437(code);
    if (!cp || is_control_code(*cp)) return std::nullopt;
    return Key::character(*cp);
}

}  // namespace

// The key a key press gives, before its repeats.
std::optional<Key> ConsoleKeys::pressed(const ConsoleKeyEvent& e, int mods) {
    for (uint16_t m : kModifierKeys)
        if (e.virtual_key == m) return std::nullopt;
    for (const NamedVirtualKey& n : kNamedKeys)
        if (n.virtual_key == e.virtual_key) return named_key(n.key, mods);
    for (const EditVirtualKey& k : kEditKeys)
        if (k.virtual_key == e.virtual_key) return editing_key(k.key, mods);
    if (mods & modifier::alt) return alt_key(e.scan);
    if (e.unit == 0) return std::nullopt;
    if (e.unit >= 0xD800 && e.unit < 0xDC00) {
        high_surrogate_ = e.unit;
        return std::nullopt;
    }
    char32_t code = e.unit;
    if (e.unit >= 0xDC00 && e.unit < 0xE000) {
        if (high_surrogate_ == 0) return std::nullopt;
        code = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (e.unit - 0xDC00);
    }
    high_surrogate_ = 0;
    return character_key(code);
}

std::vector<Key> ConsoleKeys::feed(const ConsoleKeyEvent& e) {
    namespace s = console_state;
    std::optional<Key> key;
    const bool ctrl = e.control & (s::left_ctrl | s::right_ctrl);
    const bool alt = e.control & (s::left_alt | s::right_alt);
    const bool shift = e.control & s::shift;
    // AltGr, which types a layout's third characters, comes as right alt with left ctrl.
    const bool alt_gr = alt && ctrl && e.unit != 0;
    const int mods = (ctrl && !alt_gr ? modifier::ctrl : 0) | (alt && !alt_gr ? modifier::alt : 0) |
                     (shift ? modifier::shift : 0);

    if (!e.down) {
        // The character of alt and a code typed on the keypad comes with alt's release.
        if (e.virtual_key != kAltKey || e.unit == 0) return {};
        key = character_key(e.unit);
    } else {
        key = pressed(e, mods);
    }
    if (!key) return {};
    return std::vector<Key>(e.repeat > 0 ? e.repeat : 1, *key);
}

}  // namespace pc
