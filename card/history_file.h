#pragma once
// Card files with their results made into one history, and the report on it from the command
// line (--report): each file read as a stream and checked as --rate checks it, its starters
// kept compactly, and the report written in text, CSV or JSON, with the exit status of the
// run. Needs no terminal and draws nothing.
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "card/card_output.h"
#include "card/race_card.h"
#include "odds/history.h"

namespace card {

// The races as the report reads them, after those the history holds already: each race's
// starters in the file's order (the scratched are no starters), with their ratings, factor
// points (in the order of `factors`), finish, morning line and win odds. A race keeps its
// name, but races of two calls are two races whatever their names.
void add_races(odds::History& history, std::span<const Race> races);
odds::History history_of(std::span<const Race> races, std::span<const Factor> factors);

struct ReportSettings {
    Format format = Format::text;
    std::optional<double> scale;             // the scale the user rates with (--scale)
    std::optional<std::string> fit_weights;  // where the fitted weights go (--fit-weights)
    // The other programs' cards, to name a history of theirs given to this program.
    std::span<const CardRules* const> others = {};
};

// A warning for a row whose win_odds the report cannot use: the odds a winner paid, on a
// starter that did not win (or did not run). None for any other row.
std::optional<std::string> stray_payout(const Entrant& entrant, std::string_view source);

// Every file is read (`-` standard input) and every fault of each reported on err, as
// rate_file reports them; then nothing goes to out, and the run ends 66 where a file could
// not be read, else 65. The fitted weights replace the file named, whole or not at all,
// before the report is written, the advice and its reason at their head; without races to fit
// them to it is left as it is.
int report_files(std::span<const std::string> paths, const ReportSettings& settings,
                 const CardRules& rules, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace card
