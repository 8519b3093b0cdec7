#pragma once
// Text from outside (an argument, a setting, a value or a file name) inside one of the
// programs' messages: written so that it stays on the message's one line and cannot drive
// the terminal it lands on.
#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// Values longer than this are cut to their start and "…", so one bad field never makes a
// line of megabytes.
inline constexpr size_t kQuotedLimit = 60;

// Every character that shows nothing or changes how the rest shows (is_unprintable: controls,
// format characters such as the bidirectional overrides and the byte order mark, line and
// paragraph separators) as an escape (\x1b, \u009b, \u202e), and each byte that is not UTF-8
// as \xNN; at most `limit` characters of the text, then "…".
std::string escaped(std::string_view text, size_t limit = kQuotedLimit);
// The same between quotes: "value", or 'value' with quote '\''.
std::string quoted(std::string_view text, char quote = '"', size_t limit = kQuotedLimit);

// Whether the character is a C0 or C1 control or DEL.
constexpr bool is_control(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// Whether the character shows nothing or changes how the rest shows: a control, a format
// character (Unicode's Cf: zero widths, bidirectional marks, the byte order mark inside a
// text), or a line or paragraph separator.
bool is_unprintable(char32_t code);

}  // namespace pc
