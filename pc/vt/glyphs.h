#pragma once
// How a code page 437 byte is written to the terminal: its Unicode glyph in UTF-8, or, where
// the terminal's character set is unknown, a plain ASCII stand-in that keeps frames readable.
#include <cstdint>
#include <string>

namespace pc {

char ascii_glyph(uint8_t code);
void append_glyph(std::string& out, uint8_t code, bool utf8);

}  // namespace pc
