/*
 * Makes outside text fit for one message line. escaped decodes a character at a time, copies those
 * that is_unprintable passes and writes the others as hexadecimal escapes; quoted puts the result
 * between quote marks, which don't count towards the limit.
 */
#include "pc/quoted.h"

#include "pc/utf8.h"

namespace pc {

std::string escaped(std::string_view s, size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    size_t shown = 0;
    for (size_t i = 0; i < s.size(); ++shown) {
        // Tested only while text remains, so a text of exactly `limit` characters gets no
        // ellipsis. An escape counts as one character, however long it is written.
        if (shown == limit) return out.append("\u2026");
        const Utf8Char c = utf8_at(s, i);
        if (c.bytes && !is_unprintable(c.code)) {
            out.append(s.substr(i, c.bytes));
            i += c.bytes;
            continue;
        }
        // A byte that is not UTF-8 as \xNN, like an ASCII control; any other character as
        // \uNNNN, or \UNNNNNNNN beyond the first plane.
        const char32_t code = c.bytes ? c.code : static_cast<uint8_t>(s[i]);
        const int digits = c.bytes <= 1 ? 2 : code > 0xFFFF ? 8 : 4;
        out += c.bytes <= 1 ? "\\x" : code > 0xFFFF ? "\\U" : "\\u";
        for (int d = digits - 1; d >= 0; --d) out += kHex[code >> (4 * d) & 0xF];
        i += c.bytes ? c.bytes : 1;
    }
    return out;
}

bool is_unprintable(char32_t c) {
    if (is_control(c) || c == 0x2028 || c == 0x2029) return true;
    // Unicode's format characters (general category Cf), as ranges.
    constexpr std::pair<char32_t, char32_t> kFormat[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
        {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
        {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto& [from, to] : kFormat)
        if (c >= from && c <= to) return true;
    return false;
}

std::string quoted(std::string_view text, char quote, size_t limit) {
    return quote + escaped(text, limit) + quote;
}

}  // namespace pc
