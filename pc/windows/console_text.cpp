#include "pc/windows/console_text.h"

#include <algorithm>

#include "pc/utf8.h"

namespace pc {

size_t whole_utf8_prefix(std::string_view bytes) {
    // The last lead byte, within a character's length of the end, and whether its character
    // is all there. One that can never be whole waits all the same: the next bytes tell.
    const size_t n = bytes.size();
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
        const size_t length = (c & 0xE0) == 0xC0   ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 1;
        return length > back ? n - back : n;
    }
    return n;
}

std::vector<std::u16string> ConsoleText::take(size_t most, bool last) {
    const size_t whole = last ? pending_.size() : whole_utf8_prefix(pending_);
    const std::u16string text = utf16_from_utf8(std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    std::vector<std::u16string> pieces;
    for (size_t from = 0; from < text.size();) {
        size_t size = std::min(most, text.size() - from);
        // A high surrogate at the end goes with its low one into the next piece.
        if (size > 1 && from + size < text.size() && text[from + size - 1] >= 0xD800 &&
            text[from + size - 1] < 0xDC00)
            --size;
        pieces.push_back(text.substr(from, size));
        from += size;
    }
    return pieces;
}

}  // namespace pc
