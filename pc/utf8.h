#pragma once
// UTF-8, read strictly: no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF. Whole texts and bytes as they arrive one by one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The character at s[i]: its code point and how many bytes it takes; 0 bytes where s is not
// well-formed UTF-8 there (code is then the byte itself).
struct Utf8Char {
    char32_t code;
    size_t bytes;
};
Utf8Char utf8_at(std::string_view s, size_t i);

bool valid_utf8(std::string_view text);

// UTF-16, as Windows names files and passes arguments, and back. A byte that is not UTF-8,
// and a surrogate without its pair, become U+FFFD.
std::u16string utf16_from_utf8(std::string_view utf8);
std::string utf8_from_utf16(std::u16string_view utf16);

// The same rules for bytes fed one at a time, as a terminal sends them.
class Utf8Stream {
  public:
    enum class Step { more, character, invalid };
    // A byte in: more is needed, a character is complete (code()), or the bytes so far are
    // no character. A byte that breaks a sequence off ends it as invalid; feed it again.
    Step feed(uint8_t byte);
    char32_t code() const { return code_; }
    bool pending() const { return left_ > 0; }
    void reset() { left_ = 0; }

  private:
    char32_t code_ = 0;
    char32_t lowest_ = 0;
    int left_ = 0;
};

}  // namespace pc
