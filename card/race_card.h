#pragma once
// A race card: the entrants of each race read from a card file, checked and rated by the
// program's own rules, and ranked best first.
#include <array>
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
#include "forms/field_rules.h"
#include "forms/field_table.h"
#include "odds/weights.h"

namespace card {

// A header's column names, looked up once per file rather than searched for at every value of
// every row.
class Columns {
  public:
    explicit Columns(std::span<const std::string> names);
    // Where the header names a column, or -1.
    int find(std::string_view name) const {
        const size_t mask = known_.size() - 1;
        for (size_t at = address_hash(name.data()) & mask; known_[at].data; at = (at + 1) & mask)
            if (known_[at].data == name.data() && known_[at].size == name.size())
                return known_[at].index;
        return find_by_content(name);
    }
    // A name to be found (or not) by its address from now on, without comparing its bytes: it
    // must stay where it is, unchanged, as long as these columns are used (a program's constant).
    void know(std::string_view name);
    // A list of such names, whose places are found once: a program's own list, which every row
    // reads whole.
    void know_list(std::span<const std::string_view> names);
    // The places of a list known so, each -1 where the header does not name it; or nullptr.
    const int32_t* places_of(std::span<const std::string_view> names) const {
        for (const KnownList& list : lists_)
            if (list.names == names.data() && list.places.size() == names.size())
                return list.places.data();
        return nullptr;
    }
    size_t size() const { return names_.size(); }
    std::string_view name(size_t i) const { return names_[i]; }

  private:
    static size_t address_hash(const char* p) {
        return static_cast<size_t>(reinterpret_cast<uintptr_t>(p) * 0x9E3779B97F4A7C15u >> 32);
    }
    int find_by_content(std::string_view name) const;

    std::vector<std::string> names_;
    std::vector<int32_t> slots_;  // open addressing: the index of a name, -1 where free
    struct Known {
        const char* data = nullptr;  // nullptr where free
        size_t size = 0;
        int index = -1;
    };
    std::array<Known, 128> known_{};  // open addressing by address
    struct KnownList {
        const std::string_view* names;
        std::vector<int32_t> places;
    };
    std::vector<KnownList> lists_;
};

// A value without the blanks a spreadsheet's cell may hold around it, which no field needs.
inline std::string_view unpadded(std::string_view v) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (v.empty() || (!blank(v.front()) && !blank(v.back()))) return v;  // most values
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// The values of one row by column name, as the file gives them.
class Row {
  public:
    Row(std::span<const std::string> names, std::span<const std::string> values)
        : names_(names), values_(values) {}
    // A row of a file whose header has been looked up already; the values are the row's fields
    // in the header's order.
    // `ascii`: every byte of every value is ASCII, as the reader found when it looked at them.
    Row(const Columns& columns, std::span<const std::string_view> values, bool ascii = false)
        : columns_(&columns), views_(values), ascii_(ascii) {}
    // Whether every value is known to be ASCII (false where it has not been looked at).
    bool ascii() const { return ascii_; }
    // The value of a column, without blanks around it, or nothing when the file has no such
    // column.
    std::optional<std::string_view> value(std::string_view column) const {
        if (!columns_) return named(column);
        const int i = columns_->find(column);
        if (i < 0) return std::nullopt;
        return unpadded(views_[i]);
    }

    // The values of a list of columns at once, each as value() gives it.
    void values(std::span<const std::string_view> columns,
                std::optional<std::string_view>* out) const {
        if (const int32_t* at = columns_ ? columns_->places_of(columns) : nullptr) {
            for (size_t i = 0; i < columns.size(); ++i)
                out[i] = at[i] < 0 ? std::nullopt
                                   : std::optional<std::string_view>(unpadded(views_[at[i]]));
            return;
        }
        for (size_t i = 0; i < columns.size(); ++i) out[i] = value(columns[i]);
    }

  private:
    std::optional<std::string_view> named(std::string_view column) const;

