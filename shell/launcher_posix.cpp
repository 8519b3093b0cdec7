// The launcher on POSIX systems: a real terminal, SDL2's sound, the lp spooler.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "pc/printer/printer_setup.h"
#include "pc/sound/sdl_speaker.h"
#include "pc/terminal/terminal.h"
#include "shell/launcher.h"

namespace shell {
namespace {

std::string variable(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// HOME, or where it is not set the user database's word for it; never the current directory,
// which would scatter sheets wherever the program was started.
std::string home_directory() {
    if (std::string home = variable("HOME"); !home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 4096);
    passwd entry{}, *found = nullptr;
    while (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == ERANGE &&
           buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (found && found->pw_dir && *found->pw_dir) return found->pw_dir;
    return "";
}

}  // namespace

std::vector<std::string> process_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

pc::Environment read_environment() {
    pc::Environment env;
    env.time_scale = variable("HANDICAP_TIME_SCALE");
    env.sound = variable("HANDICAP_SOUND");
    env.printer = variable("HANDICAP_PRINTER");
    env.term = variable("TERM");
    env.colorterm = variable("COLORTERM");
    env.no_color = variable("NO_COLOR");
    env.escdelay = variable("ESCDELAY");
    env.lc_all = variable("LC_ALL");
    env.lc_ctype = variable("LC_CTYPE");
    env.lang = variable("LANG");
    env.home = home_directory();
    return env;
}

pc::Devices make_devices(const pc::Settings& settings, std::string_view program) {
    pc::Devices devices;
    devices.printer = pc::make_printer(settings, program);
    devices.speaker = pc::sound::speaker_for(settings, std::string(program));
    return devices;
}

std::unique_ptr<pc::Console> open_console(const pc::Settings& settings, std::string_view program,
                                          pc::Devices devices) {
    return std::make_unique<pc::Terminal>(settings, std::string(program), std::move(devices));
}

}  // namespace shell
