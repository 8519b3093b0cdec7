#include "pc/web/dom_keys.h"

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace pc {
namespace {

// The named keys (KeyboardEvent.key) the PC had, as the BIOS hands them over. The keypad's
// keys without Num Lock have these names too.
struct Named {
    std::string_view name;
    Key plain;
    Key shifted;  // with Shift
};
constexpr Named kNamed[] = {
    {"Escape", Key::character(ascii::Esc), Key::character(ascii::Esc)},
    {"Enter", Key::character(ascii::Enter), Key::character(ascii::Enter)},
    {"Backspace", Key::character(ascii::Backspace), Key::character(ascii::Backspace)},
    {"Tab", Key::character(ascii::Tab), Key::extended_key(15)},  // Shift-Tab: back tab
    {"ArrowUp", Key::extended_key(scan::Up), Key::extended_key(scan::Up)},
    {"ArrowDown", Key::extended_key(scan::Down), Key::extended_key(scan::Down)},
    {"ArrowLeft", Key::extended_key(scan::Left), Key::extended_key(scan::Left)},
    {"ArrowRight", Key::extended_key(scan::Right), Key::extended_key(scan::Right)},
    {"Home", Key::extended_key(scan::Home), Key::extended_key(scan::Home)},
    {"End", Key::extended_key(scan::End), Key::extended_key(scan::End)},
    {"PageUp", Key::extended_key(scan::PgUp), Key::extended_key(scan::PgUp)},
    {"PageDown", Key::extended_key(scan::PgDn), Key::extended_key(scan::PgDn)},
    {"Insert", Key::extended_key(scan::Ins), Key::extended_key(scan::Ins)},
    {"Delete", Key::extended_key(scan::Del), Key::extended_key(scan::Del)},
};

// F1-F10: 59-68, and with Shift 84-93.
constexpr uint8_t kShiftF1 = 84;

std::optional<Key> function_key(std::string_view name, bool shift) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return std::nullopt;
    int n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 10 || (name.size() == 3 && name[1] == '0')) return std::nullopt;
    return Key::extended_key(static_cast<uint8_t>((shift ? kShiftF1 : scan::F1) + n - 1));
}

}  // namespace

std::optional<Key> key_from_dom(const DomKey& k) {
    // AltGr makes characters; the PC's programs ignored Alt, Ctrl and the system key with a
    // key, so those are left to the browser.
    if (!k.alt_graph && (k.alt || k.ctrl || k.meta)) return std::nullopt;
    for (const Named& n : kNamed)
        if (k.key == n.name) return k.shift ? n.shifted : n.plain;
    if (auto f = function_key(k.key, k.shift)) return f;
    // One character: its code page 437 byte, never one of the control codes' glyphs.
    if (k.key.empty()) return std::nullopt;
    const Utf8Char c = utf8_at(k.key, 0);
    if (c.bytes == 0 || c.bytes != k.key.size()) return std::nullopt;
    auto code = unicode_to_cp437(c.code);
    if (!code || *code == 0 || is_control_code(*code)) return std::nullopt;
    return Key::character(*code);
}

}  // namespace pc
