#include "shell/launcher.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "card/card_session.h"
#include "card/rate_file.h"
#include "pc/program_exit.h"
#include "pc/settings.h"
#include "shell/assembly.h"
#include "shell/options.h"

namespace shell {

int run_deliverable(int argc, char** argv, const Deliverable& deliverable) {
    const Edition& ed = deliverable.edition;
    const std::string name(ed.program_name);
    std::vector<std::string> arguments = process_arguments(argc, argv);
    std::vector<char*> words;
    for (std::string& a : arguments) words.push_back(a.data());
    words.push_back(nullptr);
    const CommandLine line = parse_command_line(static_cast<int>(arguments.size()), words.data());
    if (auto code = answer_command_line(line, ed, stdout, stderr)) return *code;
    if (line.rate_file && deliverable.card_rules)
        return card::rate_file(*line.rate_file, line.format.value_or(card::Format::text),
                               *deliverable.card_rules, stdin, stdout, stderr);
    // A card the run cannot keep is refused before the terminal is touched.
    std::optional<card::CardSession> card;
    if (line.card_file && deliverable.card_rules) {
        auto opened = card::open_card_file(*line.card_file, line.race, *deliverable.card_rules);
        if (auto* refused = std::get_if<card::CardRefusal>(&opened)) {
            for (const std::string& l : refused->lines) std::fprintf(stderr, "%s\n", l.c_str());
            return refused->exit_code;
        }
        card.emplace(std::move(std::get<card::CardSession>(opened)));
    }
    StartChoice start = line.start;
    if (card) start.card = &*card;
    auto settings = pc::settings_from(read_environment());
    if (auto* err = std::get_if<std::string>(&settings)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), err->c_str());
        return 2;
    }
    try {
        const auto& chosen = std::get<pc::Settings>(settings);
        start.home = chosen.environment.home;
        const std::unique_ptr<pc::Console> console =
            open_console(chosen, name, make_devices(chosen, name));
        pc::Console& terminal = *console;
        Assembly assembly(terminal, deliverable, start);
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
