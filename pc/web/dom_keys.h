#pragma once
// A key of the page's keyboard (a DOM keyboard event, or a character a phone's keyboard put
// in) as the PC's keyboard BIOS would have handed it over.
#include <optional>
#include <string_view>

#include "pc/keys.h"

namespace pc {

struct DomKey {
    std::string_view code;  // KeyboardEvent.code: the key's place ("ArrowUp", "KeyA")
    std::string_view key;   // KeyboardEvent.key: what it means ("ArrowUp", "a", "é"), UTF-8
    bool shift = false, ctrl = false, alt = false, meta = false;
    bool alt_graph = false;  // AltGr, which some systems also report as Ctrl and Alt
};

// The PC key, or nothing for a key the programs never saw: Alt, Ctrl and the system key
// with another, keys the PC had not, and characters outside code page 437 or among the
// glyphs of its control codes (an arrow would be Esc).
std::optional<Key> key_from_dom(const DomKey& key);

// The key packed in one number for the page's script (character, then scan code times 256),
// and back.
constexpr int packed(Key k) {
    return k.ch | k.scan << 8;
}
constexpr Key unpacked(int packed) {
    return Key{static_cast<uint8_t>(packed & 0xFF), static_cast<uint8_t>((packed >> 8) & 0xFF)};
}

}  // namespace pc
