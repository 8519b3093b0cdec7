#pragma once
// A card file rated from the command line: read, checked, ranked and written out, with the
// exit status of the run. Needs no terminal and draws nothing.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "card/card_output.h"
#include "card/pricing.h"
#include "card/race_card.h"

namespace card {

constexpr int kExitDataError = 65;   // a card file with bad data
constexpr int kExitNoInput = 66;     // a card file that cannot be read
constexpr int kExitWriteFailed = 1;  // our own output could not be written
// A card file larger than this is refused rather than read: a million entrants take 60 MiB.
constexpr size_t kLargestCard = size_t{1} << 30;

// How a card is rated and written: the format, and the scale of the probabilities (the
// program's default where none is given).
struct RateSettings {
    Format format = Format::text;
    std::optional<double> scale;
    // The other programs' cards, to name one given to this program.
    std::span<const CardRules* const> others = {};
    std::optional<odds::Weights> weights = {};  // --weights: the ratings weighted by them
    int exotics = 0;                            // --exotics: how many of each kind a race lists
    std::optional<Staking> staking = {};        // --bankroll, --kelly, --unit
    std::optional<ExactaPays> pays = {};        // --exacta-pays
    // Every row read the full way, none the quick way: what the tests hold the quick one to.
    bool rows_in_full = false;
};

// The whole text of a card file, `path` "-" reading `in` instead: empty when it was read,
// otherwise the line that says why not ("harncap: cannot read FILE: ...").
std::string read_card_text(const std::string& path, std::string_view program, std::FILE* in,
                           std::string& text);

class StreamedCard;
// Every byte of the card file at `path` ("-" reading `in` instead) fed to `card` in pieces as
// they are read: empty when it was read, otherwise the line that says why not.
std::string stream_card_text(const std::string& path, std::string_view program, std::FILE* in,
                             StreamedCard& card);

// A weights file (--weights) for the program's factors: the weights, or the exit status of
// a run that cannot use them, its faults written to err ("FILE:LINE: ...", 65; a file that
// cannot be read, 66).
std::variant<odds::Weights, int> read_weights_file(const std::string& path, const CardRules& rules,
                                                   std::FILE* err);

// The tote's exacta probables (--exacta-pays): the pays, or the exit status of a run that
// cannot use them, its faults written to err as read_weights_file writes them.
std::variant<ExactaPays, int> read_exacta_pays_file(const std::string& path,
                                                    std::string_view program, std::FILE* err);

// `path` "-" reads standard input. Faults go to err, each on a line of its own, and then
// nothing goes to out; warnings go to err too, and the card is written all the same.
int rate_file(const std::string& path, const RateSettings& settings, const CardRules& rules,
              std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace card
