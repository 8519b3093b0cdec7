#include "card/card_session.h"

#include <algorithm>

#include "card/csv_table.h"
#include "card/rate_file.h"
#include "kit/text.h"
#include "pc/files/append_file.h"
#include "pc/quoted.h"
#include "pc/utf8.h"

namespace card {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

std::string csv_line(const std::vector<std::string>& fields, std::string_view line_end) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += csv_field(fields[i]);
    }
    return out + std::string(line_end);
}

// The line end a card already uses: CRLF where its first line has one.
std::string card_line_end(std::string_view text) {
    const size_t nl = text.find('\n');
    return nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
}

bool blank(std::string_view text) {
    return text.find_first_not_of("\r\n") == std::string_view::npos;
}

bool in(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The row's values in the order of `header`, its race in the race column.
std::vector<std::string> fields_for(const std::vector<std::string>& header, const Values& row,
                                    const std::string& race) {
    std::vector<std::string> fields;
    for (const std::string& column : header) {
        std::string value;
        if (column == kRaceColumn) value = race;
        for (const auto& [name, v] : row)
            if (name == column) value = v;
        fields.push_back(std::move(value));
    }
    return fields;
}

// The card with columns added at the end of its header, empty in every row: each record's
// bytes kept as they are, a field added before its line end.
std::optional<std::string> with_columns(std::string_view held,
                                        const std::vector<std::string>& columns) {
    auto table = read_csv(held);
    if (!std::holds_alternative<std::vector<CsvRecord>>(table)) return std::nullopt;
    std::string out;
    size_t at = 0;
    bool first = true;
    for (const CsvRecord& record : std::get<std::vector<CsvRecord>>(table)) {
        const std::string_view bytes = held.substr(record.begin, record.end - record.begin);
        const std::string_view end = line_end_of(bytes);
        out.append(held.substr(at, record.end - end.size() - at));
        for (const std::string& c : columns) out += ',' + (first ? csv_field(c) : std::string());
        out.append(end);
        at = record.end;
        first = false;
    }
    out.append(held.substr(at));
    return out;
}

// A record's bytes without its line end.
std::string_view record_text(std::string_view text, const CsvRecord& record) {
    const std::string_view bytes = text.substr(record.begin, record.end - record.begin);
    return bytes.substr(0, bytes.size() - line_end_of(bytes).size());
}

// A race's entrants, starters and scratched, in the card's order.
std::vector<Entrant> entrants_of(Race&& race) {
    std::vector<Entrant> all;
    for (Placing& p : race.placings) all.push_back(std::move(p.entrant));
    for (Entrant& e : race.scratched) all.push_back(std::move(e));
    std::stable_sort(all.begin(), all.end(),
                     [](const Entrant& a, const Entrant& b) { return a.line < b.line; });
    return all;
}

// A card file, by its path: before each change the path is looked at again, so that a file
// an editor saved over the one held, or deleted, gets the row instead of the one held.
class FileStore : public CardStore {
  public:
    FileStore(std::string path, std::unique_ptr<pc::AppendFile> file)
        : path_(std::move(path)), file_(std::move(file)) {}

    std::string read(std::string& text) override {
        const StoreChange done = append([&](std::string_view held) {
            text.assign(held);
            return std::string();
        });
        return done.why;
    }

    StoreChange append(const std::function<std::string(std::string_view)>& more) override {
        return change([&] { return file_->append_after(more); });
    }

    StoreChange replace(
        const std::function<std::optional<std::string>(std::string_view)>& next) override {
        return change([&] { return file_->replace_after(next); });
    }

    void discard() override {
        file_.reset();
        pc::remove_file(path_);
    }

  private:
    StoreChange change(const std::function<pc::FileChange()>& act) {
        for (int tries = 0; tries < 5; ++tries) {
            if (!file_) {
                pc::AppendFile::Opened opened = pc::AppendFile::open(path_);
                if (!opened.file) return {opened.error, true};
                file_ = std::move(opened.file);
            }
            const pc::FileChange done = act();
            if (done.outcome == pc::FileChange::moved) {
                file_.reset();  // the path names another file now: that one it is
                continue;
            }
            return {done.why, false};
        }
        return {"the file keeps being replaced", true};
    }

    std::string path_;
    std::unique_ptr<pc::AppendFile> file_;
};

}  // namespace

