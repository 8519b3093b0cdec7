/*
 * Turns the environment's text into checked Settings and builds the paths of files in the home
 * directory. settings_from leaves the default where a value is empty and returns at the first bad
 * one with a message instead of Settings.
 */
#include "pc/settings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "pc/quoted.h"

namespace pc {

// The characters are checked first because strtod alone would also take signs, exponents,
// hexadecimal and "inf". "1.5", ".5" and "5." pass; "." has no digit and "1.2.3" has too many
// points.
std::optional<double> plain_decimal(std::string_view text) {
    size_t digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1) return std::nullopt;
    // strtod rounds as from_chars does, which not every C++ library has for double; the
    // programs never set a locale, so its decimal point is the C locale's.
    const std::string copy(text);
    char* end = nullptr;
    // strtod sets errno only on an error, so an old ERANGE would otherwise reject a good number.
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (errno == ERANGE || end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

namespace {

// "file:", as HANDICAP_PRINTER begins. Windows, whose names of files and settings are the same
// in any case, takes it in any case too ("FILE:C:\\sheets.txt").
bool is_file_prefix(std::string_view prefix) {
#ifdef _WIN32
    constexpr bool kAnyCase = true;
#else
    constexpr bool kAnyCase = false;
#endif
    if (!kAnyCase || prefix.size() != 5) return prefix == "file:";
    std::string lower(prefix);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "file:";
}

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

}  // namespace

std::string file_in_home(std::string dir, std::string_view name) {
    if (dir.empty()) return "";
    // One trailing separator is dropped so that the join doesn't double it: "/home/u/" gives
    // "/home/u/NAME". The root alone is emptied on the next line and gives "/NAME".
    if (dir.size() > 1 && kSeparators.find(dir.back()) != std::string_view::npos) dir.pop_back();
    if (dir.size() == 1 && dir[0] == kSeparators[0]) dir.clear();
    return dir + kSeparators[0] + std::string(name);
}

std::string fallback_sheet_file(std::string_view program, std::string dir, std::string_view kind) {
    return file_in_home(std::move(dir), std::string(program) + "-" + std::string(kind) + ".txt");
}

std::variant<Settings, std::string> settings_from(const Environment& env) {
    Settings s;
    s.environment = env;
    if (const std::string& v = env.time_scale; !v.empty()) {
        std::optional<double> f = plain_decimal(v);
        // No test for a negative number is needed, as plain_decimal accepts no sign.
        if (!f || !std::isfinite(*f) || *f > 1000)
            return "HANDICAP_TIME_SCALE must be a number from 0 to 1000, not " + quoted(v, '\'');
        s.time_scale = *f;
    }
    if (const std::string& v = env.sound; !v.empty()) {
        if (v == "off")
            s.sound = false;
        else if (v != "on")
            return "HANDICAP_SOUND must be 'on' or 'off', not " + quoted(v, '\'');
    }
    if (const std::string& v = env.printer; !v.empty()) {
        if (!is_file_prefix(v.substr(0, 5)) || v.size() == 5)
            return "HANDICAP_PRINTER must be file:PATH, not " + quoted(v, '\'');
        // The prefix is rewritten in lower case, so later code has one spelling to match.
        s.printer = "file:" + v.substr(5);
    }
    // Comes after both values are read, so a time scale of 0 mutes the sound even when it was set
    // to "on".
    if (s.time_scale == 0) s.sound = false;
    return s;
}

}  // namespace pc
