#include "card/race_card.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "card/csv_table.h"
#include "forms/field_rules.h"
#include "kit/text.h"
#include "odds/odds_text.h"
#include "odds/probability.h"
#include "pc/quoted.h"
#include "pc/utf8.h"

namespace card {
bool has_control(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const pc::Utf8Char c = pc::utf8_at(s, i);
        if (c.bytes && pc::is_unprintable(c.code)) return true;
        i += c.bytes ? c.bytes : 1;
    }
    return false;
}

namespace {

using pc::quoted;

bool in(std::span<const std::string_view> list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

constexpr int kLastPlace = 99;

// A whole number of at most `digits` digits, or nothing.
std::optional<int> whole_number(std::string_view text, size_t digits) {
    if (text.empty() || text.size() > digits) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The race night's columns of a row, into the entrant; what is refused, into `refused`.
void read_race_night(const Row& row, Entrant& e, std::vector<Refusal>& refused) {
    auto given = [&](std::string_view column) {
        return std::string(row.value(column).value_or(""));
    };
    auto refuse = [&](std::string_view column, std::string message) {
        refused.push_back({std::string(column), given(column), std::move(message)});
    };
    const std::string scratched = given(kScratchedColumn);
    if (scratched == "Y" || scratched == "y")
        e.scratched = true;
    else if (!scratched.empty() && scratched != "N" && scratched != "n")
        refuse(kScratchedColumn, "scratched is Y, or N or empty for a starter");
    if (const std::string ml = given(kMorningLineColumn); !ml.empty()) {
        auto odds = odds::read_odds(ml);
        if (auto* why = std::get_if<std::string>(&odds))
            refuse(kMorningLineColumn, *why);
        else
            e.morning_line = std::get<double>(odds);
    }
    if (const std::string finish = given(kFinishColumn); !finish.empty()) {
        const auto place = whole_number(finish, 2);
        if (!place || *place < 1)
            refuse(kFinishColumn,
                   "the finishing position is a whole number from 1 (the winner) to " +
                       std::to_string(kLastPlace));
        else if (e.scratched)
            refuse(kFinishColumn, "a scratched entrant did not run, so it has no finish");
        else
            e.finish = *place;
    }
    if (const std::string paid = given(kWinOddsColumn); !paid.empty()) {
        auto odds = odds::read_decimal_odds(paid);
        if (auto* why = std::get_if<std::string>(&odds))
            refuse(kWinOddsColumn, *why);
        else
            e.win_odds = std::get<double>(odds);
    }
}

bool same_name(std::string_view a, std::string_view b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return upper(x) == upper(y); });
}

// The slips a race's starters show together: a name or a post given twice.
void warn_of_twins(Race& race, std::string_view at, const CardRules& rules) {
    std::vector<const Entrant*> starters;
    for (const Placing& p : race.placings) starters.push_back(&p.entrant);
    std::sort(starters.begin(), starters.end(),
              [](const Entrant* a, const Entrant* b) { return a->line < b->line; });
    for (size_t i = 0; i < starters.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const Entrant& a = *starters[j];
            const Entrant& b = *starters[i];
            const std::string here = std::string(at) + std::to_string(b.line) + ": warning: race " +
                                     pc::quoted(race.name) + ": ";
            const std::string there = " is on line " + std::to_string(a.line) + " too";
            if (!a.name.empty() && same_name(a.name, b.name))
                race.warnings.push_back(here + "the name " + pc::quoted(b.name) + there);
            if (b.post > 0 && a.post == b.post)
                race.warnings.push_back(here + std::string(rules.post_column) + " " +
                                        std::to_string(b.post) + there);
        }
}

}  // namespace

std::variant<std::optional<int>, std::string> read_variant_text(std::string_view text,
                                                                const VariantRule& rule) {
    const std::string given = kit::trimmed(text);
    if (given.empty()) return std::optional<int>();
    std::string_view digits = given;
    const bool negative = digits.front() == '-';
    if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
    const auto magnitude = whole_number(digits, 3);
    const int value = magnitude ? (negative ? -*magnitude : *magnitude) : 0;
    if (!magnitude || value < rule.lowest || value > rule.highest)
        return "a track variant is a whole number of " + std::string(rule.unit) + ", " +
               std::to_string(rule.lowest) + " to " + std::to_string(rule.highest);
    return std::optional<int>(value);
}

std::optional<int> read_variant(const Row& row, const VariantRule& rule,
                                std::vector<Refusal>& refused) {
    const std::string given(row.value(kVariantColumn).value_or(""));
    auto read = read_variant_text(given, rule);
    if (auto* why = std::get_if<std::string>(&read)) {
        refused.push_back({std::string(kVariantColumn), given, std::move(*why)});
        return std::nullopt;
    }
    return std::get<std::optional<int>>(read);
}

void weigh(std::vector<Entrant>& entrants, const odds::Weights& weights) {
    for (Entrant& e : entrants) e.weighted = odds::weighted_rating(e.breakdown.points, weights);
}

