// The key decoder on byte sequences recorded from real terminals.
#include "pc/vt/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace {

using pc::Key;
using pc::KeyDecoder;
using Millis = KeyDecoder::Millis;
namespace scan = pc::scan;

Key ext(uint8_t s) {
    return Key::extended_key(s);
}
Key chr(uint8_t c) {
    return Key::character(c);
}

std::string describe(const std::vector<Key>& keys) {
    std::string out;
    for (Key k : keys) {
        out += k.extended() ? "(0," : "(";
        out += std::to_string(k.extended() ? k.scan : k.ch) + ")";
    }
    return out;
}

// All the keys of a byte string that arrives in one read, settled.
std::vector<Key> decode(std::string_view bytes, KeyDecoder d = KeyDecoder{}) {
    std::vector<Key> keys = d.feed(bytes, Millis{0});
    for (Key k : d.expire(Millis{1000})) keys.push_back(k);
    return keys;
}

struct Recorded {
    const char* terminal;
    const char* bytes;
    Key key;
};

const Recorded kRecorded[] = {
    // xterm and xterm-256color, normal cursor mode
    {"xterm", "\x1b[A", ext(scan::Up)},
    {"xterm", "\x1b[B", ext(scan::Down)},
    {"xterm", "\x1b[C", ext(scan::Right)},
    {"xterm", "\x1b[D", ext(scan::Left)},
    {"xterm", "\x1b[H", ext(scan::Home)},
    {"xterm", "\x1b[F", ext(scan::End)},
    {"xterm", "\x1b[2~", ext(scan::Ins)},
    {"xterm", "\x1b[3~", ext(scan::Del)},
    {"xterm", "\x1b[5~", ext(scan::PgUp)},
    {"xterm", "\x1b[6~", ext(scan::PgDn)},
    {"xterm", "\x1bOP", ext(59)},
    {"xterm", "\x1bOQ", ext(60)},
    {"xterm", "\x1bOR", ext(61)},
    {"xterm", "\x1bOS", ext(62)},
    {"xterm", "\x1b[15~", ext(63)},
    {"xterm", "\x1b[17~", ext(64)},
    {"xterm", "\x1b[18~", ext(65)},
    {"xterm", "\x1b[19~", ext(66)},
    {"xterm", "\x1b[20~", ext(67)},
    {"xterm", "\x1b[21~", ext(68)},
    {"xterm", "\x1b[Z", ext(15)},
    {"xterm", "\x7f", chr(8)},
    {"xterm", "\r", chr(13)},
    {"xterm", "\t", chr(9)},
    // xterm, application cursor mode (what smkx turns on, and what tmux passes through)
    {"xterm app", "\x1bOA", ext(scan::Up)},
    {"xterm app", "\x1bOB", ext(scan::Down)},
    {"xterm app", "\x1bOC", ext(scan::Right)},
    {"xterm app", "\x1bOD", ext(scan::Left)},
    {"xterm app", "\x1bOH", ext(scan::Home)},
    {"xterm app", "\x1bOF", ext(scan::End)},
    // xterm with modifiers: shift is the plain key, ctrl and alt have PC codes of their own
    {"xterm", "\x1b[1;2A", ext(scan::Up)},
    {"xterm", "\x1b[1;5D", ext(115)},
    {"xterm", "\x1b[1;5C", ext(116)},
    {"xterm", "\x1b[1;5H", ext(119)},
    {"xterm", "\x1b[6;5~", ext(118)},
    {"xterm", "\x1b[1;2P", ext(84)},
    {"xterm", "\x1b[21;5~", ext(103)},
    {"xterm", "\x1b[15;3~", ext(108)},
    // application keypad: the characters on the keys
    {"xterm keypad", "\x1bOq", chr('1')},
    {"xterm keypad", "\x1bOy", chr('9')},
    {"xterm keypad", "\x1bOM", chr(13)},
    {"xterm keypad", "\x1bOn", chr('.')},
    // GNOME Terminal (VTE): as xterm, keypad 5 is ESC [ E
    {"vte", "\x1b[H", ext(scan::Home)},
    {"vte", "\x1bOP", ext(59)},
    {"vte", "\x1b[E", ext(76)},
    // Konsole: as xterm; older versions put the modifier straight after O
    {"konsole", "\x1bOH", ext(scan::Home)},
    {"konsole", "\x1bO2P", ext(84)},
    {"konsole", "\x1bO5A", ext(141)},
    // rxvt-unicode
    {"rxvt", "\x1b[7~", ext(scan::Home)},
    {"rxvt", "\x1b[8~", ext(scan::End)},
    {"rxvt", "\x1b[11~", ext(59)},
    {"rxvt", "\x1b[12~", ext(60)},
    {"rxvt", "\x1b[13~", ext(61)},
    {"rxvt", "\x1b[14~", ext(62)},
    {"rxvt", "\x1b[a", ext(scan::Up)},
    {"rxvt", "\x1bOd", ext(115)},
    {"rxvt", "\x1b[2$", ext(scan::Ins)},
    {"rxvt", "\x1b[3^", ext(147)},
    {"rxvt", "\x1b[11^", ext(94)},
    {"rxvt", "\x08", chr(8)},
    // PuTTY, default ESC [ n ~ function keys
    {"putty", "\x1b[11~", ext(59)},
    {"putty", "\x1b[14~", ext(62)},
    {"putty", "\x1b[1~", ext(scan::Home)},
    {"putty", "\x1b[4~", ext(scan::End)},
    {"putty", "\x1b[G", ext(76)},
    // tmux and screen
    {"tmux", "\x1b[1~", ext(scan::Home)},
    {"tmux", "\x1b[4~", ext(scan::End)},
    {"tmux", "\x1bOA", ext(scan::Up)},
    {"screen", "\x1bOP", ext(59)},
    // Linux console
    {"linux", "\x1b[[A", ext(59)},
    {"linux", "\x1b[[B", ext(60)},
    {"linux", "\x1b[[C", ext(61)},
    {"linux", "\x1b[[D", ext(62)},
    {"linux", "\x1b[[E", ext(63)},
    {"linux", "\x1b[17~", ext(64)},
    {"linux", "\x1b[21~", ext(68)},
    {"linux", "\x1b[A", ext(scan::Up)},
    {"linux", "\x1b[1~", ext(scan::Home)},
    {"linux", "\x1b[3~", ext(scan::Del)},
    // typed characters beyond ASCII, in UTF-8
    {"utf-8", "\xc3\xa9", chr(130)},      // é
    {"utf-8", "\xc2\xa3", chr(156)},      // £
    {"utf-8", "\xc3\x91", chr(165)},      // Ñ
    {"utf-8", "\xe2\x96\x91", chr(176)},  // ░
    {"utf-8", "\xc2\xbd", chr(171)},      // ½
};