    std::span<const std::string> names_;
    std::span<const std::string> values_;
    const Columns* columns_ = nullptr;
    std::span<const std::string_view> views_;
    bool ascii_ = false;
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
    std::optional<double> odds = {};          // the tote's, as decimal odds
    std::optional<int> finish = {};           // 1 for the winner
    std::optional<double> win_odds = {};      // decimal odds paid
    int line = 0;                             // where its row starts in the card file
    // The track variant its time was rated with, where the card gives one.
    std::optional<int> variant = {};
    // The user's own: the amount staked on it to win, and the race's date and track.
    std::optional<double> bet = {};
    std::string date = {}, track = {};
};

// A row's values held to the entry screen's fields, column i to field i + 1, as the field
// editor and its check would take them: the texts the fields would hold (empty where refused)
// and every refusal. Only the field `may_be_empty` (the name) may be left empty; `on_leaving`
// is what the screen checks as a field is left, given the field's number and text.
// A name's field takes UTF-8 text in any script, checked as the screen shows it (the nearest
// code page 437 character for each); this is why one is refused.
inline constexpr std::string_view kNameCharacters =
    "a name holds letters (with their accents), digits, spaces and punctuation only";
// An entrant's name as the card's outputs give it: as the file has it, without the blanks
// around it, its small ASCII letters made capitals as the name's field makes them.
std::string entrant_name(std::string_view given);

struct FieldsRead {
    // Held in place: a card reads every field of every row, and most are taken.
    std::array<forms::HeldText, forms::kMaxFields + 1> text;
    std::vector<Refusal> refused;
    // The texts as a form holds them, and as views.
    forms::FieldTexts texts() const;
    forms::FieldViews views() const;
};
using LeavingCheck = std::function<std::optional<std::string>(int field, std::string_view)>;
FieldsRead read_fields(const Row& row, std::span<const std::string_view> columns,
                       std::span<const forms::field_def> fields, int may_be_empty,
                       const LeavingCheck& on_leaving = {});
// The same by the fields' rules resolved once, as a card read row by row has them.
FieldsRead read_fields(const Row& row, std::span<const std::string_view> columns,
                       std::span<const forms::FieldRule> fields, int may_be_empty,
                       const LeavingCheck& on_leaving = {});
// The same from the table as written; a card read row by row reads it once.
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

// A row read the quick way, for the program's quick rating: each of its columns held by its
// field's rule, as the entry screen holds a value typed in, and its optional columns' values.
struct QuickRow {
    const forms::HeldText* text;       // by field number, [1] the first column's
    const double* number;              // by field number: a number field's value
    const std::string_view* optional;  // as the rules list them: empty where not given
    std::optional<int> variant;        // the card's track variant, where the row gives one
};
// How a program rates most rows of a card without the plumbing the full reading builds for the
// few that need a message: the rules of its columns' fields, its name's field (which may be
// empty), and a rating that gives the points of a row, or false where the full reading would
// refuse the row or have a word to say of it. Both readings must give the same entrant: the
// tests hold one to the other over random rows.
struct QuickRules {
    std::span<const forms::FieldRule> fields;  // of the columns, in their order
    int name_field = 1;
    bool (*rate)(const QuickRow& row, Breakdown& points) = nullptr;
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
    // The post's (or box's) key in the outputs: "post", "box".
    std::string_view post_key = {};
    // Where the program has them: its rows read the quick way, as the full reading reads them.
    const QuickRules* quick = nullptr;
};

// Columns any card may have, whatever the program: the race night's and its results.
inline constexpr std::string_view kScratchedColumn = "scratched";
inline constexpr std::string_view kMorningLineColumn = "morning_line";
inline constexpr std::string_view kFinishColumn = "finish";
inline constexpr std::string_view kWinOddsColumn = "win_odds";
// The tote's odds as the race comes near, which value is worked out against where given.
inline constexpr std::string_view kOddsColumn = "odds";
// The amount the user staked on the starter to win (typed on the race board with B); the date
// of the race (YYYY-MM-DD) and its track, for the season's report.
inline constexpr std::string_view kBetColumn = "bet";
inline constexpr std::string_view kDateColumn = "date";
inline constexpr std::string_view kTrackColumn = "track";
inline constexpr std::string_view kRaceNightColumns[] = {
    kScratchedColumn, kMorningLineColumn, kFinishColumn, kWinOddsColumn,
    kOddsColumn,      kBetColumn,         kDateColumn,   kTrackColumn};

// Whether the program's card has a column of this name (rather than reading it past).
bool is_card_column(const CardRules& rules, std::string_view name);

// The race night's and the results' columns of a row, read.
struct RaceNight {
    bool scratched = false;
    std::optional<double> morning_line, odds, win_odds;
    std::optional<int> finish;
};
// Their values as given (without blanks around them, empty where not given), in the order of
// kRaceNightColumns: each refusal appended to `refused`; or, without a list to append to, false
// at the first, no message made.
bool read_race_night(std::span<const std::string_view, 5> given, RaceNight& night,
                     std::vector<Refusal>* refused);

// A whole number of at most `digits` digits and nothing else, or nothing.
std::optional<int> whole_number(std::string_view text, size_t digits);

inline constexpr std::string_view kVariantColumn = "variant";

// A variant as typed or as the card holds it: none for a blank, else the whole number, or why
// it is refused.
std::variant<std::optional<int>, std::string> read_variant_text(std::string_view text,
                                                                const VariantRule& rule);
// The same without the message: whether the text is blank, a variant (into `value`) or refused.
enum class VariantText { blank, given, refused };
VariantText read_variant_value(std::string_view text, const VariantRule& rule, int& value);
// The row's variant, where it has one; a refusal of the column goes into `refused`.
std::optional<int> read_variant(const Row& row, const VariantRule& rule,
                                std::vector<Refusal>& refused);

inline constexpr std::string_view kRaceColumn = "race";
inline constexpr std::string_view kDefaultRace = "1";

// The price an entrant's value is worked out against: the tote's odds where it has them, else its
// morning line; none where it has neither.
enum class PriceSource { none, odds, morning_line };
struct Price {
    PriceSource source = PriceSource::none;
    double odds = 0;  // decimal, stake included
};
inline Price price_of(const Entrant& e) {
    if (e.odds) return {PriceSource::odds, *e.odds};
    if (e.morning_line) return {PriceSource::morning_line, *e.morning_line};
    return {};
}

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
// The same from a header already read.
std::optional<std::string> another_programs_card(std::span<const std::string> header,
                                                 int header_line, std::string_view source,
                                                 const CardRules& rules,
                                                 std::span<const CardRules* const> others);
// Where the card's first line splits into the program's columns at semicolons or tabs, as a
// spreadsheet saves in some countries, and not at commas: the one line that says so, in place of
// the faults of a card read as one column. `text` is the card from its start (its first line
// suffices).
std::optional<std::string> misseparated_card(std::string_view text, std::string_view source,
                                             const CardRules& rules);
// A file's name before a message's line, "SOURCE:": its controls escaped, so that a name from
// the command line cannot drive the terminal.
std::string source_prefix(std::string_view source);
// A card's rows read one at a time, as read_card reads them: the header checked once, then
// each row checked by the program's rules and rated, its faults and notices named as
// read_card names them ("SOURCE:LINE: ...").
class CardRows {
  public:
    CardRows(std::span<const std::string> header, int header_line, std::string_view source,
             const CardRules& rules);
    // What is wrong with the header; empty where it is good, which reading a row needs.
    const std::vector<std::string>& header_faults() const { return header_faults_; }
    // The columns the program does not know, which it reads past and keeps, in one warning
    // "SOURCE:LINE: warning: ..."; none where there are none.
    std::optional<std::string> header_warning() const;
    const std::vector<std::string>& unknown_columns() const { return unknown_; }

