/*
 * Turns a short CSV of exacta payouts into a two-level table, from race name to an ordered pair of
 * posts to the pay, and answers lookups in it. Reading is all or nothing: the header is settled
 * first, then rows are checked and added one by one. Row faults are gathered to the end of the
 * text, and a single one means the caller gets the list of faults in place of the table.
 */
#include "card/exacta_pays.h"

#include <algorithm>

#include "card/csv_table.h"
#include "card/money.h"
#include "card/race_card.h"
#include "pc/quoted.h"

namespace card {
namespace {

// "2-5" (or "2/5", "2,5" quoted): two different posts of at most four digits.
std::optional<std::pair<int, int>> exacta_of(std::string_view text) {
    // Only the first separator splits the text, so 2-5-7 leaves 5-7 as its second part, whose dash
    // is no digit, and the whole is refused.
    const size_t at = text.find_first_of("-/,");
    if (at == std::string_view::npos) return std::nullopt;
    auto post = [](std::string_view t) -> std::optional<int> {
        t = unpadded(t);
        // Four digits keep n at 9999 or less, so the sum below cannot overflow. Leading zeros pass
        // (05 is post 5), while 0 itself is refused at the end.
        if (t.empty() || t.size() > 4) return std::nullopt;
        int n = 0;
        for (char c : t) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        return n > 0 ? std::optional<int>(n) : std::nullopt;
    };
    const auto first = post(text.substr(0, at)), second = post(text.substr(at + 1));
    if (!first || !second || *first == *second) return std::nullopt;
    return std::pair{*first, *second};
}

}  // namespace

// The map's transparent comparison takes the view as it is, with no string made for the lookup.
// The pair is ordered: 2-5 and 5-2 are two different exactas.
std::optional<double> ExactaPays::pays(std::string_view race, int first, int second) const {
    const auto r = pays_.find(race);
    if (r == pays_.end()) return std::nullopt;
    const auto p = r->second.find({first, second});
    if (p == r->second.end()) return std::nullopt;
    return p->second;
}

std::vector<std::pair<std::pair<int, int>, double>> ExactaPays::of_race(
    std::string_view race) const {
    std::vector<std::pair<std::pair<int, int>, double>> out;
    const auto r = pays_.find(race);
    // The map's order carries over: by first post, then by second.
    if (r != pays_.end()) out.assign(r->second.begin(), r->second.end());
    return out;
}

std::variant<ExactaPays, std::vector<std::string>> read_exacta_pays(std::string_view text,
                                                                    std::string_view source) {
    const std::string at = source_prefix(source);
    auto table = read_csv(text);
    if (const auto* fault = std::get_if<CsvFault>(&table))
        return std::vector<std::string>{at + std::to_string(fault->line) + ": " + fault->message};
    const auto& records = std::get<std::vector<CsvRecord>>(table);
    if (records.empty())
        return std::vector<std::string>{at +
                                        "1: no header row: the columns are race, exacta "
                                        "and pays"};
    const std::vector<std::string>& header = records.front().fields;
    auto column = [&](std::string_view name) {
        const auto found = std::find_if(header.begin(), header.end(),
                                        [&](const std::string& h) { return unpadded(h) == name; });
        // The first column of that name is taken, its case as written; -1 stands for none.
        return found == header.end() ? -1 : static_cast<int>(found - header.begin());
    };
    const int race = column("race"), exacta = column("exacta"), paid = column("pays");
    std::vector<std::string> faults;
    const std::string head = at + std::to_string(records.front().line) + ": ";
    for (const auto& [name, i] : {std::pair{"race", race}, {"exacta", exacta}, {"pays", paid}})
        if (i < 0) faults.push_back(head + "the column \"" + name + "\" is missing");
    // This return has to come before the rows: field() checks an index only against the row's
    // length, so a -1 would pass and index far outside the fields.
    if (!faults.empty()) return faults;
    ExactaPays pays;
    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        const std::string here = at + std::to_string(record.line) + ": ";
        auto field = [&](int i) {
            // A row that stops short of the column gives an empty view, so a missing race or
            // exacta is reported like a blank one.
            return i < static_cast<int>(record.fields.size())
                       ? unpadded(record.fields[static_cast<size_t>(i)])
                       : std::string_view();
        };
        if (std::all_of(record.fields.begin(), record.fields.end(),
                        [](const std::string& f) { return unpadded(f).empty(); }))
            continue;
        const std::string_view name = field(race);
        const auto combination = exacta_of(field(exacta));
        const std::string_view pay_text = field(paid);
        const auto pay = read_amount(pay_text);
        // Each check runs whatever the others found, so a row with a blank race and the exacta 5-5
        // gives two messages.
        bool good = true;
        if (name.empty() || has_control(name)) {
            faults.push_back(here + "race " + pc::quoted(name) +
                             ": every row names its race, one line of printable characters");
            good = false;
        }
        if (!combination) {
            faults.push_back(here + "exacta " + pc::quoted(field(exacta)) +
                             ": an exacta is two posts, first and second, such as 2-5");
            good = false;
        }
        // Written as "not above 2" so that a NaN would be refused too; a pay of exactly 2 is also
        // a fault.
        if (!pay || !(*pay > 2)) {
            faults.push_back(here + "pays " + pc::quoted(pay_text) +
                             ": what a $2 ticket pays, stake included, above $2, such as $18.40");
            good = false;
        }
        // A later row for the same race and posts replaces the pay of the earlier one.
        if (good) pays.add(std::string(name), combination->first, combination->second, *pay);
    }
    if (!faults.empty()) return faults;
    return pays;
}

}  // namespace card
