/*
 * Decodes UTF-8 strictly, from a whole text through utf8_at or byte by byte through Utf8Stream,
 * and converts to and from UTF-16. Both decoders take the sequence length from lead_of and pass
 * the finished code point to is_character, so they accept the same sequences. A zero length from
 * utf8_at marks a malformed byte; a loop over text must then step one byte itself or stop, or it
 * would never advance.
 */
#include "pc/utf8.h"

#include "pc/cp437.h"

namespace pc {
namespace {

// How many continuation bytes a lead byte announces, and the least code point it may carry;
// -1 for a byte that leads nothing.
struct Lead {
    int more;
    char32_t lowest;
};
constexpr Lead lead_of(uint8_t c) {
    if (c < 0x80) return {0, 0};
    if ((c & 0xE0) == 0xC0) return {1, 0x80};
    if ((c & 0xF0) == 0xE0) return {2, 0x800};
    if ((c & 0xF8) == 0xF0) return {3, 0x10000};
    return {-1, 0};
}

constexpr bool is_character(char32_t code, char32_t lowest) {
    return code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

}  // namespace

// The index must lie inside the text, since s[i] is read before any length check.
Utf8Char utf8_at(std::string_view s, size_t i) {
    const auto c = static_cast<uint8_t>(s[i]);
    const Lead lead = lead_of(c);
    if (lead.more == 0) return {c, 1};
    // The lead byte counts among those left, hence <=: a three-byte lead with two bytes left is
    // cut short.
    if (lead.more < 0 || s.size() - i <= static_cast<size_t>(lead.more)) return {c, 0};
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three more
    // bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
    char32_t code = c & (0x3F >> lead.more);
    for (int k = 1; k <= lead.more; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {c, 0};
        code = code << 6 | (b & 0x3F);
    }
    // Overlong forms show only now: C0 80 decodes to 0, below the 0x80 its length requires.
    if (!is_character(code, lead.lowest)) return {c, 0};
    return {code, static_cast<size_t>(lead.more) + 1};
}

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        // ASCII, nearly all of a card's bytes, needs no decoding.
        if (static_cast<uint8_t>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t bytes = utf8_at(s, i).bytes;
        if (bytes == 0) return false;
        i += bytes;
    }
    return true;
}

std::u16string utf16_from_utf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Utf8Char c = utf8_at(s, i);
        const char32_t code = c.bytes ? c.code : 0xFFFD;
        // Only one byte is skipped after a failure, so E2 82 followed by A gives two U+FFFD and
        // then the A.
        i += c.bytes ? c.bytes : 1;
        if (code < 0x10000) {
            out += static_cast<char16_t>(code);
        } else {
            // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string utf8_from_utf16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t code = s[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            // The increment consumes the low surrogate, which would otherwise come round again as
            // an unpaired one.
            code = 0x10000 + ((code - 0xD800) << 10) + (s[++i] - 0xDC00);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        append_utf8(out, code);
    }
    return out;
}

Utf8Stream::Step Utf8Stream::feed(uint8_t b) {
    if (left_ == 0) {
        const Lead lead = lead_of(b);
        if (lead.more == 0) {
            code_ = b;
            return Step::character;
        }
        if (lead.more < 0) return Step::invalid;
        left_ = lead.more;
        lowest_ = lead.lowest;
        code_ = b & (0x3F >> lead.more);
        return Step::more;
    }
    if ((b & 0xC0) != 0x80) {
        // Clearing the count lets the same byte, fed again, be read as a lead.
        left_ = 0;
        return Step::invalid;
    }
    code_ = code_ << 6 | (b & 0x3F);
    if (--left_ > 0) return Step::more;
    return is_character(code_, lowest_) ? Step::character : Step::invalid;
}

}  // namespace pc
