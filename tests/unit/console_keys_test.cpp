// The Windows console's key events as PC keys: the tables of the Windows back end, which are
// plain data and so tested on every system.
#include "pc/windows/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::ConsoleKeyEvent;
using pc::Key;
namespace state = pc::console_state;

constexpr uint16_t kUp = 0x26, kF1 = 0x70, kF12 = 0x7B, kTab = 0x09, kEsc = 0x1B, kEnter = 0x0D,
                   kBack = 0x08, kShift = 0x10, kAlt = 0x12, kHome = 0x24;

std::string describe(const std::vector<Key>& keys) {
    std::string out;
    for (Key k : keys)
        out +=
            k.extended() ? "[0 " + std::to_string(k.scan) + "]" : "[" + std::to_string(k.ch) + "]";
    return out;
}

TEST(ConsoleKeys, EachKeyAsThePcKeyboardGaveIt) {
    struct Case {
        const char* what;
        ConsoleKeyEvent event;
        std::vector<Key> keys;
    } const cases[] = {
        {"a letter", {true, 1, 'A', 0x1E, u'a', 0}, {Key::character('a')}},
        {"shifted", {true, 1, 'A', 0x1E, u'A', state::shift}, {Key::character('A')}},
        {"ctrl and a letter", {true, 1, 'A', 0x1E, 1, state::left_ctrl}, {Key::character(1)}},
        {"the Up arrow", {true, 1, kUp, 0x48, 0, state::enhanced}, {Key::extended_key(72)}},
        {"Up with shift", {true, 1, kUp, 0x48, 0, state::shift}, {Key::extended_key(72)}},
        {"Up with ctrl", {true, 1, kUp, 0x48, 0, state::right_ctrl}, {Key::extended_key(141)}},
        {"Home on the keypad", {true, 1, kHome, 0x47, 0, 0}, {Key::extended_key(71)}},
        {"F1", {true, 1, kF1, 0x3B, 0, 0}, {Key::extended_key(59)}},
        {"shift-F1", {true, 1, kF1, 0x3B, 0, state::shift}, {Key::extended_key(84)}},
        {"alt-F1", {true, 1, kF1, 0x3B, 0, state::left_alt}, {Key::extended_key(104)}},
        {"F12", {true, 1, kF12, 0x58, 0, 0}, {Key::extended_key(134)}},
        // wine's console gives Esc no character; Windows' gives it 27: Esc either way.
        {"Esc", {true, 1, kEsc, 0x01, 0, 0}, {Key::character(27)}},
        {"Esc as Windows sends it", {true, 1, kEsc, 0x01, 27, 0}, {Key::character(27)}},
        {"Enter", {true, 1, kEnter, 0x1C, 13, 0}, {Key::character(13)}},
        {"ctrl-Enter", {true, 1, kEnter, 0x1C, 10, state::left_ctrl}, {Key::character(10)}},
        {"Backspace", {true, 1, kBack, 0x0E, 8, 0}, {Key::character(8)}},
        {"Tab", {true, 1, kTab, 0x0F, 9, 0}, {Key::character(9)}},
        {"shift-Tab, which Windows sends as Tab",
         {true, 1, kTab, 0x0F, 9, state::shift},
         {Key::extended_key(15)}},
        // Alt with a key is the PC's extended key for it, which the programs drop.
        {"alt-X", {true, 1, 'X', 0x2D, u'x', state::left_alt}, {Key::extended_key(45)}},
        {"alt-1", {true, 1, '1', 0x02, u'1', state::left_alt}, {Key::extended_key(120)}},
        // AltGr types the layout's third characters: right alt with left ctrl.
        {"AltGr-Q for @",
         {true, 1, 'Q', 0x10, u'@', state::right_alt | state::left_ctrl},
         {Key::character('@')}},
        // Beyond ASCII: code page 437, or nothing where it has no such character.
        {"é", {true, 1, 0, 0, u'é', 0}, {Key::character(130)}},
        {"the euro sign", {true, 1, 0, 0, u'€', 0}, {}},
        // A glyph whose code is a control code would act as that key.
        {"an arrow glyph", {true, 1, 0, 0, u'←', 0}, {}},
        {"a held key repeated",
         {true, 3, 'A', 0x1E, u'a', 0},
         std::vector<Key>(3, Key::character('a'))},
        {"a key let go", {false, 1, 'A', 0x1E, u'a', 0}, {}},
        {"shift alone", {true, 1, kShift, 0x2A, 0, state::shift}, {}},
        {"F13, which the PC had not", {true, 1, 0x7C, 0x64, 0, 0}, {}},
        // alt and a code on the keypad: the character comes as alt is let go.
        {"alt-130 on the keypad", {false, 1, kAlt, 0x38, u'é', 0}, {Key::character(130)}},
    };
    for (const Case& c : cases) {
        pc::ConsoleKeys keys;
        EXPECT_EQ(describe(keys.feed(c.event)), describe(c.keys)) << c.what;
    }
}

TEST(ConsoleKeys, ACharacterBeyondTheBmpComesInTwoHalvesAndIsNoCodePage437Key) {
    pc::ConsoleKeys keys;
    // U+1D11E, the G clef: no key, and the key after it is read as it is.
    EXPECT_TRUE(keys.feed({true, 1, 0, 0, u'\xD834', 0}).empty());
    EXPECT_TRUE(keys.feed({true, 1, 0, 0, u'\xDD1E', 0}).empty());
    EXPECT_EQ(describe(keys.feed({true, 1, 'A', 0x1E, u'a', 0})), describe({Key::character('a')}));
    // A second half without its first is dropped.
    EXPECT_TRUE(keys.feed({true, 1, 0, 0, u'\xDD1E', 0}).empty());
}

}  // namespace
