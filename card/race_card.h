#pragma once
// A race card: the entrants of each race read from a card file, checked and rated by the
// program's own rules, and ranked best first.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "card/breakdown.h"
#include "card/csv_table.h"
#include "forms/field_table.h"
#include "odds/weights.h"

namespace card {

// The values of one row by column name, as the file gives them.
class Row {
  public:
    Row(std::span<const std::string> names, std::span<const std::string> values)
        : names_(names), values_(values) {}
    // The value of a column, without blanks around it, or nothing when the file has no such
    // column.
    std::optional<std::string_view> value(std::string_view column) const;

  private:
    std::span<const std::string> names_;
    std::span<const std::string> values_;
};

// A value the program refused: which column, what it held, and why.
struct Refusal {
    std::string column;
    std::string value;
    std::string message;
};

struct Entrant {
    std::string name;
    Breakdown breakdown;
    // The rating with the user's weights, where they are given; else the plain sum.
    std::optional<int64_t> weighted = {};
    int64_t rating() const { return weighted ? *weighted : breakdown.rating(); }
    // The race night's and the results' columns, where the card has them.
    int post = 0;  // its post or box; 0 where the card gives none
    bool scratched = false;
    std::optional<double> morning_line = {};  // decimal odds, stake included
    std::optional<int> finish = {};           // 1 for the winner
    std::optional<double> win_odds = {};      // decimal odds paid
    int line = 0;                             // where its row starts in the card file
    // The track variant its time was rated with, where the card gives one.
    std::optional<int> variant = {};
};

// A row's values held to the entry screen's fields, column i to field i + 1, as the field
// editor and its check would take them: the texts the fields would hold (empty where refused)
// and every refusal. Only the field `may_be_empty` (the name) may be left empty; `on_leaving`
// is what the screen checks as a field is left, given the field's number and text.
struct FieldsRead {
    forms::FieldTexts text{};
    std::vector<Refusal> refused;
};
using LeavingCheck = std::function<std::optional<std::string>(int field, const std::string&)>;
FieldsRead read_fields(const Row& row, std::span<const std::string_view> columns,
                       std::span<const forms::field_item> fields, int may_be_empty,
                       const LeavingCheck& on_leaving = {});

// A track variant: how much slower than par (positive) or faster (negative) the surface ran
// in the animal's last race, in the units of the time it adjusts, a whole number in a range.
struct VariantRule {
    std::string_view unit;  // "fifths of a second"
    int lowest = 0, highest = 0;
    bool taken() const { return lowest < highest; }
};

// What a program hands the card: its columns and how it rates a row.
struct CardRules {
    std::string_view program;
    std::span<const std::string_view> columns;   // every one must be in the file
    std::span<const std::string_view> optional;  // may be; needed by some rows only
    std::span<const Factor> factors;
    std::function<std::variant<Entrant, std::vector<Refusal>>(const Row&)> rate;
    // A new card file's columns after the race, as a person reads them; empty: the columns,
    // then the optional ones.
    std::span<const std::string_view> header = {};
    // The column of the entrant's post (or box) tonight, which no two starters share.
    std::string_view post_column = {};
    std::string_view post_heading = {};  // its heading on the race board: "Post", "Box"
    // Why a row that rates is still worth a second look (a value given that nothing asks
    // for), or nothing.
    std::function<std::optional<Refusal>(const Row&)> notice = {};
    // The logit's scale the probabilities are drawn at unless the user gives one.
    double default_scale = 0;
    // The card's `variant` column, where the program rates with one; its rate reads it.
    VariantRule variant = {};
};

// Columns any card may have, whatever the program: the race night's and its results.
inline constexpr std::string_view kScratchedColumn = "scratched";
inline constexpr std::string_view kMorningLineColumn = "morning_line";
inline constexpr std::string_view kFinishColumn = "finish";
inline constexpr std::string_view kWinOddsColumn = "win_odds";
inline constexpr std::string_view kRaceNightColumns[] = {kScratchedColumn, kMorningLineColumn,
                                                         kFinishColumn, kWinOddsColumn};

inline constexpr std::string_view kVariantColumn = "variant";

// A variant as typed or as the card holds it: none for a blank, else the whole number, or why
// it is refused.
std::variant<std::optional<int>, std::string> read_variant_text(std::string_view text,
                                                                const VariantRule& rule);
// The row's variant, where it has one; a refusal of the column goes into `refused`.
std::optional<int> read_variant(const Row& row, const VariantRule& rule,
                                std::vector<Refusal>& refused);

inline constexpr std::string_view kRaceColumn = "race";
inline constexpr std::string_view kDefaultRace = "1";

struct Placing {
    int rank;    // equal ratings share a rank
    int behind;  // points behind the race's top rating
    Entrant entrant;
};

struct Race {
    std::string name;
    std::vector<Placing> placings;   // the starters, best first; equal ratings in the file's order
    std::vector<Entrant> scratched;  // in the file's order
    // Each "SOURCE:LINE: warning: ...": what the card holds that is likely a slip.
    std::vector<std::string> warnings;
};

// The starters' chances of winning, in the order of the placings: the logit over the race's
// ratings at `scale`.
std::vector<double> win_chances(const Race& race, double scale);

// One row read as the card reads it: rated by the program's rules, its race night's columns
// checked; or every value refused.
std::variant<Entrant, std::vector<Refusal>> read_entrant(const Row& row, const CardRules& rules);

// Whether text holds a C0 or C1 control character or DEL, which a race's name may not: it
// would break the card's layout or reach the terminal as a command.
bool has_control(std::string_view text);

// The user's weights on the entrants' points: each one's rating becomes the weighted sum.
void weigh(std::vector<Entrant>& entrants, const odds::Weights& weights);
// The factors' names, as a weights file names them.
std::vector<std::string> factor_names(const CardRules& rules);

// Ranks entrants of one race.
std::vector<Placing> rank(std::vector<Entrant> entrants);
// A race of the entrants: the scratched set apart, the starters ranked.
Race make_race(std::string name, std::vector<Entrant> entrants);

// Every race of a card file, in the order each first appears; or every fault, each one line
// "SOURCE:LINE: ...". A header alone is a fault unless entrants may be none. With weights,
// the races are ranked by the weighted ratings.
enum class Entrants { needed, may_be_none };
std::variant<std::vector<Race>, std::vector<std::string>> read_card(
    std::string_view text, std::string_view source, const CardRules& rules,
    Entrants need = Entrants::needed, const odds::Weights* weights = nullptr);
// The same for a card whose CSV has been read already.
std::variant<std::vector<Race>, std::vector<std::string>> read_card(
    std::span<const CsvRecord> records, std::string_view source, const CardRules& rules,
    Entrants need = Entrants::needed, const odds::Weights* weights = nullptr);
// Where the card's header has every column of another program's card and not this one's: the
// one line that says so, in place of a fault for every column.
std::optional<std::string> another_programs_card(std::string_view text, std::string_view source,
                                                 const CardRules& rules,
                                                 std::span<const CardRules* const> others);
// A CSV fault as read_card names it.
std::string csv_fault_line(const CsvFault& fault, std::string_view source);

}  // namespace card
