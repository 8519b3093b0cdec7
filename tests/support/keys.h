#pragma once
// Key scripts for the headless PC: plain characters, and {Name} for the keys that have no
// character ({Left} {Right} {Up} {Down} {Home} {End} {Ins} {Del} {PgUp} {PgDn} {F1}..{F10}
// {BS} {CR} {Esc} {Tab}).
#include <stdexcept>
#include <string>
#include <string_view>

#include "pc/headless.h"
#include "pc/keys.h"

namespace testing_support {

inline pc::Key named_key(std::string_view name) {
    using pc::Key;
    namespace s = pc::scan;
    struct {
        std::string_view name;
        Key key;
    } static constexpr kNames[] = {
        {"Left", Key::extended_key(s::Left)},
        {"Right", Key::extended_key(s::Right)},
        {"Up", Key::extended_key(s::Up)},
        {"Down", Key::extended_key(s::Down)},
        {"Home", Key::extended_key(s::Home)},
        {"End", Key::extended_key(s::End)},
        {"Ins", Key::extended_key(s::Ins)},
        {"Del", Key::extended_key(s::Del)},
        {"PgUp", Key::extended_key(s::PgUp)},
        {"PgDn", Key::extended_key(s::PgDn)},
        {"BS", Key::character(8)},
        {"CR", Key::character(13)},
        {"Esc", Key::character(27)},
        {"Tab", Key::character(9)},
    };
    for (const auto& n : kNames)
        if (n.name == name) return n.key;
    if (name.size() >= 2 && name[0] == 'F') {
        int f = std::stoi(std::string(name.substr(1)));
        if (f >= 1 && f <= 10) return Key::extended_key(static_cast<uint8_t>(58 + f));
    }
    throw std::invalid_argument("unknown key name " + std::string(name));
}

inline void type_keys(pc::Headless& h, std::string_view script) {
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '{') {
            size_t end = script.find('}', i);
            h.press(named_key(script.substr(i + 1, end - i - 1)));
            i = end;
        } else {
            h.press(pc::Key::character(static_cast<uint8_t>(script[i])));
        }
    }
}

}  // namespace testing_support
