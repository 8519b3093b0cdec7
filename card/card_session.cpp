#include "card/card_session.h"

#include <algorithm>

#include "card/card_index.h"
#include "card/csv_table.h"
#include "card/rate_file.h"
#include "card/shown_rows.h"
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

// Whether the text has a line of exactly these bytes (its line end included).
bool has_line(std::string_view text, std::string_view line) {
    for (size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + 1))
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') return true;
    return false;
}

// The race a held row was typed for: its own, or the race at hand.
std::string race_of_row(const std::vector<std::pair<std::string, std::string>>& row,
                        const std::string& race) {
    for (const auto& [column, value] : row)
        if (column == kRaceColumn) return value;
    return race;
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

// A record's fields as they stand in its bytes (without its line end), quotes and all.
std::vector<std::string_view> raw_fields(std::string_view row) {
    std::vector<std::string_view> out;
    size_t i = 0;
    for (;;) {
        const size_t from = i;
        if (i < row.size() && row[i] == '"') {
            for (++i; i < row.size(); ++i)
                if (row[i] == '"') {
                    if (i + 1 < row.size() && row[i + 1] == '"')
                        ++i;
                    else
                        break;
                }
            if (i < row.size()) ++i;
        }
        while (i < row.size() && row[i] != ',') ++i;
        out.push_back(row.substr(from, i - from));
        if (i >= row.size()) return out;
        ++i;
    }
}

// The card with columns added at the end of its header, empty in every row: each record's
// bytes kept as they are, a field added before its line end (and the cells a spreadsheet left
// off after its last named column, so that the rows keep the header's shape). Empty cells a
// spreadsheet left at the end of the header take the new names first, where no row holds
// anything under them, so that they stay at the end and are still read past as such.
std::optional<std::string> with_columns(std::string_view held,
                                        const std::vector<std::string>& columns) {
    auto table = read_csv(held);
    if (!std::holds_alternative<std::vector<CsvRecord>>(table)) return std::nullopt;
    const auto& records = std::get<std::vector<CsvRecord>>(table);
    if (records.empty()) return std::nullopt;
    const std::vector<std::string>& header = records.front().fields;
    const size_t cells = header.size();
    size_t named = cells;
    while (named > 0 && header[named - 1].empty()) --named;
    for (size_t r = 1; r < records.size() && named < cells; ++r)
        for (size_t i = named; i < std::min(cells, records[r].fields.size()); ++i)
            if (!records[r].fields[i].empty()) named = cells;
    const size_t filled = std::min(cells - named, columns.size());
    std::string out;
    size_t at = 0;
    bool first = true;
    for (const CsvRecord& record : records) {
        const std::string_view bytes = held.substr(record.begin, record.end - record.begin);
        const std::string_view end = line_end_of(bytes);
        if (first) {
            const std::vector<std::string_view> raw =
                raw_fields(bytes.substr(0, bytes.size() - end.size()));
            out.append(held.substr(at, record.begin - at));
            for (size_t i = 0; i < named; ++i) out.append(i > 0 ? "," : "").append(raw[i]);
            for (size_t i = 0; i < columns.size(); ++i)
                out.append(named + i > 0 ? "," : "").append(csv_field(columns[i]));
            out.append(cells - named - filled, ',');
        } else {
            out.append(held.substr(at, record.end - end.size() - at));
            if (record.fields.size() < cells) out.append(cells - record.fields.size(), ',');
            out.append(columns.size() - filled, ',');
        }
        out.append(end);
        at = record.end;
        first = false;
    }
    out.append(held.substr(at));
    return out;
}

// A row changed as the program writes rows: its own columns written afresh, quoted only where
// they must be; the columns of the user's own as they stood, byte for byte.
std::string changed_row(std::string_view row, const std::vector<std::string>& header,
                        const std::vector<std::string>& fields, const CardRules& rules,
                        std::string_view line_end) {
    const std::vector<std::string_view> raw = raw_fields(row);
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        const bool own = i < header.size() && is_card_column(rules, header[i]);
        if (!own && i < raw.size())
            out.append(raw[i]);
        else
            out += csv_field(fields[i]);
    }
    return out.append(line_end);
}