std::variant<CardSession, CardRefusal> CardSession::start(std::string_view source,
                                                          std::optional<std::string> race,
                                                          const CardRules& rules,
                                                          std::unique_ptr<CardStore> store) {
    const std::string at(source);
    const std::string program(rules.program);
    if (race) race = kit::trimmed(*race);  // as the card reader takes a race's name
    if (race && (race->empty() || !pc::valid_utf8(*race) || has_control(*race)))
        return CardRefusal{2, {program + ": a race is named in printable UTF-8 text"}};
    CardSession s;
    s.rules_ = &rules;
    s.source_ = at;
    s.store_ = std::move(store);
    s.header_.emplace_back(kRaceColumn);
    if (!rules.header.empty()) {
        for (std::string_view c : rules.header) s.header_.emplace_back(c);
    } else {
        for (std::string_view c : rules.columns) s.header_.emplace_back(c);
        for (std::string_view c : rules.optional) s.header_.emplace_back(c);
    }

    // A card that holds nothing gets its header at once, under the lock, so that of two runs
    // starting on a new file at the same moment only the first writes one.
    const StoreChange headed = s.store_->append([&](std::string_view held) {
        if (!blank(held)) return std::string();
        s.header_written_ = true;
        return csv_line(s.header_, "\n");
    });
    if (!headed.why.empty())
        return CardRefusal{
            headed.unreachable ? kExitNoInput : kExitWriteFailed,
            {program + ": cannot write " + pc::escaped(at, 4096) + ": " + headed.why}};
    std::string existing;
    if (std::string why = s.store_->read(existing); !why.empty())
        return CardRefusal{kExitNoInput,
                           {program + ": cannot read " + pc::escaped(at, 4096) + ": " + why}};

    auto table = read_csv(existing);
    if (auto* bad = std::get_if<CsvFault>(&table))
        return CardRefusal{kExitDataError, {csv_fault_line(*bad, source)}};
    const auto& records = std::get<std::vector<CsvRecord>>(table);
    auto card = read_card(records, source, rules, Entrants::may_be_none);
    if (auto* faults = std::get_if<std::vector<std::string>>(&card))
        return CardRefusal{kExitDataError, std::move(*faults)};
    const std::vector<std::string>& header = records.front().fields;
    const auto race_at = std::find(header.begin(), header.end(), kRaceColumn);
    if (race_at == header.end()) {
        if (race && *race != kDefaultRace)
            return CardRefusal{kExitDataError,
                               {pc::escaped(at, 4096) +
                                ": the card has no race column, so its entrants are all "
                                "in race 1; a card for --race " +
                                *race + " needs one"}};
        s.race_ = std::string(kDefaultRace);
    } else if (race) {
        s.race_ = *race;
    } else {
        // The last row that names its race (a spreadsheet's empty rows name none).
        s.race_ = std::string(kDefaultRace);
        for (size_t r = records.size(); r-- > 1;) {
            const std::string named = kit::trimmed(records[r].fields[race_at - header.begin()]);
            if (!named.empty()) {
                s.race_ = named;
                break;
            }
        }
    }
    for (Race& r : std::get<std::vector<Race>>(card))
        if (r.name == s.race_) s.entrants_ = entrants_of(std::move(r));
    return s;
}

std::optional<Entrant> CardSession::rated(const Values& row, std::string& why) const {
    // Checked in the card's own columns: every one the program knows, the race too, and the
    // variant, which a card gains with the first one given.
    std::vector<std::string> header = header_;
    for (const auto& [column, value] : row)
        if (!value.empty() && !in(header, column)) {
            if (column != kVariantColumn || !rules_->variant.taken()) {
                why = "the card has no column " + column;
                return std::nullopt;
            }
            header.push_back(column);
        }
    const std::vector<std::string> fields = fields_for(header, row, race_);
    auto result = read_entrant(Row(header, fields), *rules_);
    if (auto* refused = std::get_if<std::vector<Refusal>>(&result)) {
        const Refusal& r = refused->front();
        why = r.column + " " + pc::quoted(r.value) + ": " + r.message;
        return std::nullopt;
    }
    Entrant e = std::get<Entrant>(std::move(result));
    if (weights_) e.weighted = odds::weighted_rating(e.breakdown.points, *weights_);
    return e;
}

Race CardSession::race_of(std::vector<Entrant> entrants) const {
    if (weights_) weigh(entrants, *weights_);
    return make_race(race_, std::move(entrants));
}

std::optional<int64_t> CardSession::rating_of(const CardRow& row) const {
    Values values;
    for (const CardValue& v : row) values.emplace_back(std::string(v.column), v.value);
    std::string why;
    const std::optional<Entrant> e = rated(values, why);
    if (!e) return std::nullopt;
    return e->rating();
}