// With the keyboard protocol's "disambiguate escape codes" flag pushed: recorded from kitty
// 0.26.5, and the protocol's other forms that other terminals (and later kitty) send.
const Recorded kProtocolRecorded[] = {
    {"kitty", "\x1b[27u", chr(27)},  // Esc
    {"kitty", "\r", chr(13)},        // Enter, Tab and Backspace stay as they were
    {"kitty", "\t", chr(9)},
    {"kitty", "\x7f", chr(8)},
    {"kitty", "\x1b[13;2u", chr(13)},   // shift-Enter
    {"kitty", "\x1b[13;5u", chr(10)},   // ctrl-Enter
    {"kitty", "\x1b[13;3u", ext(28)},   // alt-Enter
    {"kitty", "\x1b[9;2u", ext(15)},    // shift-Tab
    {"kitty", "\x1b[49;3u", ext(120)},  // alt-1
    {"kitty", "\x1b[48;3u", ext(129)},  // alt-0
    {"kitty", "\x1b[49;4u", ext(120)},  // alt-shift-1
    {"kitty", "\x1b[97;3u", ext(30)},   // alt-A
    {"kitty", "\x1b[97;7u", ext(30)},   // ctrl-alt-A
    {"kitty", "\x1b[97;5u", chr(1)},    // ctrl-A
    {"kitty", "\x1b[99;5u", chr(3)},    // ctrl-C
    {"kitty", "\x1b[122;5u", chr(26)},  // ctrl-Z
    {"kitty", "\x1b[91;5u", chr(27)},   // ctrl-[
    {"kitty", "a", chr('a')},
    {"kitty", "A", chr('A')},
    {"kitty", "\x1b[A", ext(scan::Up)},
    {"kitty", "\x1b[B", ext(scan::Down)},
    {"kitty", "\x1b[C", ext(scan::Right)},
    {"kitty", "\x1b[D", ext(scan::Left)},
    {"kitty", "\x1b[1;5A", ext(141)},  // ctrl-Up
    {"kitty", "\x1b[1;3D", ext(155)},  // alt-Left
    {"kitty", "\x1b[H", ext(scan::Home)},
    {"kitty", "\x1b[F", ext(scan::End)},
    {"kitty", "\x1b[2~", ext(scan::Ins)},
    {"kitty", "\x1b[3~", ext(scan::Del)},
    {"kitty", "\x1b[5~", ext(scan::PgUp)},
    {"kitty", "\x1b[6~", ext(scan::PgDn)},
    {"kitty", "\x1b[57419u", ext(scan::Up)},  // keypad Up, num lock off
    {"kitty", "\x1b[E", ext(76)},             // keypad 5, num lock off
    {"kitty", "\x1b[P", ext(59)},
    {"kitty", "\x1b[Q", ext(60)},
    {"kitty", "\x1b[R", ext(61)},
    {"kitty", "\x1b[S", ext(62)},
    {"kitty", "\x1b[15~", ext(63)},
    {"kitty", "\x1b[21~", ext(68)},
    {"kitty", "\x1b[23~", ext(133)},
    {"kitty", "\x1b[24~", ext(134)},
    {"kitty", "\x1b[1;2P", ext(84)},    // shift-F1
    {"protocol", "\x1b[13~", ext(61)},  // F3 as kitty sends it since 0.28
    {"protocol", "\x1b[1;5R", ext(96)},
    {"protocol", "\x1b[27;3u", ext(1)},   // alt-Esc
    {"protocol", "\x1b[27;5u", chr(27)},  // ctrl-Esc
    {"protocol", "\x1b[9;5u", ext(148)},  // ctrl-Tab
    {"protocol", "\x1b[9;3u", ext(165)},  // alt-Tab
    {"protocol", "\x1b[127;5u", chr(127)},
    {"protocol", "\x1b[127;3u", ext(14)},
    {"protocol", "\x1b[57;3u", ext(128)},            // alt-9
    {"protocol", "\x1b[61;3u", ext(131)},            // alt-=
    {"protocol", "\x1b[49;9u", ext(120)},            // super-1 counts as alt
    {"protocol", "\x1b[50;5u", ext(3)},              // ctrl-2: the PC's NUL key
    {"protocol", "\x1b[122;69u", chr(26)},           // ctrl-Z with caps lock on
    {"protocol", "\x1b[57419;129u", ext(scan::Up)},  // num lock reported
    {"protocol", "\x1b[57399u", chr('0')},           // keypad digits and Enter
    {"protocol", "\x1b[57414u", chr(13)},
    {"protocol", "\x1b[57426u", ext(scan::Del)},
    {"protocol", "\x1b[57420;5u", ext(145)},  // ctrl and keypad Down
    {"protocol", "\x1b[233u", chr(130)},      // é
    {"protocol", "\x1b[27;1:1u", chr(27)},    // with the event type: a press
    {"protocol", "\x1b[27;1:2u", chr(27)},    // held down
    {"protocol", "\x1b[1;5:2C", ext(116)},
};

