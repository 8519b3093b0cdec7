// The launcher on POSIX systems: a real terminal, SDL2's sound, the lp spooler.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <csignal>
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

void prepare_process() {
    // A write past the file size limit (ulimit -f) fails with EFBIG, which every write here
    // answers, instead of ending the program with a torn file.
    std::signal(SIGXFSZ, SIG_IGN);
    // What the program inherited beyond its three standard streams is not its own: the
    // spooler must not inherit it either.
    auto mark = [](int fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    };
#if defined(CLOSE_RANGE_CLOEXEC)
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
    // Those open, where the system lists them; else every number up to the limit.
    if (DIR* open = opendir("/dev/fd")) {
        std::vector<int> fds;
        while (const dirent* entry = readdir(open))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
                fds.push_back(std::atoi(entry->d_name));
        closedir(open);
        for (int fd : fds)
            if (fd > 2) mark(fd);
        return;
    }
    const long open_max = sysconf(_SC_OPEN_MAX);
    const int last = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;
    for (int fd = 3; fd < last; ++fd) mark(fd);
}

std::vector<std::string> process_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

pc::Environment read_environment() {
    pc::Environment env;
    env.time_scale = variable("HANDICAP_TIME_SCALE");
    env.sound = variable("HANDICAP_SOUND");
    env.printer = variable("HANDICAP_PRINTER");
    env.print_queue = variable("LPDEST");
    if (env.print_queue.empty()) env.print_queue = variable("PRINTER");
    env.term = variable("TERM");
    env.colorterm = variable("COLORTERM");
    env.no_color = variable("NO_COLOR");
    env.escdelay = variable("ESCDELAY");
    env.lc_all = variable("LC_ALL");
    env.lc_ctype = variable("LC_CTYPE");
    env.lang = variable("LANG");
    env.home = home_directory();
    env.audio_driver = variable("SDL_AUDIODRIVER");
    env.runtime_dir = variable("XDG_RUNTIME_DIR");
    env.pulse_server = variable("PULSE_SERVER");
    env.pulse_runtime = variable("PULSE_RUNTIME_PATH");
    env.pipewire_runtime = variable("PIPEWIRE_RUNTIME_DIR");
    env.pipewire_remote = variable("PIPEWIRE_REMOTE");
    return env;
}

pc::Devices make_devices(const pc::Settings& settings, std::string_view program) {
    pc::Devices devices;
    devices.printer = pc::make_printer(settings, program);
    devices.speaker = pc::sound::speaker_for(settings, std::string(program));
    return devices;
}

bool standard_error_takes_text() {
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    return poll(&p, 1, 250) == 1 && (p.revents & POLLOUT);
}

std::unique_ptr<pc::Console> open_console(const pc::Settings& settings, std::string_view program,
                                          pc::Devices devices) {
    return pc::open_terminal(settings, std::string(program), std::move(devices));
}

}  // namespace shell