StoreChange CardSession::write(const Values& row) {
    std::string refusal;
    std::vector<std::string> missing;
    const StoreChange done = store_->append([&](std::string_view held) {
        std::vector<std::string> header = header_;
        std::string prefix, end = "\n";
        if (blank(held)) {
            // Deleted, emptied or new: the card starts again with its header.
            prefix = csv_line(header_, end);
        } else {
            auto table = read_csv(held);
            if (auto* bad = std::get_if<CsvFault>(&table)) {
                refusal = "the card no longer reads: " + csv_fault_line(*bad, source_);
                return std::string();
            }
            header = std::get<std::vector<CsvRecord>>(table).front().fields;
            end = card_line_end(held);
            if (held.back() != '\n' && held.back() != '\r') prefix = end;
        }
        for (const auto& [column, value] : row)
            if (!value.empty() && !in(header, column)) missing.push_back(column);
        if (!missing.empty()) return std::string();
        const std::vector<std::string> fields = fields_for(header, row, race_);
        auto result = read_entrant(Row(header, fields), *rules_);
        if (auto* refused = std::get_if<std::vector<Refusal>>(&result)) {
            const Refusal& r = refused->front();
            refusal = r.column + " " + pc::quoted(r.value) + ": " + r.message;
            return std::string();
        }
        return prefix + csv_line(fields, end);
    });
    if (!done.why.empty()) return done;
    if (!refusal.empty()) return {refusal, false};
    if (missing.empty()) return {};
    // The card lacks columns this row needs (an older card without the tier columns): they
    // are added, empty in every other row, and the row goes in after.
    const StoreChange widened =
        store_->replace([&](std::string_view held) -> std::optional<std::string> {
            return with_columns(held, missing);
        });
    if (!widened.why.empty()) return widened;
    missing.clear();
    return store_->append([&](std::string_view held) {
        if (blank(held)) return std::string();
        auto table = read_csv(held);
        if (!std::holds_alternative<std::vector<CsvRecord>>(table)) return std::string();
        const std::vector<std::string> header =
            std::get<std::vector<CsvRecord>>(table).front().fields;
        const std::string end = card_line_end(held);
        const std::string prefix = held.back() != '\n' && held.back() != '\r' ? end : "";
        return prefix + csv_line(fields_for(header, row, race_), end);
    });
}

std::string CardSession::keep(const CardRow& row) {
    Values values;
    for (const CardValue& v : row) values.emplace_back(std::string(v.column), v.value);
    std::string why;
    std::optional<Entrant> entrant = rated(values, why);
    if (!entrant) return why;
    // Rows held from before go first, in the order they were typed.
    if (!write_held().empty() && held_unreachable_) {
        held_.push_back(std::move(values));
        entrants_.push_back(std::move(*entrant));
        return held_why_;
    }
    const StoreChange done = write(values);
    if (done.unreachable) {
        held_.push_back(std::move(values));
        entrants_.push_back(std::move(*entrant));
        return done.why;
    }
    if (!done.why.empty()) return done.why;
    entrants_.push_back(std::move(*entrant));
    ++kept_;
    return {};
}

Race CardSession::race() const {
    std::string text;
    if (store_->read(text).empty()) {
        seen_ = text;
        auto card = read_card(text, source_, *rules_, Entrants::may_be_none);
        if (auto* races = std::get_if<std::vector<Race>>(&card)) {
            std::vector<Entrant> entrants;
            std::vector<std::string> warnings;
            for (Race& r : *races)
                if (r.name == race_) {
                    warnings = std::move(r.warnings);
                    entrants = entrants_of(std::move(r));
                }
            for (const Values& row : held_) {
                std::string why;
                if (auto e = rated(row, why)) entrants.push_back(std::move(*e));
            }
            Race race = race_of(std::move(entrants));
            race.warnings = std::move(warnings);
            return race;
        }
    }
    // A card that cannot be read now (an editor has it half saved): what this run knows.
    return race_of(entrants_);
}

std::optional<Values> CardSession::row_at(int line) const {
    auto table = read_csv(seen_);
    if (!std::holds_alternative<std::vector<CsvRecord>>(table)) return std::nullopt;
    const auto& records = std::get<std::vector<CsvRecord>>(table);
    for (size_t r = 1; r < records.size(); ++r)
        if (records[r].line == line && records[r].fields.size() == records[0].fields.size()) {
            Values values;
            for (size_t i = 0; i < records[0].fields.size(); ++i)
                values.emplace_back(records[0].fields[i], records[r].fields[i]);
            return values;
        }
    return std::nullopt;
}

