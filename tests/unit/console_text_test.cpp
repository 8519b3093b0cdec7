// Standard output for the Windows console: bytes as they arrive in pieces, written as UTF-16 in
// whole characters. Plain data, and so tested on every system.
#include "pc/windows/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::ConsoleText;

TEST(ConsoleText, APrefixEndsOnACharactersLastByte) {
    struct Case {
        const char* what;
        std::string bytes;
        size_t whole;
    } const cases[] = {
        {"nothing", "", 0},
        {"ASCII", "Gro", 3},
        {"a two-byte character whole", "Gro\xc3\x9f", 5},
        {"its first byte alone", "Gro\xc3", 3},
        {"a three-byte character short of one", "x\xe2\x82", 1},
        {"a four-byte character short of one", "\xf0\x9f\x8f", 0},
        {"a four-byte character whole", "\xf0\x9f\x8f\x87", 4},
        {"a line end after it", "\xc3\x9f\n", 3},
        // Bytes that are no UTF-8 at all go out as they are, to show as U+FFFD.
        {"a stray continuation byte", "a\x80", 2},
        {"continuation bytes without a lead", "\x80\x80\x80\x80\x80", 5},
        {"a byte that leads nothing", "a\xff", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::whole_utf8_prefix(c.bytes), c.whole) << c.what;
}

std::u16string joined(const std::vector<std::u16string>& pieces) {
    std::u16string all;
    for (const auto& p : pieces) all += p;
    return all;
}

// However the bytes are parted, the console gets the same characters, none broken.
TEST(ConsoleText, ACharacterPartedBetweenWritesArrivesWhole) {
    const std::string text =
        "Gro\xc3\x9f"
        "e Preis, J\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x8f\x87\n";
    const std::u16string expected = u"Große Preis, Jürgen € \U0001F3C7\n";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        ConsoleText t;
        t.add(text.substr(0, cut));
        std::u16string got = joined(t.take(16384));
        for (char16_t u : got) EXPECT_NE(u, u'\uFFFD') << "cut at " << cut;
        t.add(text.substr(cut));
        got += joined(t.take(16384));
        EXPECT_EQ(got, expected) << "cut at " << cut;
        EXPECT_EQ(t.pending(), 0u);
    }
}

TEST(ConsoleText, PiecesAreBoundedAndNeverPartASurrogatePair) {
    ConsoleText t;
    t.add(
        "ab\xf0\x9f\x8f\x87"
        "cd");  // a, b, a pair, c, d: six units
    const std::vector<std::u16string> pieces = t.take(3);
    EXPECT_EQ(joined(pieces), u"ab\U0001F3C7cd");
    for (const auto& p : pieces) {
        EXPECT_LE(p.size(), 3u);
        EXPECT_FALSE(p.back() >= 0xD800 && p.back() < 0xDC00) << "a high surrogate ends a piece";
    }
}

// Each of its bytes, as the one conversion to UTF-16 has every byte that is no UTF-8.
TEST(ConsoleText, AtTheEndAnUnfinishedCharacterShowsAsTheReplacement) {
    ConsoleText t;
    t.add("ok\xe2\x82");
    EXPECT_EQ(joined(t.take(100)), u"ok");
    EXPECT_FALSE(t.at_line_end());
    EXPECT_EQ(joined(t.take(100, true)), u"\uFFFD\uFFFD");
    EXPECT_EQ(t.pending(), 0u);
    t.add("line\n");
    EXPECT_TRUE(t.at_line_end());
}

}  // namespace
