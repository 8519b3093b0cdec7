#pragma once
// What a run is given by the world around it, read once where the program starts and handed
// down: the settings' own variables, the terminal's, and the user's home directory. Nothing
// below the launcher reads the environment itself.
#include <string>

namespace pc {

// Each value as the environment holds it; empty where it is unset or empty.
struct Environment {
    std::string time_scale;   // HANDICAP_TIME_SCALE
    std::string sound;        // HANDICAP_SOUND
    std::string printer;      // HANDICAP_PRINTER
    std::string print_queue;  // LPDEST, or else PRINTER: the spooler's queue the user names
    std::string term, colorterm, no_color, escdelay;
    std::string lc_all, lc_ctype, lang;  // the user's character set
    // HOME, or where it is unset the home directory of the user's account; empty for none.
    std::string home;
    // Where the speaker's sound may go: the driver SDL2 is told to use (SDL_AUDIODRIVER), and
    // where the sound servers listen (XDG_RUNTIME_DIR, PULSE_SERVER, PULSE_RUNTIME_PATH,
    // PIPEWIRE_RUNTIME_DIR, PIPEWIRE_REMOTE).
    std::string audio_driver, runtime_dir, pulse_server, pulse_runtime, pipewire_runtime,
        pipewire_remote;
};

}  // namespace pc
