#pragma once
// What a name from outside (a card's, in UTF-8) may hold, how many columns a terminal gives it,
// and how the PC's screen and printer show it: each character as itself where code page 437
// has it, else as its nearest likeness there (E for Ē, L for Ł), else as a stand-in.
#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// A character as a name holds it: one of letters, marks, digits, spaces and punctuation, and
// its width; or refused (a control, format or line-separator character, a symbol, one not yet
// assigned).
enum class NameChar { refused, narrow, mark, wide };
NameChar name_char(char32_t code);

// Whether UTF-8 text is a name's: well-formed, and nothing refused in it.
bool is_name_text(std::string_view utf8);

// The columns the text takes in a terminal: a mark none, a wide character two, anything else
// (a byte that is not UTF-8 included) one.
size_t text_columns(std::string_view utf8);

// The text in code page 437, one code a character: itself, or its likeness, or `missing`;
// a mark goes with the character before it, and the codes whose glyphs are the control codes
// never come out (a control becomes `missing`), so that outside text cannot make one.
std::string utf8_to_nearest_cp437(std::string_view utf8, char missing);

}  // namespace pc
