#include "pc/settings.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace pc {

std::variant<Settings, std::string> settings_from_environment() {
    Settings s;
    if (const char* v = std::getenv("HANDICAP_TIME_SCALE"); v && *v) {
        char* end = nullptr;
        double f = std::strtod(v, &end);
        if (*end != '\0' || !std::isfinite(f) || f < 0 || f > 1000)
            return std::string("HANDICAP_TIME_SCALE must be a number from 0 to 1000, not '") + v +
                   "'";
        s.time_scale = f;
    }
    if (const char* v = std::getenv("HANDICAP_SOUND"); v && *v) {
        std::string_view sv(v);
        if (sv == "off")
            s.sound = false;
        else if (sv != "on")
            return std::string("HANDICAP_SOUND must be 'on' or 'off', not '") + v + "'";
    }
    if (const char* v = std::getenv("HANDICAP_PRINTER"); v && *v) {
        std::string_view sv(v);
        if (sv.substr(0, 5) != "file:" || sv.size() == 5)
            return std::string("HANDICAP_PRINTER must be file:PATH, not '") + v + "'";
        s.printer = v;
    }
    if (s.time_scale == 0) s.sound = false;
    return s;
}

}  // namespace pc