// A card file, by its path: before each change the path is looked at again, so that a file
// an editor saved over the one held gets the change instead of the one held. A file moved away
// or deleted is gone: it is said to be, and nothing is made in its place, except for an animal
// typed in, which would otherwise be lost.
class FileStore : public CardStore {
  public:
    FileStore(std::string path, std::unique_ptr<pc::AppendFile> file)
        : path_(std::move(path)), file_(std::move(file)) {}

    std::string read(std::string& text) override {
        const StoreChange done = change(
            [&] {
                return file_->append_after([&](std::string_view held) {
                    text.assign(held);
                    return std::string();
                });
            },
            false);
        return done.why;
    }

    bool gone() const override { return gone_; }

    StoreChange append(const std::function<std::string(std::string_view)>& more) override {
        return change([&] { return file_->append_after(more); }, true);
    }

    StoreChange replace(const std::function<std::optional<std::string>(std::string_view)>& next,
                        std::string* written) override {
        return change([&] { return file_->replace_after(next, written); }, false);
    }

    std::optional<std::string> stamp() override {
        // What a program that takes no lock appended to the card this run replaced goes in
        // first; the card is then read again, whatever it was last read or written as.
        if (file_ && file_->look_back()) return std::nullopt;
        return stamp_text(pc::stamp_of(path_));
    }

    std::optional<std::string> stamp_left() override {
        // Nothing known: the card is read again at the next look.
        if (!file_ || !file_->stamp_left().found) return std::nullopt;
        return stamp_text(file_->stamp_left());
    }

    void discard() override {
        file_.reset();
        pc::remove_file(path_);
    }

  private:
    static std::string stamp_text(const pc::FileStamp& s) {
        if (!s.found) return std::string();
        return std::to_string(s.device) + ":" + std::to_string(s.file) + ":" +
               std::to_string(s.size) + ":" + std::to_string(s.written);
    }

