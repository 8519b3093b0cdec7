#pragma once
// The few settings a power user or a test can give through the environment.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pc/environment.h"

namespace pc {

struct Settings {
    double time_scale = 1.0;  // HANDICAP_TIME_SCALE: factor on every pause, tone and animation
    bool sound = true;        // HANDICAP_SOUND=off mutes the speaker and keeps its timing
    std::string printer;      // HANDICAP_PRINTER: empty for the spooler, or file:PATH
    Environment environment;  // where they came from, for the back ends' own needs
};

// The settings the environment gives, or a one-line reason why a value is not usable.
// A plain decimal number: digits with at most one decimal point, nothing around them. No
// sign, exponent, hexadecimal, blanks or words, so that what the user wrote is what counts.
std::optional<double> plain_decimal(std::string_view text);

std::variant<Settings, std::string> settings_from(const Environment& environment);

// The file `name` in the home directory `home`, in the system's own form of a path; empty when
// there is no home.
std::string file_in_home(std::string home, std::string_view name);

// The file there that a printout of a kind goes to where it cannot be printed,
// PROGRAM-KIND.txt (harncap-order-sheets.txt, harncap-race-cards.txt).
std::string fallback_sheet_file(std::string_view program, std::string home,
                                std::string_view kind = "order-sheets");

}  // namespace pc