// Keys the PC keyboard had no code for: nothing, as the programs would drop them anyway.
const char* const kProtocolKeysWithoutACode[] = {
    "\x1b[27;1:3u",   // a key let go
    "\x1b[1;2:3A",    //
    "\x1b[233;3u",    // alt-é
    "\x1b[49;5u",     // ctrl-1
    "\x1b[57376u",    // F13
    "\x1b[57358u",    // caps lock
    "\x1b[57428u",    // media play
    "\x1b[8364u",     // € has no code page 437 form
    "\x1b[57399;3u",  // alt and a keypad digit
    "\x1b[u",
};

TEST(KeyDecoder, KeyboardProtocolSequencesWithAndWithoutTheFlagSet) {
    // The same keys whichever way the decoder waits: a terminal may send them unasked.
    for (bool flag : {true, false}) {
        for (const auto& r : kProtocolRecorded) {
            KeyDecoder d;
            d.set_disambiguated(flag);
            std::vector<Key> keys = decode(r.bytes, d);
            EXPECT_EQ(keys, std::vector<Key>{r.key})
                << r.terminal << " " << testing::PrintToString(std::string(r.bytes)) << " gave "
                << describe(keys) << (flag ? " with the flag" : "");
        }
        for (const char* bytes : kProtocolKeysWithoutACode) {
            KeyDecoder d;
            d.set_disambiguated(flag);
            EXPECT_EQ(decode(std::string("a") + bytes + "b", d),
                      (std::vector<Key>{chr('a'), chr('b')}))
                << testing::PrintToString(std::string(bytes));
        }
    }
}

