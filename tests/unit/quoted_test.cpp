// Outside text in the programs' messages: one line, nothing that drives the terminal or turns
// the text around, at most 60 characters.
#include "pc/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Escaped, KeepsTextAndEscapesWhatWouldNotShowAsText) {
    // Some literals are split because a hex escape takes in every hex digit after it: "\x9b31m"
    // would be read as one escape, \x9b31.
    const struct {
        const char* what;
        std::string text, shown;
    } cases[] = {
        {"UTF-8 kept", "caf\xc3\xa9 \xe2\x95\x94", "caf\xc3\xa9 \xe2\x95\x94"},
        {"C0 controls and DEL", "a\nb\x1b[2J\x7f", "a\\x0ab\\x1b[2J\\x7f"},
        {"C1 controls",
         "\xc2\x9b"
         "31m",
         "\\u009b31m"},
        {"bytes that are not UTF-8", "\xff\xc3(", "\\xff\\xc3("},
        {"an overlong form", "\xe0\x83\xa9", "\\xe0\\x83\\xa9"},
        {"a bidirectional override",
         "abc\xe2\x80\xae"
         "fed",
         "abc\\u202efed"},
        {"an isolate", "\xe2\x81\xa6x", "\\u2066x"},
        {"line and paragraph separators",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\u2028b\\u2029"},
        {"a byte order mark", "\xef\xbb\xbfname", "\\ufeffname"},
        {"a zero width space",
         "a\xe2\x80\x8b"
         "b",
         "a\\u200bb"},
        {"a tag beyond the first plane", "\xf3\xa0\x80\x81x", "\\U000e0001x"},
        {"characters beyond the first plane kept", "\xf0\x9f\x90\x8e", "\xf0\x9f\x90\x8e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pc::escaped(c.text), c.shown);
        EXPECT_EQ(pc::quoted(c.text), "\"" + c.shown + "\"");
        EXPECT_EQ(pc::quoted(c.text, '\''), "'" + c.shown + "'");
    }
}

TEST(Escaped, CountsCharactersNotBytesAndStopsAtTheLimit) {
    EXPECT_EQ(pc::escaped(std::string(60, 'x')), std::string(60, 'x'));
    // The ellipsis comes on top of the limit: 61 characters in, 60 and the mark out.
    EXPECT_EQ(pc::escaped(std::string(61, 'x')), std::string(60, 'x') + "\xe2\x80\xa6");
    std::string accents;
    // Each accent is two bytes, so a limit counted in bytes would stop after 30 of them.
    for (int i = 0; i < 70; ++i) accents += "\xc3\xa9";
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "\xc3\xa9";
    EXPECT_EQ(pc::escaped(accents), sixty + "\xe2\x80\xa6");
    // An escape is one character of the limit, whatever its length.
    EXPECT_EQ(pc::escaped(std::string(100, '\x1b'), 3), "\\x1b\\x1b\\x1b\xe2\x80\xa6");
    // A path is given all of its length.
    const std::string path = "/home/" + std::string(200, 'p') + "/card.csv";
    // The path is 215 characters, which the default limit of 60 would cut.
    EXPECT_EQ(pc::escaped(path, 4096), path);
}

}  // namespace
