#include "shell/launcher.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "pc/printer/printer_setup.h"
#include "pc/program_exit.h"
#include "pc/settings.h"
#include "pc/sound/sdl_speaker.h"
#include "pc/terminal/terminal.h"
#include "shell/assembly.h"

#ifndef HANDICAP_VERSION
#define HANDICAP_VERSION "0"
#endif

namespace shell {
namespace {

void print_help(const Edition& ed) {
    std::printf(
        "Usage: %.*s\n"
        "%.*s\n"
        "A full-screen 80 x 25 program: run it in a terminal of at least that size.\n"
        "\n"
        "Options:\n"
        "  --help                 show this text and exit\n"
        "  --version              show the version and exit\n"
        "\n"
        "Settings (environment):\n"
        "  HANDICAP_TIME_SCALE=F  factor on every pause, tone and animation (default 1;\n"
        "                         0 waits for nothing and stays silent)\n"
        "  HANDICAP_SOUND=off     mute the speaker; its timing is kept\n"
        "  HANDICAP_PRINTER=file:PATH\n"
        "                         append the printed order sheet to PATH instead of\n"
        "                         sending it to the print spooler (lp); without a\n"
        "                         spooler, or when it refuses the sheet, the sheet is\n"
        "                         appended to %s\n",
        static_cast<int>(ed.program_name.size()), ed.program_name.data(),
        static_cast<int>(ed.description.size()), ed.description.data(),
        pc::fallback_sheet_file(ed.program_name).c_str());
}

}  // namespace

int run_deliverable(int argc, char** argv, const Deliverable& deliverable) {
    const Edition& ed = deliverable.edition;
    const std::string name(ed.program_name);
    if (argc > 1) {
        std::string_view arg = argv[1];
        if (argc == 2 && arg == "--help") {
            print_help(ed);
            return 0;
        }
        if (argc == 2 && arg == "--version") {
            std::printf("%s %s\n", name.c_str(), HANDICAP_VERSION);
            return 0;
        }
        std::fprintf(stderr, "%s: unknown argument '%s' (try --help)\n", name.c_str(), argv[1]);
        return 2;
    }
    auto settings = pc::settings_from_environment();
    if (auto* err = std::get_if<std::string>(&settings)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), err->c_str());
        return 2;
    }
    try {
        const auto& chosen = std::get<pc::Settings>(settings);
        pc::Devices devices;
        devices.printer = pc::make_printer(chosen, name);
        devices.speaker = pc::sound::speaker_for(chosen, name);
        pc::Terminal terminal(chosen, name, std::move(devices));
        Assembly assembly(terminal, deliverable);
        try {
            assembly.program.run();
        } catch (const pc::ProgramExit& end) {
            terminal.close(end.keep_screen);
            if (!end.message.empty()) std::fprintf(stderr, "%s\n", end.message.c_str());
            if (end.signal) {
                std::signal(end.signal, SIG_DFL);
                std::raise(end.signal);
            }
            return end.code;
        } catch (const std::exception& e) {
            terminal.close(false);
            std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
            return 70;
        }
    } catch (const pc::TerminalError& e) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
        return 2;
    }
    return 0;
}

}  // namespace shell