    StoreChange change(const std::function<pc::FileChange()>& act, bool make) {
        gone_ = false;
        for (int tries = 0; tries < 5; ++tries) {
            if (!file_) {
                pc::AppendFile::Opened opened = pc::AppendFile::open(path_, make);
                if (!opened.file) {
                    gone_ = !make && pc::stamp_of(path_) == pc::FileStamp{};
                    if (gone_)
                        return {"the card is gone: nothing is at " + pc::escaped(path_, 4096) +
                                    " now (moved away or deleted); nothing was made there",
                                true, true};
                    return {opened.error, true};
                }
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
    bool gone_ = false;
};

// The rows of a card as the index has them.
RowsNow rows_now(const CardIndex& index, std::string_view text) {
    const auto records = index.records();
    return {records.size(), [records, text](size_t i) {
                return ShownRow{CardIndex::row_text(text, records[i]),
                                static_cast<int>(records[i].line)};
            }};
}

std::string first_fault(const std::vector<std::string>& faults) {
    std::string why = "the card no longer reads as --rate reads it: " + faults.front();
    if (faults.size() > 1) why += " (and " + std::to_string(faults.size() - 1) + " more)";
    return why;
}

}  // namespace

// The card as last read, and where each of its rows is.
struct CardSession::Seen {
    std::string text;
    CardIndex index;
};

CardSession::CardSession() : seen_(std::make_unique<Seen>()) {}
CardSession::CardSession(CardSession&&) noexcept = default;
CardSession& CardSession::operator=(CardSession&&) noexcept = default;
CardSession::~CardSession() = default;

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
    s.stamp_ = s.store_->stamp_left();
    CardIndex index(existing, source, rules);
    if (!index.faults().empty()) return CardRefusal{kExitDataError, index.faults()};
    if (!index.has_race_column()) {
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
        const auto records = index.records();
        for (size_t r = records.size(); r-- > 0;)
            if (records[r].race != CardIndex::kNoRace) {
                s.race_ = index.races()[records[r].race].name;
                break;
            }
    }
    s.seen_->text = std::move(existing);
    s.seen_->index = std::move(index);
    return s;
}

void CardSession::take(std::string text) {
    CardIndex index(text, source_, *rules_);
    if (!index.faults().empty()) {
        // What the card last held that read is kept to show; the faults say why no more.
        faults_ = index.faults();
        return;
    }
    faults_.clear();
    seen_->text = std::move(text);
    seen_->index = std::move(index);
}

CardSession::Reading CardSession::read_again() {
    std::optional<std::string> stamp = store_->stamp();
    if (stamp && stamp_ && *stamp == *stamp_ && !gone_) return Reading::same;
    std::string text;
    if (std::string why = store_->read(text); !why.empty()) {
        gone_ = store_->gone();
        why_unread_ = gone_ ? std::string() : why;
        stamp_.reset();
        return gone_ ? Reading::gone : Reading::unreadable;
    }
    const bool was_faulty = !faults_.empty(), was_away = gone_ || !why_unread_.empty();
    gone_ = false;
    why_unread_.clear();
    stamp_ = store_->stamp_left();
    if (text == seen_->text) {
        faults_.clear();
        return was_faulty || was_away ? Reading::read_again : Reading::same;
    }
    take(std::move(text));
    return faults_.empty() ? Reading::read_again : Reading::refused;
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

Race CardSession::race_of(std::string name, std::vector<Entrant> entrants) const {
    if (weights_) weigh(entrants, *weights_);
    return make_race(std::move(name), std::move(entrants));
}

std::optional<int64_t> CardSession::rating_of(const CardRow& row) const {
    Values values;
    for (const CardValue& v : row) values.emplace_back(std::string(v.column), v.value);
    std::string why;
    const std::optional<Entrant> e = rated(values, why);
    if (!e) return std::nullopt;
    return e->rating();
}

StoreChange CardSession::write(const Values& row, Wrote* how, bool unless_there) {
    Wrote ignored;
    if (!how) how = &ignored;
    *how = {};
    std::string refusal;
    bool card_refused = false;
    std::vector<std::string> missing;
    std::string added;  // the row's bytes, where the card was as last read
    size_t grew_at = 0;
    const StoreChange done = store_->append([&](std::string_view held) {
        std::vector<std::string> header = header_;
        std::string prefix, end = "\n";
        const bool as_seen = held == seen_->text;
        if (blank(held)) {
            // Deleted, emptied or new: the card starts again with its header.
            prefix = csv_line(header_, end);
        } else {
            CardIndex now;
            const CardIndex* index = &seen_->index;
            if (!as_seen) {
                now = CardIndex(held, source_, *rules_);
                index = &now;
            }
            if (!index->faults().empty()) {
                refusal = first_fault(index->faults());
                card_refused = true;
                return std::string();
            }
            header = index->header();
            end = index->line_end();
            if (held.back() != '\n' && held.back() != '\r') prefix = end;
        }
        // The race goes in the race column where the card has one: a card without one is no
        // card of races, and gains none.
        for (const auto& [column, value] : row)
            if (!value.empty() && !in(header, column) && column != kRaceColumn)
                missing.push_back(column);
        if (!missing.empty()) return std::string();
        const std::vector<std::string> fields = fields_for(header, row, race_);
        auto result = read_entrant(Row(header, fields), *rules_);
        if (auto* refused = std::get_if<std::vector<Refusal>>(&result)) {
            const Refusal& r = refused->front();
            refusal = r.column + " " + pc::quoted(r.value) + ": " + r.message;
            return std::string();
        }
        const std::string line = csv_line(fields, end);
        if (unless_there && has_line(held, line)) {
            how->already = true;
            return std::string();
        }
        std::string bytes = prefix + line;
        // The card as it is now, once the row is in: what was last read and the row, or the
        // card as another program has left it, which is read again.
        if (as_seen && !blank(held)) {
            grew_at = held.size();
            added = bytes;
        } else {
            grew_at = 0;
        }
        return bytes;
    });
    if (!done.why.empty()) return done;
    // A card that no longer reads is not written to: the row is held until it does.
    if (card_refused) return {refusal, true};
    if (!refusal.empty()) {
        how->refused = true;
        return {refusal, false};
    }
    if (how->already) return {};
    if (missing.empty()) {
        seen_->text += added;
        if (grew_at == 0 || !seen_->index.appended(seen_->text, grew_at)) {
            stamp_.reset();  // read again at the next look
            read_again();
        } else {
            faults_.clear();
            stamp_ = store_->stamp_left();
        }
        return {};
    }
    // The card lacks columns this row needs (an older card without the tier columns): they
    // are added, empty in every other row, and the row goes in after.
    const StoreChange widened =
        store_->replace([&](std::string_view held) -> std::optional<std::string> {
            return with_columns(held, missing);
        });
    if (!widened.why.empty()) return widened;
    missing.clear();
    // Changed meanwhile into a card that does not read (or emptied): the row is not lost but
    // held, as for any card that cannot take it.
    std::string unread;
    const StoreChange appended = store_->append([&](std::string_view held) {
        if (blank(held)) {
            unread = "the card was emptied as its columns were added";
            return std::string();
        }
        const CardIndex now(held, source_, *rules_);
        if (!now.faults().empty()) {
            unread = first_fault(now.faults());
            return std::string();
        }
        const std::string prefix = held.back() != '\n' && held.back() != '\r' ? now.line_end() : "";
        return prefix + csv_line(fields_for(now.header(), row, race_), now.line_end());
    });
    stamp_.reset();  // read again at the next look
    if (appended.why.empty() && !unread.empty()) return {unread, true};
    return appended;
}

std::string CardSession::keep(const CardRow& row) {
    Values values;
    for (const CardValue& v : row) values.emplace_back(std::string(v.column), v.value);
    std::string why;
    std::optional<Entrant> entrant = rated(values, why);
    if (!entrant) return why;
    // The race it was typed for goes with it, wherever it is held.
    values.emplace_back(std::string(kRaceColumn), race_);
    // Rows held from before go first, in the order they were typed: while one cannot go, this
    // one waits behind it.
    if (!held_.empty() && !write_held().empty() && held_unreachable_) {
        hold(std::move(values));
        return held_why_;
    }
    Wrote how;
    const StoreChange done = write(values, &how);
    if (done.why.empty()) {
        ++kept_;
        return {};
    }
    if (!how.refused) hold(std::move(values));
    return done.why;
}

void CardSession::hold(Values values) {
    Held held{std::move(values), false, false};
    if (held_file_) {
        held_file_why_ = held_file_->hold(held.values, header_);
        held.filed = held_file_why_.empty();
    }
    held_.push_back(std::move(held));
}

bool CardSession::on_card(const Values& row) const {
    if (seen_->index.header().empty()) return false;
    const std::string line =
        csv_line(fields_for(seen_->index.header(), row, race_), seen_->index.line_end());
    return has_line(seen_->text, line);
}

void CardSession::let_go_held() {
    if (!held_file_) return;
    read_again();
    held_file_->let_go([&](const HeldValues& row) {
        if (!on_card(row)) return false;
        // A row still held here stays in the file with it.
        return std::none_of(held_.begin(), held_.end(), [&](const Held& h) {
            return h.filed &&
                   fields_for(header_, h.values, race_) == fields_for(header_, row, race_);
        });
    });
}

void CardSession::hold_rows_in(HeldRowsFile file) {
    held_file_ = std::move(file);
    std::string why;
    const std::vector<HeldValues> rows = held_file_->rows(why);
    if (!why.empty()) {
        notice_ = "The held rows' file " + held_file_->shown() + " cannot be read: " + why;
        return;
    }
    // Held before any of this run's, in the order they were held.
    std::vector<Held> earlier;
    for (const HeldValues& row : rows)
        if (!on_card(row)) earlier.push_back({row, true, true});
    const int taken = static_cast<int>(earlier.size());
    held_.insert(held_.begin(), std::make_move_iterator(earlier.begin()),
                 std::make_move_iterator(earlier.end()));
    const int kept_before = kept_;
    write_held();
    // Those found on the card already (a run that ended before it could let them go) go too.
    let_go_held();
    if (taken == 0) return;
    const int now_kept = kept_ - kept_before;
    const int still = static_cast<int>(
        std::count_if(held_.begin(), held_.end(), [](const Held& h) { return h.earlier; }));
    auto rows_text = [](int n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); };
    notice_ = rows_text(taken) + " held in " + held_file_->shown();
    if (still == 0)
        notice_ += (taken == 1 ? " is" : " are") + std::string(" on the card now.");
    else
        notice_ += ": " + std::to_string(now_kept) + " on the card now, " + std::to_string(still) +
                   " held still (" + held_why_ + ").";
}

std::optional<std::string> CardSession::held_in() const {
    if (!held_file_ || held_.empty() || !held_.back().filed) return std::nullopt;
    return held_file_->shown();
}

int CardSession::held_in_memory() const {
    return static_cast<int>(
        std::count_if(held_.begin(), held_.end(), [](const Held& h) { return !h.filed; }));
}

std::string CardSession::held_in_memory_card() const {
    if (held_in_memory() == 0) return {};
    std::string out = csv_line(header_, "\n");
    for (const Held& h : held_)
        if (!h.filed) out += csv_line(fields_for(header_, h.values, race_), "\n");
    return out;
}

std::string CardSession::file_held_rows() {
    if (!held_file_) return "no file to hold them in";
    for (Held& h : held_) {
        if (h.filed) continue;
        held_file_why_ = held_file_->hold(h.values, header_);
        if (!held_file_why_.empty()) return held_file_why_;
        h.filed = true;
    }
    return {};
}

Race CardSession::race() {
    read_again();
    return race_named(race_);
}

std::vector<RaceSummary> CardSession::races() const {
    std::vector<RaceSummary> out;
    for (const CardIndex::RaceInfo& r : seen_->index.races())
        out.push_back(
            {r.name, static_cast<int>(r.entrants), static_cast<int>(r.scratched), r.finished > 0});
    for (const Held& h : held_) {
        const std::string race = race_of_row(h.values, race_);
        auto at = std::find_if(out.begin(), out.end(),
                               [&](const RaceSummary& r) { return r.name == race; });
        if (at == out.end()) at = out.insert(out.end(), {race});
        ++at->entrants;
    }
    return out;
}

Race CardSession::race_named(std::string_view name) const {
    std::vector<Entrant> entrants;
    std::vector<std::string> warnings;
    if (auto r = seen_->index.race_named(name))
        entrants = seen_->index.entrants(seen_->text, *r, &warnings);
    for (const Held& h : held_) {
        if (race_of_row(h.values, race_) != name) continue;
        std::string why;
        if (auto e = rated(h.values, why)) entrants.push_back(std::move(*e));
    }
    Race race = race_of(std::string(name), std::move(entrants));
    race.warnings = std::move(warnings);
    return race;
}

std::optional<std::string> CardSession::header_warning() const {
    return seen_->index.header_warning();
}

std::optional<Values> CardSession::row_at(int line) const {
    const CardIndex::Record* r = seen_->index.at_line(line);
    if (!r) return std::nullopt;
    const std::vector<std::string> fields =
        row_fields(std::string_view(seen_->text).substr(r->begin, r->end - r->begin));
    const std::vector<std::string>& header = seen_->index.header();
    if (fields.size() > header.size()) return std::nullopt;
    Values values;
    for (size_t i = 0; i < fields.size(); ++i) values.emplace_back(header[i], fields[i]);
    return values;
}

std::string CardSession::row_bytes(int line) const {
    const CardIndex::Record* r = seen_->index.at_line(line);
    return r ? std::string(CardIndex::row_text(seen_->text, *r)) : std::string();
}

int CardSession::line_of(std::string_view bytes, int near) const {
    if (bytes.empty()) return 0;
    const ShownRow shown[] = {{bytes, near}};
    auto found = find_shown_rows(rows_now(seen_->index, seen_->text), shown);
    if (auto* at = std::get_if<std::vector<size_t>>(&found))
        return static_cast<int>(seen_->index.records()[at->front()].line);
    return 0;
}

std::string CardSession::change(std::span<const RowChange> changes) {
    if (changes.empty()) return {};
    // Each row as the board was shown it.
    std::vector<std::string> was;
    std::vector<ShownRow> shown;
    for (const RowChange& c : changes) {
        was.push_back(c.line > 1 ? row_bytes(c.line) : std::string());
        if (was.back().empty()) return "that row is not yet on the card";
    }
    for (size_t k = 0; k < changes.size(); ++k) shown.push_back({was[k], changes[k].line});

    std::string why;
    std::string written;
    std::string now_text;  // the card as another program left it, where a change is refused
    bool as_seen = false;  // the card was as last read, and the index follows the change
    struct Edit {
        size_t record;
        uint32_t begin, end;
        std::string bytes;
        std::string old;  // the row's bytes before, its line end included
    };
    std::vector<Edit> edits;
    size_t made = 0;  // the size of the card as the change made it
    const StoreChange done = store_->replace(
        [&](std::string_view held) -> std::optional<std::string> {
            as_seen = held == seen_->text;
            CardIndex fresh;
            const CardIndex* index = &seen_->index;
            if (!as_seen) {
                fresh = CardIndex(held, source_, *rules_);
                index = &fresh;
            }
            if (!index->faults().empty()) {
                why = first_fault(index->faults());
                faults_ = index->faults();
                return std::nullopt;
            }
            auto found = find_shown_rows(rows_now(*index, held), shown);
            if (auto* fault = std::get_if<std::string>(&found)) {
                why = *fault;
                if (!as_seen) now_text.assign(held);
                return std::nullopt;
            }
            const std::vector<size_t>& rows = std::get<std::vector<size_t>>(found);
            // The columns the card lacks are added first, empty in every row, which keeps the
            // rows in their order.
            std::vector<std::string> missing;
            const std::vector<std::string>& header = index->header();
            for (const RowChange& c : changes)
                for (const auto& [column, value] : c.values)
                    if (!in(header, column) && !in(missing, column) && !value.empty())
                        missing.push_back(column);
            std::string widened;
            std::string_view text = held;
            if (!missing.empty()) {
                auto wider = with_columns(held, missing);
                if (!wider) return std::nullopt;
                widened = std::move(*wider);
                fresh = CardIndex(widened, source_, *rules_);
                index = &fresh;
                text = widened;
                as_seen = false;
            }
            const std::vector<std::string>& columns = index->header();
            for (size_t k = 0; k < changes.size(); ++k) {
                const CardIndex::Record& record = index->records()[rows[k]];
                const std::string_view bytes = text.substr(record.begin, record.end - record.begin);
                Edit edit{rows[k], record.begin, record.end, {}, std::string(bytes)};
                if (!changes[k].withdraw) {
                    std::vector<std::string> fields = row_fields(bytes);
                    fields.resize(std::max(fields.size(), columns.size()));
                    for (const auto& [column, value] : changes[k].values)
                        for (size_t i = 0; i < columns.size(); ++i)
                            if (columns[i] == column) fields[i] = value;
                    auto checked = read_entrant(Row(columns, fields), *rules_);
                    if (auto* refused = std::get_if<std::vector<Refusal>>(&checked)) {
                        const Refusal& r = refused->front();
                        why = r.column + " " + pc::quoted(r.value) + ": " + r.message;
                        if (!as_seen && missing.empty()) now_text.assign(held);
                        return std::nullopt;
                    }
                    fields.resize(row_fields(bytes).size());
                    edit.bytes = changed_row(CardIndex::row_text(text, record), columns, fields,
                                             *rules_, line_end_of(bytes));
                }
                edits.push_back(std::move(edit));
            }
            std::sort(edits.begin(), edits.end(),
                      [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
            // The card as last read is not held a third time meanwhile: a season's card is
            // megabytes. It is the card held, as this change finds it, and is read again if the
            // change cannot be made.
            if (as_seen) std::string().swap(seen_->text);
            std::string out;
            size_t grows = text.size();
            for (const Edit& e : edits) grows = grows - (e.end - e.begin) + e.bytes.size();
            out.reserve(grows);
            size_t at = 0;
            for (const Edit& e : edits) {
                out.append(text.substr(at, e.begin - at)).append(e.bytes);
                at = e.end;
            }
            out.append(text.substr(at));
            made = out.size();
            return std::optional<std::string>(std::move(out));
        },
        &written);
    if (!done.why.empty() || !why.empty()) {
        if (!now_text.empty()) {
            // Refused on a card changed meanwhile: the board shows it as it is now.
            take(std::move(now_text));
            stamp_ = store_->stamp_left();
        } else if (seen_->text.empty() && as_seen) {
            stamp_.reset();
            read_again();
        }
        if (done.gone) gone_ = true;
        return !done.why.empty() ? done.why : why;
    }
    // Rows another program appended meanwhile without the lock came in after the change: the
    // card is then read whole.
    bool followed = as_seen && written.size() == made;
    if (followed)
        for (auto e = edits.rbegin(); e != edits.rend() && followed; ++e)
            followed = seen_->index.changed(e->record, e->old, e->bytes);
    if (followed) {
        seen_->text = std::move(written);
        faults_.clear();
    } else {
        take(std::move(written));
    }
    stamp_ = store_->stamp_left();
    return {};
}

std::string CardSession::write_held() {
    held_unreachable_ = false;
    held_why_.clear();
    std::string refused;
    bool let_go = false;
    for (size_t i = 0; i < held_.size();) {
        Wrote how;
        // A row of an earlier run may have reached the card before that run could say so.
        const StoreChange done = write(held_[i].values, &how, held_[i].earlier);
        if (!done.why.empty()) {
            if (how.refused) {
                // The card as it is now refuses this row itself: it stays held, and the rows
                // after it go on.
                if (refused.empty()) refused = done.why;
                ++i;
                continue;
            }
            held_unreachable_ = true;
            held_why_ = done.why;
            break;
        }
        let_go = let_go || held_[i].filed;
        if (!how.already) ++kept_;
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (let_go) let_go_held();
    if (held_why_.empty()) held_why_ = refused;
    return held_why_;
}

std::string CardSession::held_card() const {
    if (held_.empty()) return {};
    std::string out = csv_line(header_, "\n");
    for (const Held& h : held_) out += csv_line(fields_for(header_, h.values, race_), "\n");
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

namespace card {

std::string CardSession::read_pays_again() {
    if (!pays_file_) return {};
    std::string text;
    if (std::string why = read_card_text(*pays_file_, rules_->program, nullptr, text); !why.empty())
        return why;
    auto read = read_exacta_pays(text, *pays_file_);
    if (auto* faults = std::get_if<std::vector<std::string>>(&read))
        return faults->front() + (faults->size() > 1
                                      ? " (and " + std::to_string(faults->size() - 1) + " more)"
                                      : std::string());
    pays_ = std::get<ExactaPays>(std::move(read));
    return {};
}

}  // namespace card
