// UTF-16, as Windows names files and passes arguments, and back.
#include <gtest/gtest.h>

#include "pc/utf8.h"

TEST(Utf16, RoundTripsEveryKindOfCharacterAndMarksWhatIsNoCharacter) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";  // A é € and the G clef
    const std::u16string wide = pc::utf16_from_utf8(text);
    EXPECT_EQ(wide, (std::u16string{u'A', u'é', u'€', 0xD834, 0xDD1E}));
    EXPECT_EQ(pc::utf8_from_utf16(wide), text);
    // A byte that is no UTF-8, and half a surrogate pair, become U+FFFD.
    EXPECT_EQ(pc::utf16_from_utf8("a\xFF"
                                  "b"),
              (std::u16string{u'a', 0xFFFD, u'b'}));
    EXPECT_EQ(pc::utf8_from_utf16(std::u16string{u'a', 0xD834, u'b'}),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(pc::utf8_from_utf16(std::u16string{0xDD1E}), "\xEF\xBF\xBD");
}
