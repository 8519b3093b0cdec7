#include "card/card_session.h"

#include <algorithm>

#include "card/csv_table.h"
#include "card/rate_file.h"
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
std::string line_end_of(std::string_view text) {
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

// The card with columns added at the end of its header, empty in every row.
std::optional<std::string> with_columns(std::string_view held,
                                        const std::vector<std::string>& columns) {
    auto table = read_csv(held);
    if (!std::holds_alternative<std::vector<CsvRecord>>(table)) return std::nullopt;
    const std::string end = line_end_of(held);
    std::string out;
    bool first = true;
    for (CsvRecord& record : std::get<std::vector<CsvRecord>>(table)) {
        for (const std::string& c : columns) record.fields.push_back(first ? c : "");
        out += csv_line(record.fields, end);
        first = false;
    }
    return out;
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
        s.race_ = records.size() > 1 ? records.back().fields[race_at - header.begin()]
                                     : std::string(kDefaultRace);
    }
    for (Race& r : std::get<std::vector<Race>>(card))
        if (r.name == s.race_)
            for (Placing& p : r.placings) s.entrants_.push_back(std::move(p.entrant));
    return s;
}

std::optional<Entrant> CardSession::rated(const Values& row, std::string& why) const {
    // Checked in the card's own columns: every one the program knows, the race too.
    std::vector<std::string> header = header_;
    for (const auto& [column, value] : row)
        if (!value.empty() && !in(header, column)) {
            why = "the card has no column " + column;
            return std::nullopt;
        }
    const std::vector<std::string> fields = fields_for(header, row, race_);
    auto result = rules_->rate(Row(header, fields));
    if (auto* refused = std::get_if<std::vector<Refusal>>(&result)) {
        const Refusal& r = refused->front();
        why = r.column + " " + pc::quoted(r.value) + ": " + r.message;
        return std::nullopt;
    }
    return std::get<Entrant>(std::move(result));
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
            end = line_end_of(held);
            if (held.back() != '\n' && held.back() != '\r') prefix = end;
        }
        for (const auto& [column, value] : row)
            if (!value.empty() && !in(header, column)) missing.push_back(column);
        if (!missing.empty()) return std::string();
        const std::vector<std::string> fields = fields_for(header, row, race_);
        auto result = rules_->rate(Row(header, fields));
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
        const std::string end = line_end_of(held);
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
        auto card = read_card(text, source_, *rules_, Entrants::may_be_none);
        if (auto* races = std::get_if<std::vector<Race>>(&card)) {
            std::vector<Entrant> entrants;
            for (Race& r : *races)
                if (r.name == race_)
                    for (Placing& p : r.placings) entrants.push_back(std::move(p.entrant));
            for (const Values& row : held_) {
                std::string why;
                if (auto e = rated(row, why)) entrants.push_back(std::move(*e));
            }
            return {race_, rank(std::move(entrants))};
        }
    }
    // A card that cannot be read now (an editor has it half saved): what this run knows.
    return {race_, rank(entrants_)};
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