std::vector<std::string> factor_names(const CardRules& rules) {
    std::vector<std::string> names;
    for (const Factor& f : rules.factors) names.emplace_back(f.name);
    return names;
}

FieldsRead read_fields(const Row& row, std::span<const std::string_view> columns,
                       std::span<const forms::field_item> fields, int may_be_empty,
                       const LeavingCheck& on_leaving) {
    FieldsRead read;
    for (size_t i = 0; i < columns.size() && i < fields.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const std::string column(columns[i]);
        const std::string value(row.value(column).value_or(""));
        if (value.empty() && n != may_be_empty) {
            read.refused.push_back({column, value, "a value is needed"});
            continue;
        }
        auto held = forms::field_text_for(forms::read_field(fields[i]), value);
        if (held.index() == 1) {
            read.refused.push_back({column, value, std::get<1>(held)});
            continue;
        }
        read.text[n] = std::get<0>(held);
        if (on_leaving)
            if (auto fault = on_leaving(n, read.text[n]))
                read.refused.push_back({column, value, std::move(*fault)});
    }
    return read;
}

std::variant<Entrant, std::vector<Refusal>> read_entrant(const Row& row, const CardRules& rules) {
    auto rated = rules.rate(row);
    Entrant night;
    std::vector<Refusal> refused;
    if (auto* refusals = std::get_if<std::vector<Refusal>>(&rated)) refused = std::move(*refusals);
    read_race_night(row, night, refused);
    if (!refused.empty()) return refused;
    Entrant& e = std::get<Entrant>(rated);
    e.scratched = night.scratched;
    e.morning_line = night.morning_line;
    e.finish = night.finish;
    e.win_odds = night.win_odds;
    if (!rules.post_column.empty())
        e.post =
            whole_number(kit::trimmed(row.value(rules.post_column).value_or("")), 4).value_or(0);
    return std::move(e);
}

std::optional<std::string_view> Row::value(std::string_view column) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == column) {
            // A spreadsheet's cell may hold blanks around its value, which no field needs.
            std::string_view v = values_[i];
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
            return v;
        }
    return std::nullopt;
}

std::vector<Placing> rank(std::vector<Entrant> entrants) {
    std::stable_sort(entrants.begin(), entrants.end(),
                     [](const Entrant& a, const Entrant& b) { return a.rating() > b.rating(); });
    std::vector<Placing> placings;
    const int64_t top = entrants.empty() ? 0 : entrants.front().rating();
    for (size_t i = 0; i < entrants.size(); ++i) {
        const int64_t rating = entrants[i].rating();
        const int place = i > 0 && rating == placings.back().entrant.rating()
                              ? placings.back().rank
                              : static_cast<int>(i) + 1;
        placings.push_back({place, static_cast<int>(top - rating), std::move(entrants[i])});
    }
    return placings;
}

Race make_race(std::string name, std::vector<Entrant> entrants) {
    Race race{std::move(name), {}, {}, {}};
    std::vector<Entrant> starters;
    for (Entrant& e : entrants) (e.scratched ? race.scratched : starters).push_back(std::move(e));
    race.placings = rank(std::move(starters));
    return race;
}

std::vector<double> win_chances(const Race& race, double scale) {
    std::vector<double> ratings;
    ratings.reserve(race.placings.size());
    for (const Placing& p : race.placings)
        ratings.push_back(static_cast<double>(p.entrant.rating()));
    return odds::win_probabilities(ratings, scale);
}

std::variant<std::vector<Race>, std::vector<std::string>> read_card(std::string_view text,
                                                                    std::string_view source,
                                                                    const CardRules& rules,
                                                                    Entrants need,
                                                                    const odds::Weights* weights) {
    auto table = read_csv(text);
    if (auto* bad = std::get_if<CsvFault>(&table))
        return std::vector<std::string>{csv_fault_line(*bad, source)};
    return read_card(std::get<std::vector<CsvRecord>>(table), source, rules, need, weights);
}

namespace {

// A file's name from the command line before a message's line: its controls escaped, so that
// a name cannot drive the terminal.
std::string source_prefix(std::string_view source) {
    return pc::escaped(source, 4096) + ":";
}

}  // namespace

std::optional<std::string> another_programs_card(std::string_view text, std::string_view source,
                                                 const CardRules& rules,
                                                 std::span<const CardRules* const> others) {
    const auto table = read_csv(text.substr(0, text.find_first_of("\r\n")));
    if (!std::holds_alternative<std::vector<CsvRecord>>(table)) return std::nullopt;
    const auto& records = std::get<std::vector<CsvRecord>>(table);
    if (records.empty()) return std::nullopt;
    const std::vector<std::string>& header = records.front().fields;
    auto has_all = [&](const CardRules& r) {
        return std::all_of(r.columns.begin(), r.columns.end(), [&](std::string_view c) {
            return std::find(header.begin(), header.end(), c) != header.end();
        });
    };
    if (has_all(rules)) return std::nullopt;
    for (const CardRules* other : others)
        if (other != &rules && has_all(*other))
            return source_prefix(source) + std::to_string(records.front().line) + ": a " +
                   std::string(other->program) + " card, not a " + std::string(rules.program) +
                   " one: rate it with " + std::string(other->program);
    return std::nullopt;
}