TEST(KeyDecoder, WithTheFlagEscIsAKeyAtOnceAndNothingWaits) {
    KeyDecoder d;
    d.set_disambiguated(true);
    EXPECT_EQ(d.feed("\x1b[27u", Millis{0}), std::vector<Key>{chr(27)});
    EXPECT_FALSE(d.deadline());
    // An escape sequence cut anywhere, its rest however late, is still one key.
    for (const auto& r : kProtocolRecorded) {
        const std::string bytes = r.bytes;
        for (size_t cut = 1; cut < bytes.size(); ++cut) {
            KeyDecoder slow;
            slow.set_disambiguated(true);
            EXPECT_TRUE(slow.feed(bytes.substr(0, cut), Millis{0}).empty());
            EXPECT_FALSE(slow.deadline()) << testing::PrintToString(bytes) << " cut at " << cut;
            EXPECT_TRUE(slow.expire(Millis{60000}).empty());
            EXPECT_EQ(slow.feed(bytes.substr(cut), Millis{60000}), std::vector<Key>{r.key})
                << r.terminal << " " << testing::PrintToString(bytes) << " cut at " << cut;
        }
    }
}

TEST(KeyDecoder, ADownArrowSplitBySlowLink) {
    // Esc, 80 ms, then the rest of a Down arrow: without the flag that is Esc and typing, the
    // best a decoder can do; with it, the arrow.
    for (bool flag : {false, true}) {
        KeyDecoder d;
        d.set_disambiguated(flag);
        std::vector<Key> keys = d.feed("\x1b", Millis{0});
        for (Key k : d.expire(Millis{80})) keys.push_back(k);
        for (Key k : d.feed("[B", Millis{80})) keys.push_back(k);
        const std::vector<Key> expected = flag ? std::vector<Key>{ext(scan::Down)}
                                               : std::vector<Key>{chr(27), chr('['), chr('B')};
        EXPECT_EQ(keys, expected);
    }
}

TEST(KeyDecoder, AnswersToTheQueriesAreReportsNotKeys) {
    using Report = KeyDecoder::Report;
    struct Case {
        const char* bytes;
        std::vector<Report> reports;
    } cases[] = {
        {"\x1b[?0u\x1b[?62;c", {{Report::KeyboardFlags, 0}, {Report::DeviceAttributes}}},
        {"\x1b[?1u\x1b[?65;4;6;22c", {{Report::KeyboardFlags, 1}, {Report::DeviceAttributes}}},
        {"\x1b[?31u", {{Report::KeyboardFlags, 31}}},
        {"\x1b[?1;2c", {{Report::DeviceAttributes}}},  // xterm, libvterm
        {"\x1b[?6c", {{Report::DeviceAttributes}}},    // the Linux console
        {"\x1b[>1;10;0c", {}},                         // secondary attributes: no answer of ours
    };
    for (const auto& c : cases) {
        KeyDecoder d;
        EXPECT_EQ(d.feed(std::string("x") + c.bytes + "y", Millis{0}),
                  (std::vector<Key>{chr('x'), chr('y')}));
        EXPECT_EQ(d.take_reports(), c.reports) << testing::PrintToString(std::string(c.bytes));
        EXPECT_TRUE(d.take_reports().empty());
    }
    // Split between reads, as over a slow link.
    KeyDecoder d;
    EXPECT_TRUE(d.feed("\x1b[?0", Millis{0}).empty());
    EXPECT_TRUE(d.take_reports().empty());
    EXPECT_TRUE(d.feed("u\x1b[?62;c", Millis{30}).empty());
    EXPECT_EQ(d.take_reports(),
              (std::vector<Report>{{Report::KeyboardFlags, 0}, {Report::DeviceAttributes}}));
}

