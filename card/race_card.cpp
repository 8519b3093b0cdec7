#include "card/race_card.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "card/csv_table.h"
#include "forms/field_rules.h"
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

}  // namespace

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

std::optional<std::string_view> Row::value(std::string_view column) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == column) return values_[i];
    return std::nullopt;
}

std::vector<Placing> rank(std::vector<Entrant> entrants) {
    std::stable_sort(entrants.begin(), entrants.end(), [](const Entrant& a, const Entrant& b) {
        return a.breakdown.rating() > b.breakdown.rating();
    });
    std::vector<Placing> placings;
    const int top = entrants.empty() ? 0 : entrants.front().breakdown.rating();
    for (size_t i = 0; i < entrants.size(); ++i) {
        const int rating = entrants[i].breakdown.rating();
        const int place = i > 0 && rating == placings.back().entrant.breakdown.rating()
                              ? placings.back().rank
                              : static_cast<int>(i) + 1;
        placings.push_back({place, top - rating, std::move(entrants[i])});
    }
    return placings;
}

std::variant<std::vector<Race>, std::vector<std::string>> read_card(std::string_view text,
                                                                    std::string_view source,
                                                                    const CardRules& rules,
                                                                    Entrants need) {
    auto table = read_csv(text);
    if (auto* bad = std::get_if<CsvFault>(&table))
        return std::vector<std::string>{csv_fault_line(*bad, source)};
    return read_card(std::get<std::vector<CsvRecord>>(table), source, rules, need);
}

std::string csv_fault_line(const CsvFault& fault, std::string_view source) {
    return std::string(source) + ":" + std::to_string(fault.line) + ": " + fault.message;
}

std::variant<std::vector<Race>, std::vector<std::string>> read_card(
    std::span<const CsvRecord> records, std::string_view source, const CardRules& rules,
    Entrants need) {
    const std::string at = std::string(source) + ":";
    if (records.empty())
        return std::vector<std::string>{at + "1: no header row naming the columns"};

    std::vector<std::string> faults;
    const CsvRecord& header = records.front();
    const std::string head = at + std::to_string(header.line) + ": ";
    for (size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& name = header.fields[i];
        if (!in(rules.columns, name) && !in(rules.optional, name) && name != kRaceColumn)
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
    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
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
        std::string race(row.value(kRaceColumn).value_or(kDefaultRace));
        if (race.empty()) {
            faults.push_back(here + "race \"\": every row of a card with races names its race");
            continue;
        }
        if (has_control(race)) {
            faults.push_back(here + "race " + quoted(race) +
                             ": a race's name is one line of printable characters");
            continue;
        }
        auto rated = rules.rate(row);
        if (auto* refusals = std::get_if<std::vector<Refusal>>(&rated)) {
            for (const Refusal& refusal : *refusals)
                faults.push_back(here + refusal.column + " " + quoted(refusal.value) + ": " +
                                 refusal.message);
            continue;
        }
        const auto [found, added] = race_index.try_emplace(race, race_names.size());
        if (added) {
            race_names.push_back(race);
            entrants.emplace_back();
        }
        entrants[found->second].push_back(std::move(std::get<Entrant>(rated)));
    }
    if (!faults.empty()) return faults;
    // A header alone rates nothing, which is no card to rank; a card being kept starts so.
    if (race_names.empty() && need == Entrants::needed)
        return std::vector<std::string>{head + "no entrants: a row per entrant follows the header"};
    std::vector<Race> races;
    for (size_t i = 0; i < race_names.size(); ++i)
        races.push_back({race_names[i], rank(std::move(entrants[i]))});
    return races;
}

}  // namespace card