std::string csv_fault_line(const CsvFault& fault, std::string_view source) {
    return source_prefix(source) + std::to_string(fault.line) + ": " + fault.message;
}

std::variant<std::vector<Race>, std::vector<std::string>> read_card(
    std::span<const CsvRecord> records, std::string_view source, const CardRules& rules,
    Entrants need, const odds::Weights* weights) {
    const std::string at = source_prefix(source);
    if (records.empty())
        return std::vector<std::string>{at + "1: no header row naming the columns"};

    std::vector<std::string> faults;
    const CsvRecord& header = records.front();
    const std::string head = at + std::to_string(header.line) + ": ";
    for (size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& name = header.fields[i];
        if (!in(rules.columns, name) && !in(rules.optional, name) && name != kRaceColumn &&
            !in(kRaceNightColumns, name) && !(name == kVariantColumn && rules.variant.taken()))
            faults.push_back(head + "column " + quoted(name) + " is not a column of a " +
                             std::string(rules.program) + " card");
        for (size_t j = 0; j < i; ++j)
            if (header.fields[j] == name)
                faults.push_back(head + "column " + quoted(name) + " is named twice");
    }
    for (std::string_view column : rules.columns)
        if (std::find(header.fields.begin(), header.fields.end(), column) == header.fields.end())
            faults.push_back(head + "the column " + quoted(column) + " is missing");
    if (!faults.empty()) return faults;

    std::vector<std::string> race_names;  // in the order each first appears
    // A card may hold thousands of races: looking each row's race up in the list grew with
    // the square of their number.
    std::unordered_map<std::string, size_t> race_index;
    std::vector<std::vector<Entrant>> entrants;
    std::vector<std::vector<std::string>> notices;  // by race
    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        // A row of empty fields is what a spreadsheet saves below its last row: no entrant.
        if (std::all_of(record.fields.begin(), record.fields.end(),
                        [](const std::string& f) { return f.empty(); }))
            continue;
        const std::string here = at + std::to_string(record.line) + ": ";
        if (record.fields.size() != header.fields.size()) {
            faults.push_back(here + std::to_string(record.fields.size()) +
                             " fields where the header names " +
                             std::to_string(header.fields.size()));
            continue;
        }
        bool utf8 = true;
        for (size_t i = 0; i < record.fields.size(); ++i)
            if (!pc::valid_utf8(record.fields[i])) {
                faults.push_back(here + header.fields[i] + ": the value is not UTF-8 text");
                utf8 = false;
            }
        if (!utf8) continue;
        const Row row(header.fields, record.fields);
        // "1" and " 1" are one race to a person reading the card.
        std::string race = kit::trimmed(row.value(kRaceColumn).value_or(kDefaultRace));
        if (race.empty()) {
            faults.push_back(here + "race \"\": every row of a card with races names its race");
            continue;
        }
        if (has_control(race)) {
            faults.push_back(here + "race " + quoted(race) +
                             ": a race's name is one line of printable characters");
            continue;
        }
        auto rated = read_entrant(row, rules);
        if (auto* refused = std::get_if<std::vector<Refusal>>(&rated)) {
            for (const Refusal& refusal : *refused)
                faults.push_back(here + refusal.column + " " + quoted(refusal.value) + ": " +
                                 refusal.message);
            continue;
        }
        Entrant& e = std::get<Entrant>(rated);
        e.line = record.line;
        const auto [found, added] = race_index.try_emplace(race, race_names.size());
        if (added) {
            race_names.push_back(race);
            entrants.emplace_back();
            notices.emplace_back();
        }
        if (rules.notice)
            if (auto note = rules.notice(row))
                notices[found->second].push_back(here + "warning: " + note->column + " " +
                                                 quoted(note->value) + ": " + note->message);
        entrants[found->second].push_back(std::move(e));
    }
    if (!faults.empty()) return faults;
    // A header alone rates nothing, which is no card to rank; a card being kept starts so.
    if (race_names.empty() && need == Entrants::needed)
        return std::vector<std::string>{head + "no entrants: a row per entrant follows the header"};
    std::vector<Race> races;
    for (size_t i = 0; i < race_names.size(); ++i) {
        if (weights) weigh(entrants[i], *weights);
        Race race = make_race(race_names[i], std::move(entrants[i]));
        race.warnings = std::move(notices[i]);
        warn_of_twins(race, at, rules);
        races.push_back(std::move(race));
    }
    return races;
}

}  // namespace card
