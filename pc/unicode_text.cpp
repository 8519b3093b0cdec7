/*
 * Sorts code points into name classes and, on top of that, checks names, measures terminal columns
 * and converts text to code page 437. The three text functions walk their input with utf8_at,
 * stepping by the bytes it reports, and pass decoded characters to name_char. Both table lookups
 * are binary searches, so the included tables must stay sorted by code point.
 */
#include "pc/unicode_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace pc {
namespace {

struct NearestCode {
    char32_t code;
    uint8_t cp437;
};

#include "pc/unicode_tables.inc"

std::optional<uint8_t> likeness(char32_t code) {
    const auto it = std::lower_bound(std::begin(kNearestCodes), std::end(kNearestCodes), code,
                                     [](const NearestCode& n, char32_t c) { return n.code < c; });
    // lower_bound gives the first entry not below the code, so a code without an entry lands on
    // its neighbour or the end.
    if (it == std::end(kNearestCodes) || it->code != code) return std::nullopt;
    return it->cp437;
}

}  // namespace

NameChar name_char(char32_t code) {
    if (code < 0x80) return code < 0x20 || code == 0x7F ? NameChar::refused : NameChar::narrow;
    if (code > 0x10FFFF) return NameChar::refused;
    // The run the code point is in: the last whose first code point is not above it.
    const auto after = std::upper_bound(std::begin(kNameRuns), std::end(kNameRuns), code,
                                        [](char32_t c, uint32_t run) { return c < run >> 2; });
    // A run holds its first code point above two bits of class: 0xC02 would start marks at U+0300.
    // The cast ties those bits to the order of NameChar, and after[-1] needs a first run starting
    // no later than U+0080.
    return static_cast<NameChar>(after[-1] & 3);
}

bool is_name_text(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const Utf8Char c = utf8_at(s, i);
        if (c.bytes == 0 || name_char(c.code) == NameChar::refused) return false;
        i += c.bytes;
    }
    return true;
}

size_t text_columns(std::string_view s) {
    size_t columns = 0;
    for (size_t i = 0; i < s.size();) {
        if (static_cast<uint8_t>(s[i]) < 0x80) {
            ++columns;
            ++i;
            continue;
        }
        const Utf8Char c = utf8_at(s, i);
        if (c.bytes == 0) {
            ++columns;
            ++i;
            continue;
        }
        switch (name_char(c.code)) {
            case NameChar::mark:
                break;
            case NameChar::wide:
                columns += 2;
                break;
            default:
                ++columns;
        }
        i += c.bytes;
    }
    return columns;
}

std::string utf8_to_nearest_cp437(std::string_view s, char missing) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Utf8Char c = utf8_at(s, i);
        if (c.bytes == 0) {  // a byte that starts no character stands for one
            out += missing;
            ++i;
            continue;
        }
        i += c.bytes;
        if (c.code < 0x80) {
            out += c.code < 0x20 || c.code == 0x7F ? missing : static_cast<char>(c.code);
            continue;
        }
        const NameChar kind = name_char(c.code);
        // A mark with nothing before it has no character to join, so it is looked up like any
        // other.
        if (kind == NameChar::mark && !out.empty()) continue;
        std::optional<uint8_t> code = unicode_to_cp437(c.code);
        // The exact code is tried first, so a refused character that code page 437 has still comes
        // out as itself; only the likeness is denied to it.
        if (!code || is_control_code(*code))
            code = kind == NameChar::refused ? std::nullopt : likeness(c.code);
        out += code ? static_cast<char>(*code) : missing;
    }
    return out;
}

}  // namespace pc
