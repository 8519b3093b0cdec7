#pragma once
// Text for the Windows console from the bytes a program writes to standard output or error:
// UTF-8 in, UTF-16 out in whole characters, as WriteConsoleW takes it. Bytes arrive in pieces
// of any size; a character split between two of them waits for its end. Pure data, no Windows
// headers: the back end writes the text (console_streams.h).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// How many of the bytes at the start of `bytes` end on a character's last byte: what is left
// is the start of a character still to come (at most three bytes). Bytes that can never be
// UTF-8 count as whole, as U+FFFD is what they show as.
size_t whole_utf8_prefix(std::string_view bytes);

class ConsoleText {
  public:
    // Bytes as they came.
    void add(std::string_view bytes) { pending_.append(bytes); }
    size_t pending() const { return pending_.size(); }
    // Whether what waits ends a line: the moment to write it.
    bool at_line_end() const { return !pending_.empty() && pending_.back() == '\n'; }
    // What waits as UTF-16, in pieces of at most `most` units that never part a surrogate
    // pair, each a write to the console; an unfinished character stays for the next bytes,
    // or, at the end (`last`), shows as U+FFFD.
    std::vector<std::u16string> take(size_t most, bool last = false);

  private:
    std::string pending_;
};

}  // namespace pc
