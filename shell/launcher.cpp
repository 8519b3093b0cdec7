#include "shell/launcher.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "card/card_session.h"
#include "card/history_file.h"
#include "card/rate_file.h"
#include "card/run_files.h"
#include "pc/files/append_file.h"
#include "pc/files/file_identity.h"
#include "pc/printer/printer_setup.h"
#include "pc/program_exit.h"
#include "pc/quoted.h"
#include "pc/settings.h"
#include "shell/assembly.h"
#include "shell/options.h"
#include "shell/printing.h"

namespace shell {

#ifndef __EMSCRIPTEN__
// Where there are files, --card keeps its race in one; the page has its own (launcher_web.cpp).
std::variant<card::CardSession, card::CardRefusal> open_card(const std::string& name,
                                                             std::optional<std::string> race,
                                                             const card::CardRules& rules) {
    return card::open_card_file(name, std::move(race), rules);
}
#endif

namespace {

#ifndef __EMSCRIPTEN__
// Where rows the card could not take are kept: a file of the user's own in the home directory.
// The page keeps its card, and the rows it holds, in its storage.
std::string held_rows_file(const std::string& home, const std::string& program) {
    return pc::file_in_home(home, program + "-held-card-rows.csv");
}
#endif

// Rows that could not reach the card during the run get one more try; those still held are in
// the held rows' file, where it could take them, and go on the card when it is next opened;
// where even that fails they are written out here, so that none is lost.
void keep_held_rows(card::CardSession& card, const std::string& card_name,
                    const std::string& program) {
    if (card.held() == 0) return;
    const std::string why = card.write_held();
    if (card.held() == 0) return;
    const std::string count = std::to_string(card.held()) + (card.held() == 1 ? " row" : " rows");
    const std::string file_why = card.file_held_rows();
    const card::HeldRowsFile* file = card.held_rows_file();
    if (!standard_error_takes_text()) return;
    if (card.held_in_memory() == 0 && file) {
        std::fprintf(stderr,
                     "%s: %s could not go into %s (%s); they are held in %s, and go on the card "
                     "when it is next opened with --card\n",
                     program.c_str(), count.c_str(), pc::escaped(card_name, 4096).c_str(),
                     why.c_str(), pc::escaped(file->path(), 4096).c_str());
        return;
    }
    std::fprintf(stderr, "%s: %s could not go into %s (%s), nor into a file of their own (%s):\n%s",
                 program.c_str(), count.c_str(), pc::escaped(card_name, 4096).c_str(), why.c_str(),
                 file_why.c_str(), card.held_in_memory_card().c_str());
}

// Every file the run reads or writes, by the name it was given, so that none is written over
// another (or over itself as it is read) by another name.
std::vector<card::RunFile> files_of_run(const CommandLine& line,
                                        [[maybe_unused]] const pc::Environment& env,
                                        [[maybe_unused]] const std::string& program) {
    std::vector<card::RunFile> files;
    auto read = [&](const char* role, const std::string& path) {
        files.push_back({role, path, false, 0, path == "-" ? stdin : nullptr});
    };
    if (line.rate_file) read("--rate", *line.rate_file);
    for (const std::string& f : line.report_files) read("--report", f);
    if (line.fit_weights) files.push_back({"--fit-weights", *line.fit_weights, true});
    if (line.weights_file) read("--weights", *line.weights_file);
    if (line.exacta_pays) read("--exacta-pays", *line.exacta_pays);
    if (line.rate_file || !line.report_files.empty())
        files.push_back({"standard output", "", true, 0, stdout});
#ifndef __EMSCRIPTEN__
    // The page keeps its card in its storage, and its sheets go to the print dialog.
    if (line.card_file) {
        files.push_back({"--card", *line.card_file, true});
        constexpr std::string_view kFile = "file:";
        if (std::string_view(env.printer).substr(0, kFile.size()) == kFile)
            files.push_back({"HANDICAP_PRINTER=file:", env.printer.substr(kFile.size()), true, 1});
        if (const std::string sheets = pc::fallback_sheet_file(program, env.home); !sheets.empty())
            files.push_back({"the order sheets' file", sheets, true, 1});
        if (const std::string held = held_rows_file(env.home, program); !held.empty())
            files.push_back({"the held rows' file", held, true, 2});
    }
#endif
    return files;
}

}  // namespace

int run_deliverable(int argc, char** argv, const Deliverable& deliverable,
                    std::span<const card::CardRules* const> programs) {
    prepare_process();
    const Edition& ed = deliverable.edition;
    const std::string name(ed.program_name);
    std::vector<std::string> arguments = process_arguments(argc, argv);
    std::vector<char*> words;
    for (std::string& a : arguments) words.push_back(a.data());
    words.push_back(nullptr);
    const CommandLine line = parse_command_line(static_cast<int>(arguments.size()), words.data());
    if (auto code = answer_command_line(line, ed, stdout, stderr)) return *code;
    const pc::Environment environment = read_environment();
    if (deliverable.card_rules) {
        const std::vector<card::RunFile> files = files_of_run(line, environment, name);
        if (auto twice = card::one_file_twice(files, name, "nothing was read or written")) {
            std::fprintf(stderr, "%s\n", twice->c_str());
            return 2;
        }
    }
    // Weights that cannot be used end the run before anything is rated or drawn.
    std::optional<odds::Weights> weights;
    if (line.weights_file && deliverable.card_rules) {
        auto read = card::read_weights_file(*line.weights_file, *deliverable.card_rules, stderr);
        if (const int* code = std::get_if<int>(&read)) return *code;
        weights = std::get<odds::Weights>(std::move(read));
    }
    // So do the tote's exacta probables.
    std::optional<card::ExactaPays> pays;
    if (line.exacta_pays && deliverable.card_rules) {
        auto read = card::read_exacta_pays_file(*line.exacta_pays, name, stderr);
        if (const int* code = std::get_if<int>(&read)) return *code;
        pays = std::get<card::ExactaPays>(std::move(read));
    }
    std::optional<card::Staking> staking;
    if (line.bankroll)
        staking = card::Staking{*line.bankroll, line.kelly.value_or(0.25), line.unit.value_or(1)};
    std::vector<const card::CardRules*> others;
    for (const card::CardRules* rules : programs)
        if (rules != deliverable.card_rules) others.push_back(rules);
    if (line.rate_file && deliverable.card_rules) {
        card::RateSettings rating{line.format.value_or(card::Format::text), line.scale, others,
                                  weights};
        rating.exotics = line.exotics.value_or(0);
        rating.staking = staking;
        rating.pays = std::move(pays);
        return card::rate_file(*line.rate_file, rating, *deliverable.card_rules, stdin, stdout,
                               stderr);
    }
#ifdef __EMSCRIPTEN__
    // The page has no files to report on (it offers --rate of a dropped card alone), and the
    // report's fits would make every visit's download larger for nothing.
    if (!line.report_files.empty()) {
        std::fprintf(stderr, "%s: --report runs where the card files are, not in the page\n",
                     name.c_str());
        return 2;
    }
#else
    if (!line.report_files.empty() && deliverable.card_rules)
        return card::report_files(
            line.report_files,
            {line.format.value_or(card::Format::text), line.scale, line.fit_weights, others},
            *deliverable.card_rules, stdin, stdout, stderr);
#endif
    // A card the run cannot keep is refused before the terminal is touched.
    std::optional<card::CardSession> card;
    if (line.card_file && deliverable.card_rules) {
        auto opened = open_card(*line.card_file, line.race, *deliverable.card_rules);
        if (auto* refused = std::get_if<card::CardRefusal>(&opened)) {
            for (const std::string& l : refused->lines) std::fprintf(stderr, "%s\n", l.c_str());
            return refused->exit_code;
        }
        card.emplace(std::move(std::get<card::CardSession>(opened)));
        if (line.scale) card->use_scale(*line.scale);
        if (weights) card->use_weights(std::move(*weights));
        card->use_night(line.exotics.value_or(0), staking, line.exacta_pays, std::move(pays));
#ifndef __EMSCRIPTEN__
        // Rows the card cannot take are held in a file of the user's own at once; those held
        // for it before are offered to it now.
        if (const std::string held = held_rows_file(environment.home, name); !held.empty())
            card->hold_rows_in(card::HeldRowsFile(held, home_relative(held, environment.home),
                                                  pc::resolved_path(*line.card_file)));
#endif
    }
    StartChoice start = line.start;
    if (card) start.card = &*card;
    start.board = line.board;
    auto settings = pc::settings_from(environment);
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
            if (!end.message.empty() && standard_error_takes_text())
                std::fprintf(stderr, "%s\n", end.message.c_str());
            if (card) keep_held_rows(*card, *line.card_file, name);
            if (end.signal) {
                std::signal(end.signal, SIG_DFL);
                std::raise(end.signal);
            }
            return end.code;
        } catch (const std::exception& e) {
            terminal.close(false);
            if (standard_error_takes_text())
                std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
            if (card) keep_held_rows(*card, *line.card_file, name);
            return 70;
        }
    } catch (const pc::TerminalError& e) {
        // No terminal to keep the race on: a card file made for it goes again.
        if (card) card->discard_if_unused();
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
        return 2;
    }
    return 0;
}

}  // namespace shell
