/*
 * Keeps byte offsets, line numbers and race numbers for the rows of a card whose text the caller
 * holds. The constructor streams the text once, taking the first record as the header and checking
 * each later one through CardRows. Reading a race's entrants goes back to the bytes at those
 * offsets, so the text passed in must be the one the index currently describes. After an edit,
 * `changed` or `appended` brings offsets, lines and race counts up to date without a full read,
 * and order_races renumbers the races when their order or number may have changed.
 */
#include "card/card_index.h"

#include <algorithm>

#include "card/csv_table.h"

namespace card {
namespace {

// Line ends in a row's bytes: each LF, and each CR without a LF after it.
uint32_t lines_in(std::string_view bytes) {
    // A CRLF counts once, at its LF: "a\r\nb\r" gives 2. Line ends inside a quoted field count
    // too, since a row's line is its line in the file.
    uint32_t n = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        n += bytes[i] == '\n' ||
             (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
    return n;
}

}  // namespace

// Reads the bytes as a small CSV text of their own and takes its first record. Bytes that don't
// parse, or hold no record, give an empty list.
std::vector<std::string> row_fields(std::string_view bytes) {
    auto table = read_csv(bytes);
    auto* records = std::get_if<std::vector<CsvRecord>>(&table);
    if (!records || records->empty()) return {};
    return std::move(records->front().fields);
}

// `rules` is kept by address for later calls, so it must outlive the index.
CardIndex::CardIndex(std::string_view text, std::string_view source, const CardRules& rules)
    : source_(source), rules_(&rules) {
    const size_t nl = text.find('\n');
    line_end_ = nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
    std::vector<std::string_view> fields;
    CsvStream csv;
    const CsvStream::OnRecord each = [&](const CsvRecordView& r) {
        if (!rows_) {
            header_.assign(r.fields.begin(), r.fields.end());
            header_line_ = r.line;
            header_begin_ = static_cast<uint32_t>(r.begin);
            rows_ = std::make_unique<CardRows>(header_, r.line, source, rules);
            faults_ = rows_->header_faults();
            return;
        }
        // With a faulty header the rows are passed over, so the header's faults aren't buried
        // under faults of rows.
        if (!rows_->header_faults().empty()) return;
        fields.assign(r.fields.begin(), r.fields.end());
        auto read = rows_->read(fields, r.line, faults_);
        // A row without a race still gets a record: rows after it are moved and numbered by what
        // lies before them.
        Record record{static_cast<uint32_t>(r.begin), static_cast<uint32_t>(r.end),
                      static_cast<uint32_t>(r.line), kNoRace};
        if (read) {
            record.race = race_of(read->race);
            count(read->entrant, record.race, 1);
        }
        records_.push_back(record);
    };
    if (!csv.feed(text, each) || !csv.finish(each)) {
        // A text that breaks as CSV reports that fault alone, in place of those gathered so far.
        faults_ = {csv_fault_line(*csv.fault(), source)};
    } else if (!rows_) {
        faults_ = {source_prefix(source) + "1: no header row naming the columns"};
    }
    // One fault refuses the whole card, so the rows and races indexed before it go as well. Where
    // misseparated_card has an explanation, it replaces the list of faults.
    if (!faults_.empty()) {
        if (auto other = misseparated_card(text, source, rules)) faults_ = {std::move(*other)};
        records_.clear();
        races_.clear();
        race_index_.clear();
    }
}

bool CardIndex::has_race_column() const {
    return std::find(header_.begin(), header_.end(), kRaceColumn) != header_.end();
}

std::optional<std::string> CardIndex::header_warning() const {
    return rows_ ? rows_->header_warning() : std::nullopt;
}

// The number of the race, which is its place in `races_`. A new name gets the next number and zero
// counts; the caller then counts the entrant.
uint32_t CardIndex::race_of(std::string_view name) {
    const auto [at, added] =
        race_index_.try_emplace(std::string(name), static_cast<uint32_t>(races_.size()));
    if (added) races_.push_back({std::string(name)});
    return at->second;
}

// `sign` is 1 to add an entrant and -1 to take one out. The counts are unsigned, but adding -1
// wraps round to one less, so 5 becomes 4. Taking out is right only for an entrant counted before
// with the same scratched and finish values.
void CardIndex::count(const Entrant& e, uint32_t race, int sign) {
    RaceInfo& r = races_[race];
    r.entrants += sign;
    if (e.scratched) r.scratched += sign;
    if (e.finish) r.finished += sign;
}

std::optional<uint32_t> CardIndex::race_named(std::string_view name) const {
    const auto at = race_index_.find(std::string(name));
    if (at == race_index_.end()) return std::nullopt;
    return at->second;
}

// Binary search, which works because records stay in file order with rising lines. A line in the
// middle of a row that spans several gives null.
const CardIndex::Record* CardIndex::at_line(int line) const {
    const auto at =
        std::lower_bound(records_.begin(), records_.end(), line,
                         [](const Record& r, int l) { return static_cast<int>(r.line) < l; });
    if (at == records_.end() || static_cast<int>(at->line) != line) return nullptr;
    return &*at;
}

std::string_view CardIndex::row_text(std::string_view text, const Record& r) {
    const std::string_view bytes = text.substr(r.begin, r.end - r.begin);
    return bytes.substr(0, bytes.size() - line_end_of(bytes).size());
}

std::vector<Entrant> CardIndex::entrants(std::string_view text, uint32_t race,
                                         std::vector<std::string>* warnings) const {
    std::vector<Entrant> out;
    if (!rows_ || race >= races_.size()) return out;
    std::vector<std::string> faults;
    std::vector<std::string_view> fields;
    std::vector<TwinKey> starters;
    // Goes through all records, since a race's rows need not stand together, but parses only those
    // of this race. `owned` holds the strings that `fields` views, so both serve one row at a
    // time.
    for (const Record& r : records_) {
        if (r.race != race) continue;
        const std::vector<std::string> owned = row_fields(text.substr(r.begin, r.end - r.begin));
        fields.assign(owned.begin(), owned.end());
        auto read = rows_->read(fields, static_cast<int>(r.line), faults);
        if (!read) continue;
        if (warnings && read->notice) warnings->push_back(std::move(*read->notice));
        out.push_back(std::move(read->entrant));
    }
    if (warnings) {
        // Scratched entrants are left out, so one sharing a name or post with a starter raises no
        // warning.
        for (const Entrant& e : out)
            if (!e.scratched) starters.push_back({e.line, e.name, e.post});
        warn_of_twins(races_[race].name, starters, source_, rules_->post_column, *warnings);
    }
    return out;
}

// No result with `faults` still empty means a row of empty fields, which is allowed. That is why
// callers test `faults` to tell whether a row was refused. `rows_` must be set.
std::optional<CardIndex::RowRead> CardIndex::read_row(std::string_view bytes, int line,
                                                      std::vector<std::string>& faults) const {
    const std::vector<std::string> owned = row_fields(bytes);
    const std::vector<std::string_view> fields(owned.begin(), owned.end());
    auto read = rows_->read(fields, line, faults);
    if (!read) return std::nullopt;
    // The race is a view of the fields, which go with this call.
    return RowRead{std::string(read->race), std::move(read->entrant)};
}

bool CardIndex::changed(size_t r, std::string_view old, std::string_view bytes) {
    if (!rows_ || r >= records_.size()) return false;
    Record& record = records_[r];
    std::vector<std::string> faults;
    std::optional<RowRead> now;
    // The new row is read before anything is altered, so a refused one leaves the index as it was.
    if (!bytes.empty()) {
        now = read_row(bytes, static_cast<int>(record.line), faults);
        if (!faults.empty()) return false;
    }
    if (record.race != kNoRace)
        if (auto was = read_row(old, static_cast<int>(record.line), faults))
            count(was->entrant, record.race, -1);
    // How far the later rows shift. Replacing "A,1\n" with "A,12\n" moves them 1 byte and 0 lines;
    // taking it out moves them -4 bytes and -1 line. Rows before `r` stay put, which is why
    // several changes go last row first.
    const int64_t moved = static_cast<int64_t>(bytes.size()) - static_cast<int64_t>(old.size());
    const int64_t lines = static_cast<int64_t>(lines_in(bytes)) - lines_in(old);
    for (size_t k = r + 1; k < records_.size(); ++k) {
        records_[k].begin = static_cast<uint32_t>(records_[k].begin + moved);
        records_[k].end = static_cast<uint32_t>(records_[k].end + moved);
        records_[k].line = static_cast<uint32_t>(records_[k].line + lines);
    }
    const uint32_t was_race = record.race;
    if (bytes.empty()) {
        records_.erase(records_.begin() + static_cast<ptrdiff_t>(r));
        order_races();  // a race's first row may have gone, or its last
        return true;
    }
    record.end = static_cast<uint32_t>(record.begin + bytes.size());
    record.race = now ? race_of(now->race) : kNoRace;
    // Counted before order_races runs, because that drops races with no entrant. A race whose only
    // row is edited falls to 0 above and is back at 1 here.
    if (now) count(now->entrant, record.race, 1);
    if (record.race != was_race) order_races();
    return true;
}

bool CardIndex::appended(std::string_view text, size_t from) {
    if (!rows_) return false;
    // The row starts after the line end the text lacked, if it lacked one.
    size_t begin = from;
    if (begin < text.size() && text[begin] == '\r') ++begin;
    if (begin < text.size() && text[begin] == '\n') ++begin;
    // The added line end belongs to the row before, so its record grows to take it in and the two
    // rows meet without a gap.
    if (begin > from && !records_.empty() && records_.back().end == from)
        records_.back().end = static_cast<uint32_t>(begin);
    // Its line is the one after the last row's, or the header's, and any blank lines after.
    const uint32_t prior_begin = records_.empty() ? header_begin_ : records_.back().begin;
    const uint32_t prior_line =
        records_.empty() ? static_cast<uint32_t>(header_line_) : records_.back().line;
    const uint32_t line = prior_line + lines_in(text.substr(prior_begin, begin - prior_begin));
    std::vector<std::string> faults;
    auto read = read_row(text.substr(begin), static_cast<int>(line), faults);
    if (!faults.empty()) return false;
    Record record{static_cast<uint32_t>(begin), static_cast<uint32_t>(text.size()), line, kNoRace};
    if (read) {
        record.race = race_of(read->race);
        count(read->entrant, record.race, 1);
    }
    // No reordering is needed: a race first named here has its first row last in the file, and
    // race_of has put it last too.
    records_.push_back(record);
    return true;
}

// Race numbers a caller holds may be stale after this; the name still finds the race.
void CardIndex::order_races() {
    // Each race where its first row now is; a race without a row goes.
    std::vector<uint32_t> first(races_.size(), kNoRace);
    for (uint32_t i = 0; i < records_.size(); ++i) {
        const uint32_t r = records_[i].race;
        if (r != kNoRace && first[r] == kNoRace) first[r] = i;
    }
    std::vector<uint32_t> order;
    for (uint32_t r = 0; r < races_.size(); ++r)
        if (first[r] != kNoRace && races_[r].entrants > 0) order.push_back(r);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return first[a] < first[b]; });
    // With races A, B and C, losing A's only row leaves the order 1, 2. That is shorter than
    // `races_`, so B becomes 0 and C becomes 1. When nothing moved, the rebuilding below is
    // skipped.
    bool same = order.size() == races_.size();
    for (uint32_t i = 0; same && i < order.size(); ++i) same = order[i] == i;
    if (same) return;
    std::vector<uint32_t> renumbered(races_.size(), kNoRace);
    std::vector<RaceInfo> kept;
    for (uint32_t r : order) {
        renumbered[r] = static_cast<uint32_t>(kept.size());
        kept.push_back(std::move(races_[r]));
    }
    races_ = std::move(kept);
    race_index_.clear();
    for (uint32_t i = 0; i < races_.size(); ++i) race_index_.emplace(races_[i].name, i);
    for (Record& r : records_)
        if (r.race != kNoRace) r.race = renumbered[r.race];
}

}  // namespace card
