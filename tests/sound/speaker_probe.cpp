// A tiny program on the real terminal back end and the speaker the handicappers use: it sounds
// what its arguments ask, shows "done" until a key is pressed, then writes how long each sound held
// it up and what became of the sound device to a report file.
//
//   speaker_probe REPORT [tone:HZ:TICKS | tune:NOTATION | pause:SECONDS | idle:SECONDS |
//                         alone:SECONDS]...
//
// idle: waits, at most that long, for the speaker's process to end after its silence. alone:
// waits as long at most for the probe to have no child process left, running or ended and not
// yet reaped, without a word to the speaker meanwhile (as a program waiting for a key), and
// says how many it has. After each step the report says whether the device is open, and
// whether SDL2 is loaded in the probe itself (never: only the speaker's process loads it).
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "pc/machine.h"
#include "pc/program_exit.h"
#include "pc/settings.h"
#include "pc/sound/sdl_speaker.h"
#include "pc/sound/speaker_process.h"
#include "pc/terminal/terminal.h"
#include "shell/launcher.h"

namespace {

const char* state_name(pc::sound::SpeakerProcess* speaker) {
    if (!speaker) return "none";
    switch (speaker->state()) {
        case pc::sound::SdlSpeaker::State::Unopened:
            return "unopened";
        case pc::sound::SdlSpeaker::State::Open:
            return "open";
        case pc::sound::SdlSpeaker::State::Failed:
            return "failed";
    }
    return "?";
}

// Whether SDL2 is loaded in this process: among its mappings.
bool sdl_mapped() {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps))
        found = std::strstr(line, "libSDL2") != nullptr;
    std::fclose(maps);
    return found;
}

// The processes whose parent is this one, a zombie among them too.
int children() {
    int n = 0;
    const std::string me = std::to_string(getpid());
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* e = readdir(proc)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            std::FILE* stat =
                std::fopen(("/proc/" + std::string(e->d_name) + "/stat").c_str(), "r");
            if (!stat) continue;
            char line[1024] = {};
            const size_t got = std::fread(line, 1, sizeof line - 1, stat);
            std::fclose(stat);
            // pid (name) state ppid ...: the name may hold blanks and brackets.
            const char* after = std::strrchr(line, ')');
            char state = 0;
            int parent = 0;
            if (got > 0 && after && std::sscanf(after + 1, " %c %d", &state, &parent) == 2 &&
                std::to_string(parent) == me)
                ++n;
        }
        closedir(proc);
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto settings = pc::settings_from(shell::read_environment());
    if (!std::holds_alternative<pc::Settings>(settings)) return 2;
    const auto& s = std::get<pc::Settings>(settings);

    pc::Devices devices;
    devices.speaker = pc::sound::speaker_for(s, "speaker_probe");
    auto* speaker = dynamic_cast<pc::sound::SpeakerProcess*>(devices.speaker.get());
    std::string report;
    try {
        const auto console = pc::open_terminal(s, "speaker_probe", std::move(devices));
        pc::Console& terminal = *console;
        pc::Machine machine(terminal);
        machine.set_mode(3);
        machine.cls();
        machine.locate(1, 1);
        machine.print("sounding");
        for (int i = 2; i < argc; ++i) {
            std::string_view arg = argv[i];
            auto began = std::chrono::steady_clock::now();
            if (arg.starts_with("tone:")) {
                std::string rest(arg.substr(5));
                double hz = std::atof(rest.c_str());
                double ticks = std::atof(rest.substr(rest.find(':') + 1).c_str());
                machine.tone(hz, ticks);
            } else if (arg.starts_with("tune:")) {
                machine.play(arg.substr(5));
            } else if (arg.starts_with("pause:")) {
                machine.pause_seconds(std::atof(std::string(arg.substr(6)).c_str()));
            } else if (arg.starts_with("alone:")) {
                const auto until = began + std::chrono::duration<double>(
                                               std::atof(std::string(arg.substr(6)).c_str()));
                while (children() > 0 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                report += "children " + std::to_string(children()) + "\n";
            } else if (arg.starts_with("idle:")) {
                const auto until = began + std::chrono::duration<double>(
                                               std::atof(std::string(arg.substr(5)).c_str()));
                while (speaker && speaker->state() != pc::sound::SdlSpeaker::State::Unopened &&
                       std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
            report += "took " + std::to_string(took.count()) + "\n";
            report += std::string("open ") + (speaker && speaker->device_open() ? "1" : "0") + "\n";
            report += std::string("sdl ") + (sdl_mapped() ? "1" : "0") + "\n";
        }
        machine.locate(2, 1);
        machine.print("done");
        machine.wait_key();  // the screen stays up for a look at it
        report += std::string("device ") + state_name(speaker) + "\n";
        if (speaker && !speaker->failure().empty()) report += "why " + speaker->failure() + "\n";
        terminal.close(false);
    } catch (const pc::TerminalError& e) {
        std::fprintf(stderr, "speaker_probe: %s\n", e.what());
        return 2;
    } catch (const pc::ProgramExit& e) {
        return e.code;
    }
    if (FILE* f = std::fopen(argv[1], "w")) {
        std::fputs(report.c_str(), f);
        std::fclose(f);
    }
    return 0;
}
