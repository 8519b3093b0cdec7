#pragma once
// The command line: a table of options, read into a plain struct as getopt_long reads them
// (but with the same messages on every system), and the help, version and usage-error texts
// made from the same table.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "card/card_output.h"
#include "shell/edition.h"
#include "shell/start_choice.h"

namespace shell {

struct CommandLine {
    enum class Action { run, help, version, usage_error };
    Action action = Action::run;
    StartChoice start;
    std::string error;  // usage_error: one line that names the argument at fault
    // Race cards: --rate rates a file and draws nothing; --format says how it is written.
    std::optional<std::string> rate_file;
    std::optional<card::Format> format;
    // --scale: the logit's scale of the probabilities, instead of the program's own.
    std::optional<double> scale;
    // --report: the card files with results it reports on, in order; --fit-weights: where
    // the weights fitted to them go.
    std::vector<std::string> report_files;
    std::optional<std::string> fit_weights;
    // --weights: a file of the user's weights on the factors, for --rate and --card.
    std::optional<std::string> weights_file;
    // --card keeps the race typed in, under --race, in a card file.
    std::optional<std::string> card_file;
    std::optional<std::string> race;
    bool board = false;  // --board: the race board at the start
    // The night's bets, for --rate and --card: --exotics N lists the N likeliest exactas,
    // quinellas, trifectas and daily doubles of each race; --exacta-pays the tote's exacta
    // probables against them; --bankroll a stake for each starter, a --kelly fraction of
    // Kelly's rounded down to the --unit.
    std::optional<int> exotics;
    std::optional<std::string> exacta_pays;
    std::optional<double> bankroll, kelly, unit;
};

// One option. An option that takes a value names it in `value` ("FILE") and gets it in
// `apply`; a refused value or combination comes back as the reason, naming the option.
struct OptionRow {
    const char* name;   // the long name, without "--"
    char letter;        // the short name, or 0
    const char* value;  // nullptr: the option takes no value
    const char* help;   // one line of --help, at most 54 characters
    std::string (*apply)(CommandLine& line, const char* value);
};

// The programs' own options.
std::span<const OptionRow> option_table();

// Reads the arguments after argv[0]. The programs take no operands but --report's more
// files: after --report FILE, an argument that is not an option (after `--`, too) is another
// file; anywhere else it is a usage error.
CommandLine parse_command_line(int argc, char** argv,
                               std::span<const OptionRow> table = option_table());

std::string help_text(const Edition& edition, std::span<const OptionRow> table = option_table());
std::string version_text(const Edition& edition);

// Answers --help, --version or a usage error on the streams given; the exit status when the
// program ends here, nothing when it is to run. A failed write is an error of its own (1).
std::optional<int> answer_command_line(const CommandLine& line, const Edition& edition,
                                       std::FILE* out, std::FILE* err);

}  // namespace shell