TEST(KeyDecoder, EscDelaySetsTheWaitForALoneEsc) {
    struct Case {
        const char* escdelay;
        int ms;
    } cases[] = {
        {"", 50},  {"0", 0},   {"25", 25},   {"400", 400}, {"10000", 10000}, {"10001", 50},
        {"x", 50}, {"-5", 50}, {"12ms", 50}, {" 5", 50},   {"99999999", 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyDecoder::esc_wait_from(c.escdelay), Millis{c.ms}) << "'" << c.escdelay << "'";

    KeyDecoder::Options o;
    o.esc_wait = Millis{400};
    KeyDecoder d(o);
    EXPECT_TRUE(d.feed("\x1b", Millis{0}).empty());
    EXPECT_TRUE(d.expire(Millis{399}).empty());
    EXPECT_EQ(d.expire(Millis{400}), std::vector<Key>{chr(27)});
    // A sequence split within that wait is still one key, even beyond the usual 250 ms.
    EXPECT_TRUE(d.feed("\x1b[", Millis{1000}).empty());
    EXPECT_TRUE(d.feed("1;5", Millis{1300}).empty());
    EXPECT_EQ(d.feed("A", Millis{1650}), std::vector<Key>{ext(141)});
    // No wait at all: Esc is a key the moment it comes.
    o.esc_wait = Millis{0};
    KeyDecoder at_once(o);
    EXPECT_TRUE(at_once.feed("\x1b", Millis{0}).empty());
    EXPECT_EQ(at_once.expire(Millis{0}), std::vector<Key>{chr(27)});
}

TEST(KeyDecoder, RecordedSequencesOfEachTerminal) {
    for (const auto& r : kRecorded) {
        std::vector<Key> keys = decode(r.bytes);
        EXPECT_EQ(keys, std::vector<Key>{r.key})
            << r.terminal << " " << testing::PrintToString(std::string(r.bytes)) << " gave "
            << describe(keys);
    }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
    for (const auto& r : kRecorded) {
        const std::string bytes = r.bytes;
        for (size_t cut = 1; cut < bytes.size(); ++cut) {
            KeyDecoder d;
            std::vector<Key> keys = d.feed(bytes.substr(0, cut), Millis{100});
            EXPECT_TRUE(keys.empty()) << r.terminal << " cut at " << cut;
            // The rest comes later, but within the wait for a lone Esc.
            keys = d.feed(bytes.substr(cut), Millis{100} + KeyDecoder::kEscWait - Millis{1});
            EXPECT_EQ(keys, std::vector<Key>{r.key})
                << r.terminal << " " << testing::PrintToString(bytes) << " cut at " << cut;
            EXPECT_FALSE(d.deadline());
        }
    }
}

TEST(KeyDecoder, LoneEscIsAKeyOnceTheWaitIsOver) {
    KeyDecoder d;
    EXPECT_TRUE(d.feed("\x1b", Millis{1000}).empty());
    ASSERT_TRUE(d.deadline());
    EXPECT_EQ(*d.deadline(), Millis{1000} + KeyDecoder::kEscWait);
    EXPECT_LE(KeyDecoder::kEscWait, Millis{50});
    EXPECT_TRUE(d.expire(Millis{1049}).empty());
    EXPECT_EQ(d.expire(Millis{1050}), std::vector<Key>{chr(27)});
    EXPECT_FALSE(d.deadline());
    EXPECT_TRUE(d.expire(Millis{5000}).empty());
}

TEST(KeyDecoder, EscFollowedByAnotherKey) {
    struct Case {
        const char* bytes;
        std::vector<Key> keys;
    } cases[] = {
        {"\x1by", {chr(27), chr('y')}},
        {"\x1b\r", {chr(27), chr(13)}},
        {"\x1b\x1b", {chr(27), chr(27)}},
        {"\x1b\x1b[A", {chr(27), ext(scan::Up)}},
        {"\x1b\xc3\xa9", {chr(27), chr(130)}},
        {"1\x1b[B2", {chr('1'), ext(scan::Down), chr('2')}},
        {"\x1b[A\x1b[A\x1b", {ext(scan::Up), ext(scan::Up), chr(27)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

TEST(KeyDecoder, EscAloneThenTheRestTooLateIsEscAndCharacters) {
    // The user's Esc must not wait for ever; what comes after the wait is typing.
    KeyDecoder d;
    EXPECT_TRUE(d.feed("\x1b", Millis{0}).empty());
    EXPECT_EQ(d.feed("[A", Millis{60}), (std::vector<Key>{chr(27), chr('['), chr('A')}));
}

TEST(KeyDecoder, BrokenAndUnfinishedSequencesAreDropped) {
    KeyDecoder d;
    EXPECT_TRUE(d.feed("\x1b[1;", Millis{0}).empty());
    EXPECT_TRUE(d.expire(Millis{0} + KeyDecoder::kSequenceWait - Millis{1}).empty());
    EXPECT_TRUE(d.expire(Millis{0} + KeyDecoder::kSequenceWait).empty());
    EXPECT_EQ(d.feed("x", Millis{300}), std::vector<Key>{chr('x')});
    // A control byte breaks a sequence off and counts itself.
    EXPECT_EQ(decode("\x1b[1\r"), std::vector<Key>{chr(13)});
    // A runaway sequence does not swallow what follows its end.
    EXPECT_EQ(decode("\x1b[" + std::string(100, '1') + "~z"), std::vector<Key>{chr('z')});
}

TEST(KeyDecoder, TerminalReportsAndUnknownSequencesAreNoKeys) {
    const char* reports[] = {
        "\x1b[12;40R",    // cursor position report
        "\x1b[?1;2c",     // device attributes
        "\x1b[>0;95;0c",  // secondary device attributes
        "\x1b[I",         // focus in
        "\x1b[O",         // focus out
        "\x1b[200~",      // start of a paste
        "\x1b[99~",       // a key we have no use for
        "\x1b[1;2:3A",    // sub-parameters of a keyboard protocol we did not ask for
        "\x1bOz",
    };
    for (const char* r : reports)
        EXPECT_EQ(decode(std::string("a") + r + "b"), (std::vector<Key>{chr('a'), chr('b')}))
            << testing::PrintToString(std::string(r));
}

// The terminal's strings (a colour report, a DCS answer, ...) end at ST or BEL and are no keys,
// whether the keys come the old way or with the keyboard protocol's flag, and however the
// string is cut into reads.
TEST(KeyDecoder, TheTerminalsStringsAreNoKeys) {
    const std::string strings[] = {
        "\x1b]11;rgb:0000/0000/0000\x1b\\",  // OSC colour report, ended by ST
        "\x1b]10;rgb:ffff/ffff/ffff\x07",    // the same ended by BEL
        "\x1bP1$r0;1;4;32m\x1b\\",           // DCS: an answer to DECRQSS
        "\x1bP>|kitty(0.26.5)\x1b\\",        // DCS: XTVERSION
        "\x1b_Gi=1;OK\x1b\\",                // APC: a graphics protocol's reply
        "\x1b^private\x1b\\",
        "\x1bXstart of string\x1b\\",                    // PM, SOS
        "\x1b]52;c;" + std::string(3000, 'A') + "\x07",  // a long one, within the bound
    };
    for (bool flag : {false, true})
        for (const std::string& str : strings) {
            const std::string bytes = "a" + str + "b\r";
            const std::vector<Key> want = {chr('a'), chr('b'), chr(13)};
            KeyDecoder d;
            d.set_disambiguated(flag);
            EXPECT_EQ(decode(bytes, d), want) << testing::PrintToString(str.substr(0, 30));
            // A byte at a time, each a millisecond after the last.
            KeyDecoder slow;
            slow.set_disambiguated(flag);
            std::vector<Key> keys;
            for (size_t i = 0; i < bytes.size(); ++i)
                for (Key k : slow.feed(bytes.substr(i, 1), Millis{static_cast<long>(i)}))
                    keys.push_back(k);
            EXPECT_EQ(keys, want) << testing::PrintToString(str.substr(0, 30));
        }
    // An ESC inside a string that is no ST ends it; what follows is read as ever.
    EXPECT_EQ(decode("\x1b]11;rgb:0\x1b[Ax"), (std::vector<Key>{Key::extended_key(72), chr('x')}));
    // A string that never ends is given up at its bound, or when it stops coming.
    EXPECT_EQ(decode("\x1b]" + std::string(KeyDecoder::kLongestString + 1, '1') + "x"),
              std::vector<Key>{chr('x')});
    KeyDecoder stalled;
    stalled.set_disambiguated(true);
    EXPECT_TRUE(stalled.feed("\x1b]11;rgb:00", Millis{0}).empty());
    EXPECT_TRUE(stalled.expire(KeyDecoder::kSequenceWait).size() == 0);
    EXPECT_EQ(stalled.feed("y", KeyDecoder::kSequenceWait + Millis{1}), std::vector<Key>{chr('y')});
}

TEST(KeyDecoder, ControlBytesAndCharacters) {
    EXPECT_EQ(decode(std::string("\x00", 1)), std::vector<Key>{});
    EXPECT_EQ(decode("\x01\x1a\x7f\x08\n"),
              (std::vector<Key>{chr(1), chr(26), chr(8), chr(8), chr(10)}));
    // Characters with no code page 437 form, and bytes that are not UTF-8, are dropped.
    EXPECT_EQ(decode("\xe2\x82\xac"), std::vector<Key>{});  // €
    EXPECT_EQ(decode("\xff"
                     "a\x80"
                     "b\xc3"),
              (std::vector<Key>{chr('a'), chr('b')}));
    EXPECT_EQ(decode("\xc0\xaf"), std::vector<Key>{});  // an overlong "/"
    // UTF-8 split between reads.
    KeyDecoder d;
    EXPECT_TRUE(d.feed("\xe2\x96", Millis{0}).empty());
    EXPECT_EQ(d.feed("\x91", Millis{5}), std::vector<Key>{chr(176)});
}

// Typed text is read as a card's text is: what pc::valid_utf8 refuses types nothing, and the
// key after it is typed all the same.
TEST(KeyDecoder, FormsThatAreNotUtf8TypeNothing) {
    struct Case {
        const char* what;
        const char* bytes;
    } const cases[] = {
        {"é in two bytes, overlong", "\xc1\xa9"},
        {"é in three bytes, overlong", "\xe0\x83\xa9"},
        {"é in four bytes, overlong", "\xf0\x80\x83\xa9"},
        {"a surrogate", "\xed\xa0\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"},
        {"a lead of five bytes", "\xf8\x88\x80\x80\x80"},
        {"a lead cut off by a key", "\xe2\x96"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(pc::valid_utf8(c.bytes));
        EXPECT_EQ(decode(c.bytes), std::vector<Key>{});
        EXPECT_EQ(decode(std::string(c.bytes) + "x"), std::vector<Key>{chr('x')});
    }
}

// Every character of up to four bytes, well formed or not, against the card reader's rule.
TEST(KeyDecoder, TypesACharacterExactlyWhereTheCardReaderReadsOne) {
    const uint8_t continuations[] = {0x80, 0x83, 0x8f, 0x90, 0x91, 0x96,
                                     0x9f, 0xa0, 0xa3, 0xa9, 0xb1, 0xbf};
    constexpr int kKinds = static_cast<int>(std::size(continuations));
    int typed = 0;
    for (int lead = 0xc0; lead <= 0xf7; ++lead) {
        const int more = lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
        const int combinations = more == 1 ? kKinds : kKinds * kKinds * (more == 2 ? 1 : kKinds);
        for (int n = 0; n < combinations; ++n) {
            std::string bytes(1, static_cast<char>(lead));
            for (int k = 0, rest = n; k < more; ++k, rest /= kKinds)
                bytes += static_cast<char>(continuations[rest % kKinds]);
            const std::vector<Key> keys = decode(bytes);
            const auto code = pc::unicode_to_cp437(pc::utf8_at(bytes, 0).code);
            const bool readable = pc::valid_utf8(bytes) && code && !pc::is_control_code(*code);
            ASSERT_EQ(keys.size(), readable ? 1u : 0u) << describe(keys) << " for " << bytes;
            typed += readable;
        }
    }
    EXPECT_GT(typed, 10);  // the table reaches characters code page 437 has
}

TEST(KeyDecoder, Latin1WhenTheCharacterSetIsNotUtf8) {
    KeyDecoder latin1(KeyDecoder::Options{false, {}});
    EXPECT_EQ(decode("\xe9\xa3\xc4\xc9\xa4", latin1),
              (std::vector<Key>{chr(130), chr(156), chr(142), chr(144)}));
}

TEST(KeyDecoder, TerminalsOwnKeyStringsComeFirst) {
    KeyDecoder::Options o;
    o.terminal_keys = {{"\x1b[192~", ext(59)}, {"\x1b[1~", ext(scan::End)}, {"\x7f", ext(1)}};
    KeyDecoder d(o);
    EXPECT_EQ(decode("\x1b[192~\x1b[1~\x7f\x1b[A", d),
              (std::vector<Key>{ext(59), ext(scan::End), chr(8), ext(scan::Up)}));
}

// Twelve recorded keys from `table` as one stream, fed in reads of 1 to 6 bytes with up to
// `max_gap` ms between reads; with `expire_each`, the wait is checked after every read.
void expect_keys_whatever_the_reads(KeyDecoder& d, std::span<const Recorded> table,
                                    std::mt19937& rng, int max_gap, bool expire_each) {
    std::string stream;
    std::vector<Key> expected;
    for (int i = 0; i < 12; ++i) {
        const auto& r = table[rng() % table.size()];
        stream += r.bytes;
        expected.push_back(r.key);
    }
    std::vector<Key> got;
    Millis t{0};
    for (size_t at = 0; at < stream.size();) {
        size_t n = 1 + rng() % 6;
        for (Key k : d.feed(stream.substr(at, n), t)) got.push_back(k);
        at += n;
        t += Millis{static_cast<int>(rng() % static_cast<unsigned>(max_gap))};
        if (expire_each)
            for (Key k : d.expire(t)) got.push_back(k);
    }
    for (Key k : d.expire(t + Millis{1000})) got.push_back(k);
    EXPECT_EQ(got, expected) << testing::PrintToString(stream);
}

// However a stream of keys is cut into reads, within the wait, the keys are the same.
TEST(KeyDecoder, KeysDoNotDependOnHowReadsAreCut) {
    std::mt19937 rng(8);
    for (int trial = 0; trial < 300; ++trial) {
        KeyDecoder d;
        expect_keys_whatever_the_reads(d, kRecorded, rng, 40, false);
    }
}

// With the flag set, however a stream of keys is cut into reads and however long each read
// takes to come, the keys are the same.
TEST(KeyDecoder, WithTheFlagKeysDoNotDependOnReadsOrDelays) {
    std::mt19937 rng(16);
    for (int trial = 0; trial < 300; ++trial) {
        KeyDecoder d;
        d.set_disambiguated(true);
        expect_keys_whatever_the_reads(d, kProtocolRecorded, rng, 2000, true);
    }
}

}  // namespace
