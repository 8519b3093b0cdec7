#pragma once
// Code page 437, the PC's character set, and its Unicode equivalents.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The Unicode code point shown for a code page 437 byte (0 is shown as a blank).
char32_t cp437_to_unicode(uint8_t code);

// The code page 437 byte for a Unicode code point, when there is one.
std::optional<uint8_t> unicode_to_cp437(char32_t cp);

// UTF-8 of one code point / of a code page 437 byte string.
void append_utf8(std::string& out, char32_t cp);
std::string cp437_to_utf8(std::string_view bytes);

// Decodes UTF-8 text into code page 437 bytes; fails on a character outside the code page.
std::optional<std::string> utf8_to_cp437(std::string_view utf8);
// The same character by character: each one outside the code page, and each byte that is not
// UTF-8, becomes `missing`.
std::string utf8_to_cp437_or(std::string_view utf8, char missing);
// The same for a printer or a key: the glyphs whose codes are the control codes (an arrow is
// Esc, a bullet is BEL) become `missing` too, so that outside text cannot make one.
std::string utf8_to_printable_cp437(std::string_view utf8, char missing);
// Whether a code page 437 code is one of those control codes.
constexpr bool is_control_code(uint8_t code) {
    return code < 0x20 || code == 0x7F;
}

}  // namespace pc
