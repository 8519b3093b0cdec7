#include "pc/quoted.h"

#include "pc/utf8.h"

namespace pc {

std::string escaped(std::string_view s, size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    size_t shown = 0;
    for (size_t i = 0; i < s.size(); ++shown) {
        if (shown == limit) return out.append("\u2026");
        const Utf8Char c = utf8_at(s, i);
        if (c.bytes && !is_control(c.code)) {
            out.append(s.substr(i, c.bytes));
            i += c.bytes;
            continue;
        }
        out += c.bytes > 1 ? "\\u00" : "\\x";
        out += kHex[c.code >> 4 & 0xF];
        out += kHex[c.code & 0xF];
        i += c.bytes ? c.bytes : 1;
    }
    return out;
}

std::string quoted(std::string_view text, char quote, size_t limit) {
    return quote + escaped(text, limit) + quote;
}

}  // namespace pc