std::string CardSession::change(std::span<const RowChange> changes) {
    // Each row as the board was shown it: the one now in the card with the same bytes, at its
    // line if it is still there, else the only one.
    std::vector<std::string> was;
    {
        auto seen = read_csv(seen_);
        if (!std::holds_alternative<std::vector<CsvRecord>>(seen)) return "the card was unreadable";
        for (const RowChange& c : changes) {
            std::string bytes;
            for (const CsvRecord& record : std::get<std::vector<CsvRecord>>(seen))
                if (record.line == c.line && c.line > 1) bytes = record_text(seen_, record);
            if (bytes.empty()) return "that row is not yet on the card";
            was.push_back(std::move(bytes));
        }
    }
    std::string why;
    const StoreChange done =
        store_->replace([&](std::string_view held) -> std::optional<std::string> {
            std::string text(held);
            auto table = read_csv(text);
            if (auto* bad = std::get_if<CsvFault>(&table)) {
                why = "the card no longer reads: " + csv_fault_line(*bad, source_);
                return std::nullopt;
            }
            // Each row found first, as the board saw it, then the columns the card lacks added,
            // empty in every row, which keeps the records in their order.
            std::vector<size_t> found;
            {
                const auto& records = std::get<std::vector<CsvRecord>>(table);
                for (size_t k = 0; k < changes.size(); ++k) {
                    size_t at = 0;
                    int alike = 0;
                    for (size_t r = 1; r < records.size(); ++r) {
                        if (record_text(text, records[r]) != was[k]) continue;
                        at = r;
                        if (records[r].line == changes[k].line) {
                            alike = 1;
                            break;
                        }
                        ++alike;
                    }
                    if (alike != 1) {
                        why =
                            "the row has been changed on the card meanwhile; the board shows it "
                            "as it is now";
                        return std::nullopt;
                    }
                    found.push_back(at);
                }
            }
            std::vector<std::string> missing;
            const std::vector<std::string>& header =
                std::get<std::vector<CsvRecord>>(table).front().fields;
            for (const RowChange& c : changes)
                for (const auto& [column, value] : c.values)
                    if (!in(header, column) && !in(missing, column) && !value.empty())
                        missing.push_back(column);
            if (!missing.empty()) {
                auto widened = with_columns(text, missing);
                if (!widened) return std::nullopt;
                text = std::move(*widened);
                table = read_csv(text);
            }
            const auto& records = std::get<std::vector<CsvRecord>>(table);
            const std::vector<std::string>& columns = records.front().fields;
            struct Edit {
                size_t begin, end;
                std::string bytes;
            };
            std::vector<Edit> edits;
            for (size_t k = 0; k < changes.size(); ++k) {
                const CsvRecord& record = records[found[k]];
                if (changes[k].withdraw) {
                    edits.push_back({record.begin, record.end, ""});
                    continue;
                }
                std::vector<std::string> fields = record.fields;
                for (const auto& [column, value] : changes[k].values)
                    for (size_t i = 0; i < columns.size() && i < fields.size(); ++i)
                        if (columns[i] == column) fields[i] = value;
                auto checked = read_entrant(Row(columns, fields), *rules_);
                if (auto* refused = std::get_if<std::vector<Refusal>>(&checked)) {
                    const Refusal& r = refused->front();
                    why = r.column + " " + pc::quoted(r.value) + ": " + r.message;
                    return std::nullopt;
                }
                const std::string_view end = line_end_of(
                    std::string_view(text).substr(record.begin, record.end - record.begin));
                edits.push_back({record.begin, record.end, csv_line(fields, end)});
            }
            std::sort(edits.begin(), edits.end(),
                      [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
            for (const Edit& e : edits) text.replace(e.begin, e.end - e.begin, e.bytes);
            return text;
        });
    if (!done.why.empty()) return done.why;
    return why;
}

std::string CardSession::write_held() {
    held_unreachable_ = false;
    held_why_.clear();
    while (!held_.empty()) {
        const StoreChange done = write(held_.front());
        if (!done.why.empty()) {
            held_unreachable_ = done.unreachable;
            held_why_ = done.why;
            return done.why;
        }
        held_.erase(held_.begin());
        ++kept_;
    }
    return {};
}

std::string CardSession::held_card() const {
    if (held_.empty()) return {};
    std::string out = csv_line(header_, "\n");
    for (const Values& row : held_) out += csv_line(fields_for(header_, row, race_), "\n");
    return out;
}

void CardSession::discard_if_unused() {
    if (header_written_ && kept_ == 0 && held_.empty()) store_->discard();
}

std::variant<CardSession, CardRefusal> open_card_file(const std::string& path,
                                                      std::optional<std::string> race,
                                                      const CardRules& rules) {
    const std::string program(rules.program);
    pc::AppendFile::Opened opened = pc::AppendFile::open(path);
    if (!opened.file) return CardRefusal{kExitNoInput, {program + ": " + opened.error}};
    auto started = CardSession::start(path, std::move(race), rules,
                                      std::make_unique<FileStore>(path, std::move(opened.file)));
    if (opened.made) {
        // A file of ours that could not be given its header goes again; one that could is
        // made durable with its folder's entry.
        if (std::holds_alternative<CardRefusal>(started))
            pc::remove_file(path);
        else
            pc::sync_folder_of(path);
    }
    return started;
}

}  // namespace card
