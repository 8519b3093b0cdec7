// Names from cards in UTF-8: which characters they may hold, the columns a terminal gives them,
// and how the PC's screen shows them in code page 437.
#include "pc/unicode_text.h"

#include <gtest/gtest.h>

#include "pc/cp437.h"

namespace {

TEST(NameText, LettersMarksDigitsSpacesAndPunctuationOnly) {
    struct Case {
        const char* text;
        bool name;
    } cases[] = {
        {"\xC3\x89"
         "CLAIR D'\xC3\x85SA",
         true},  // ÉCLAIR D'ÅSA
        {"SE\xC3\x91OR", true},
        {"E\xCC\x81", true},                 // E and a combining acute
        {"\xE5\xA4\xA9\xE9\xA6\xAC", true},  // 天馬
        {"\xCE\xA0\xCE\x97\xCE\x93\xCE\x91\xCE\xA3\xCE\x9F\xCE\xA3", true},  // ΠΗΓΑΣΟΣ
        {"L\xE2\x80\x99"
         "AMI \xE2\x80\x94 2",
         true},  // a typographer's apostrophe, a dash
        {"NO\xC2\xA0"
         "BREAK",
         true},  // a space that does not break
        {"A\tB", false},
        {"A\x1B[2J", false},
        {"A\xC2\x85"
         "B",
         false},  // NEL, a C1 control
        {"A\xE2\x80\xA8"
         "B",
         false},  // the line separator
        {"A\xE2\x80\x8B"
         "B",
         false},  // a zero-width space, a format character
        {"A\xE2\x80\xAE"
         "B",
         false},                      // right-to-left override
        {"\xF0\x9F\x90\x8E", false},  // a horse, a symbol
        {"A\xFF", false},             // not UTF-8
        {"\xE0\x83\xA9", false},      // an overlong é
    };
    for (const Case& c : cases) EXPECT_EQ(pc::is_name_text(c.text), c.name) << c.text;
}

TEST(NameText, ColumnsCountWhatATerminalShows) {
    EXPECT_EQ(pc::text_columns("LUCKY, THE LAD"), 14u);
    EXPECT_EQ(pc::text_columns("\xC3\x89"
                               "CLAIR"),
              6u);
    EXPECT_EQ(pc::text_columns("E\xCC\x81"
                               "CLAIR"),
              6u);
    EXPECT_EQ(pc::text_columns("\xE5\xA4\xA9\xE9\xA6\xAC"), 4u);
    EXPECT_EQ(pc::text_columns("\xFF"
                               "A"),
              2u);
}

TEST(NameText, ShownAsItselfItsLikenessOrAStandIn) {
    struct Case {
        const char* utf8;
        const char* cp437;
    } cases[] = {
        {"\xC3\x89"
         "CLAIR D'\xC3\x85SA",
         "\x90"
         "CLAIR D'\x8FSA"},  // É and Å are the PC's
        {"\xC3\xA9t\xC3\xA9", "\x82t\x82"},
        {"\xC4\x92"
         "MILE",
         "EMILE"},  // Ē: E without its bar
        {"\xC5\x81"
         "ODZ",
         "LODZ"},  // Ł, a letter with a stroke
        {"\xC3\x98"
         "RN",
         "ORN"},  // Ø
        {"E\xCC\x81"
         "T\xC3\x89",
         "ET\x90"},  // a mark goes with the letter before it
        {"L\xE2\x80\x99"
         "AMI",
         "L'AMI"},
        {"\xEF\xBC\xA1", "A"},  // a full-width A
        {"\xE5\xA4\xA9\xE9\xA6\xAC", "??"},
        {"\xCE\xA3\xCE\xA9", "\xE4\xEA"},  // Σ and Ω are the PC's; Π is not
        {"\xCE\xA0", "?"},
        {"A\x1B"
         "B\xFF",
         "A?B?"},
        {"\xE2\x99\xA5", "?"},  // ♥, whose code is a control code
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::utf8_to_nearest_cp437(c.utf8, '?'), c.cp437) << c.utf8;
}

}  // namespace
