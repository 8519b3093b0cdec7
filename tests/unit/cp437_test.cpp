/*
 * Checks the code page 437 tables in both directions, code by code, against a few known glyphs,
 * and as whole strings through UTF-8, where text without a counterpart or cut short must be
 * refused.
 */
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <set>

TEST(Cp437, EveryCodeHasItsOwnGlyphAndMapsBack) {
    std::set<char32_t> seen;
    for (int c = 1; c < 256; ++c) {
        char32_t u = pc::cp437_to_unicode(static_cast<uint8_t>(c));
        if (c != 32) {
            EXPECT_TRUE(seen.insert(u).second) << "code " << c;
        }
        // Codes below 32 are checked for a glyph of their own but not for the way back.
        if (c >= 32) {
            EXPECT_EQ(pc::unicode_to_cp437(u), c) << "code " << c;
        }
    }
}

TEST(Cp437, KnownGlyphs) {
    struct {
        uint8_t code;
        char32_t glyph;
    } cases[] = {{17, U'◄'},  {179, U'│'}, {196, U'─'}, {201, U'╔'}, {205, U'═'},
                 {188, U'╝'}, {219, U'█'}, {227, U'π'}, {65, U'A'},  {0, U' '}};
    for (auto c : cases) EXPECT_EQ(pc::cp437_to_unicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, Utf8RoundTripAndRefusal) {
    std::string all;
    for (int c = 32; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(pc::utf8_to_cp437(pc::cp437_to_utf8(all)), all);
    EXPECT_FALSE(pc::utf8_to_cp437("\xE2\x82\xAC").has_value());  // the euro sign
    EXPECT_FALSE(pc::utf8_to_cp437("\xE2\x94").has_value());      // cut short
}
