#include "pc/sound/sound_outlet.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace pc::sound {
namespace {

bool is_socket(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// PULSE_SERVER names one or more servers: "unix:PATH" or a path is a socket to look for,
// anything else (tcp:, a host) a server elsewhere that may well be there.
bool pulse_server_named(std::string_view servers) {
    size_t start = 0;
    while (start < servers.size()) {
        size_t end = servers.find(' ', start);
        if (end == std::string_view::npos) end = servers.size();
        std::string_view server = servers.substr(start, end - start);
        start = end + 1;
        if (server.empty()) continue;
        if (server.starts_with("{")) server.remove_prefix(server.find('}') + 1);
        if (server.starts_with("unix:")) server.remove_prefix(5);
        if (!server.starts_with("/")) return true;
        if (is_socket(std::string(server))) return true;
    }
    return false;
}

// ALSA's playback devices: /dev/snd/pcmC0D0p and the like.
bool alsa_playback_device() {
    DIR* dir = opendir("/dev/snd");
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with("pcmC") && name.ends_with("p")) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

bool sound_outlet_present(const Environment& env) {
#ifdef __linux__
    if (!env.audio_driver.empty()) return true;  // the user's choice, the disk driver included
    if (!env.pulse_server.empty()) {
        if (pulse_server_named(env.pulse_server)) return true;
    } else {
        // The user's server, or a system-wide one.
        const std::string user =
            env.pulse_runtime.empty() ? env.runtime_dir + "/pulse" : env.pulse_runtime;
        for (const std::string& dir :
             {user, std::string("/run/pulse"), std::string("/var/run/pulse")})
            if (is_socket(dir + "/native")) return true;
    }
    const std::string pipewire_dir =
        env.pipewire_runtime.empty() ? env.runtime_dir : env.pipewire_runtime;
    const std::string remote = env.pipewire_remote.empty() ? "pipewire-0" : env.pipewire_remote;
    if (!pipewire_dir.empty() &&
        is_socket(remote.starts_with("/") ? remote : pipewire_dir + "/" + remote))
        return true;
    return alsa_playback_device();
#else
    static_cast<void>(env);
    return true;
#endif
}

}  // namespace pc::sound
