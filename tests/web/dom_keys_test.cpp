// The page's keys as the PC's keyboard BIOS handed them over.
#include "pc/web/dom_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using pc::Key;

TEST(DomKeys, EachKeyIsThePcKey) {
    struct Case {
        pc::DomKey dom;
        std::optional<Key> pc;
    } cases[] = {
        {{"KeyY", "y"}, Key::character('y')},
        {{"KeyY", "Y", true}, Key::character('Y')},
        {{"Digit1", "1"}, Key::character('1')},
        {{"Space", " "}, Key::character(' ')},
        {{"Escape", "Escape"}, Key::character(27)},
        {{"Enter", "Enter"}, Key::character(13)},
        {{"NumpadEnter", "Enter"}, Key::character(13)},
        {{"Backspace", "Backspace"}, Key::character(8)},
        {{"Tab", "Tab"}, Key::character(9)},
        {{"Tab", "Tab", true}, Key::extended_key(15)},
        {{"ArrowUp", "ArrowUp"}, Key::extended_key(pc::scan::Up)},
        {{"Numpad8", "ArrowUp"}, Key::extended_key(pc::scan::Up)},  // the keypad without Num Lock
        {{"Numpad8", "8"}, Key::character('8')},
        {{"PageDown", "PageDown"}, Key::extended_key(pc::scan::PgDn)},
        {{"Delete", "Delete"}, Key::extended_key(pc::scan::Del)},
        {{"Insert", "Insert"}, Key::extended_key(pc::scan::Ins)},
        {{"F1", "F1"}, Key::extended_key(59)},
        {{"F10", "F10"}, Key::extended_key(68)},
        {{"F1", "F1", true}, Key::extended_key(84)},
        {{"F11", "F11"}, std::nullopt},
        {{"F0", "F0"}, std::nullopt},
        {{"F01", "F01"}, std::nullopt},
        // Beyond ASCII: code page 437's byte where it has the character.
        {{"Quote", "é"}, Key::character(0x82)},
        {{"KeyU", "ü"}, Key::character(0x81)},
        {{"", "£"}, Key::character(0x9C)},
        {{"", "€"}, std::nullopt},
        // Never a glyph of the control codes: an arrow would be Esc.
        {{"", "←"}, std::nullopt},
        {{"", "☺"}, std::nullopt},
        {{"", "⌂"}, std::nullopt},
        // Alt, Ctrl and the system key with a key are the browser's; AltGr makes characters.
        {{"KeyX", "x", false, false, true}, std::nullopt},
        {{"KeyC", "c", false, true}, std::nullopt},
        {{"KeyV", "v", false, false, false, true}, std::nullopt},
        {{"ArrowUp", "ArrowUp", false, false, true}, std::nullopt},
        {{"KeyE", "€", false, true, true, false, true}, std::nullopt},
        {{"KeyQ", "@", false, true, true, false, true}, Key::character('@')},
        // What is not one character: a dead key, a name the PC had not, two characters.
        {{"Quote", "Dead"}, std::nullopt},
        {{"ShiftLeft", "Shift"}, std::nullopt},
        {{"", "Unidentified"}, std::nullopt},
        {{"", "ab"}, std::nullopt},
        {{"", ""}, std::nullopt},
        {{"", "\xC3"}, std::nullopt},  // not UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::key_from_dom(c.dom), c.pc) << c.dom.code << " " << c.dom.key;
}

TEST(DomKeys, APackedKeyComesBackAsItWent) {
    for (Key k : {Key::character('a'), Key::character(0xE1), Key::extended_key(pc::scan::Del)})
        EXPECT_EQ(pc::unpacked(pc::packed(k)), k);
    EXPECT_GE(pc::packed(Key::extended_key(255)), 0);  // -1 stays free for "none"
}

}  // namespace