    struct Read {
        std::string_view race;  // trimmed, in the row's fields
        Entrant entrant;
        std::optional<std::string> notice;  // "SOURCE:LINE: warning: ..."
    };
    // The row's fields in the header's order; nothing where it is refused, its faults then
    // appended to `faults`, or where it is no entrant (every field empty).
    std::optional<Read> read(std::span<const std::string_view> fields, int line,
                             std::vector<std::string>& faults) const;
    // The fault of a header without a row.
    std::string no_entrants() const;

    const Columns& columns() const { return columns_; }
    // The header's cells to the last that names a column: a row may have as many fields, or
    // as many as the header has cells.
    size_t named() const { return named_; }
    int race_column() const { return race_column_; }
    const CardRules& rules() const { return rules_; }

  private:
    std::string prefix(int line) const;

    const CardRules& rules_;
    std::string at_;  // "SOURCE:"
    int header_line_;
    Columns columns_;
    int race_column_;
    size_t named_ = 0;  // the header's cells to the last that names a column
    std::vector<std::string> header_faults_;
    std::vector<std::string> unknown_;
};

// The slips a race's starters show together, a name or a post given twice, as warnings
// "SOURCE:LINE: warning: ...": one line for each name or post that two or more starters share,
// on the line where it is given again, naming the others' lines ("is on line 2 too", "is on
// lines 2, 9 and 14 too"), in the order of those lines. Found by sorting, in time and memory
// that grow with the race as it is, never with its pairs.
struct TwinKey {
    int line;
    std::string_view name;
    int post;  // 0 where the card gives none
};
// At most this many lines of a group are named, then how many more.
inline constexpr size_t kMostTwinLines = 8;
void warn_of_twins(std::string_view race, std::span<const TwinKey> starters /* by line */,
                   std::string_view source, std::string_view post_column,
                   std::vector<std::string>& warnings);

// How many warnings a card gives, so that a pasted season of one race warns in a screenful:
// at most kMostRaceWarnings lines a race, then one that says how many more of the race; at
// most kMostCardWarnings lines in all, then one that says how many more. Each warning of each
// race, in order, is put to it; only those it takes are written.
class WarningLimit {
  public:
    static constexpr size_t kMostRaceWarnings = 20;
    static constexpr size_t kMostCardWarnings = 100;
    explicit WarningLimit(std::string_view source) : source_(source) {}
    void start_race(std::string_view race);
    // Whether the race's next warning, given on `line`, is shown; counted either way.
    bool take(int line);
    // `count` more of the race's warnings, the first on `line`, which are past its bound.
    void hide(size_t count, int line);
    // After the race's last warning: the line that says how many more, where some were not shown.
    void end_race(std::vector<std::string>& out);
    // After the card's last race.
    void end_card(std::vector<std::string>& out);
    // The warnings of a race, as one list, through the limit.
    void race(std::string_view race, std::span<const std::string> warnings,
              std::vector<std::string>& out);

  private:
    std::string source_;
    std::string race_;
    size_t shown_ = 0, race_shown_ = 0;
    size_t race_hidden_ = 0, card_hidden_ = 0;
    int race_first_hidden_ = 0, card_first_hidden_ = 0;
};
// The line a warning "SOURCE:LINE: warning: ..." is given on, or 0.
int warning_line(std::string_view warning);

// A CSV fault as read_card names it.
std::string csv_fault_line(const CsvFault& fault, std::string_view source);

}  // namespace card
