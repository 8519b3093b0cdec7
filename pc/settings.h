#pragma once
// The few settings a power user or a test can give through the environment.
#include <string>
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
std::variant<Settings, std::string> settings_from(const Environment& environment);

}  // namespace pc
