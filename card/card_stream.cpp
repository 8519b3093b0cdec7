#include "card/card_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <system_error>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace card {
namespace {

// Two texts alike, byte for byte: a race's name is a few bytes, fewer than a call to the C
// library's compare takes to start.
bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The room a batch's bytes are read into, a batch's rows rated together: some 2,500 entrants of
// either program, enough that handing them over is a small part of their work, few enough that
// they take little memory.
constexpr size_t kRoom = size_t{1} << 17;
// Below this many rows threads do not pay for their start, and none is made (measured: at
// 2,000 entrants a run is slower with them, at 4,000 quicker).
constexpr size_t kThreadsPayAt = 4096;
// A slice of a batch for one thread: a tenth of a millisecond's work or more.
constexpr size_t kSliceRows = 128;
// The most bytes of plain lines handed over at once: some 150 rows, a slice of their own.
constexpr size_t kRunBytes = size_t{8} << 10;
#ifndef __EMSCRIPTEN__
// Below this many entrants, writing the races on one thread is as quick as handing them out.
constexpr size_t kWrittenSideBySideAt = size_t{1} << 15;
#endif

}  // namespace

StreamedCard::StreamedCard(std::string_view source, const CardRules& rules,
                           const odds::Weights* weights, OnRow on_row, Keep keep, unsigned workers)
    : source_(source),
      rules_(rules),
      weights_(weights),
      factors_(rules.factors.size()),
      on_row_(std::move(on_row)),
      keeping_(keep),
      on_record_([this](const CsvRecordView& r) { record(r); }),
      pool_(workers) {
    csv_.hand_over_plain_lines(
        [this](int line, std::string_view text, size_t, size_t) { plain_line(line, text); });
}

StreamedCard::~StreamedCard() {
    // Nothing of a batch may be rated after it is gone.
    for (Batch& batch : batches_) pool_.wait(batch.job);
}

void StreamedCard::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::span<char> to = room();
        const size_t n = std::min(to.size(), bytes.size());
        std::copy_n(bytes.data(), n, to.data());
        fed(n);
        bytes.remove_prefix(n);
    }
}

std::span<char> StreamedCard::room() {
    Batch& batch = batches_[filling_];
    if (batch.filled == kRoom) next_batch();
    Batch& now = batches_[filling_];
    if (!now.room) now.room.reset(new char[kRoom]);
    return {now.room.get() + now.filled, kRoom - now.filled};
}

void StreamedCard::fed(size_t n) {
    Batch& batch = batches_[filling_];
    feeding_ = {batch.room.get() + batch.filled, n};
    // The file's first line, for the word on a card split at other than commas.
    constexpr size_t kHeadMost = size_t{64} << 10;
    if (head_.size() < kHeadMost && head_.find_first_of("\r\n") == std::string::npos)
        head_.append(feeding_.substr(0, kHeadMost - head_.size()));
    // After a fault of the CSV the rest is still read: a file that cannot be read whole says so
    // first, as when it was read before it was parsed.
    csv_.feed(feeding_, on_record_);
    batch.filled += n;
    feeding_ = {};
}

void StreamedCard::next_batch() {
    start_rating(batches_[filling_]);
    batches_[filling_].rating = true;
    filling_ = (filling_ + 1) % kInFlight;
    // The oldest of those being rated.
    Batch& next = batches_[filling_];
    if (next.rating) keep_rated(next);
    next.rating = false;
    next.filled = 0;
}

void StreamedCard::finish() {
    if (finished_) return;
    finished_ = true;
    csv_.finish(on_record_);
    for (size_t k = 1; k < kInFlight; ++k) {
        Batch& batch = batches_[(filling_ + k) % kInFlight];
        if (batch.rating) keep_rated(batch);
        batch.rating = false;
    }
    start_rating(batches_[filling_]);
    keep_rated(batches_[filling_]);
    // The batches' room, and what the workers' own heaps hold free, given back before the
    // races are written: a card of a million entrants is at its largest then.
    for (Batch& batch : batches_) batch = Batch{};
#ifdef __GLIBC__
    // Worth its walk through every heap only where the card is large.
    if (entrants_.size() >= kWrittenSideBySideAt) malloc_trim(0);
#endif
    // A fault of the CSV is the one message: nothing of the rows counts before the file reads.
    if (csv_.fault()) {
        faults_ = {csv_fault_line(*csv_.fault(), source_)};
        return;
    }
    if (!rows_) {
        faults_ = {source_prefix(source_) + "1: no header row naming the columns"};
        return;
    }
    if (header_refused_) {
        faults_ = rows_->header_faults();
        return;
    }
    if (faults_.empty() && races_.size() == 0) faults_ = {rows_->no_entrants()};
}

void StreamedCard::record(const CsvRecordView& record) {
    if (!rows_) {
        header(record);
        return;
    }
    if (header_refused_) return;
    Batch& batch = batches_[filling_];
    batch.lines.push_back({record.line, static_cast<uint32_t>(batch.ends.size()),
                           static_cast<uint32_t>(record.fields.size()), 1, Batch::Line::split});
    batch.ends.push_back(static_cast<uint32_t>(batch.copies.size()));  // where the first begins
    for (std::string_view field : record.fields) {
        batch.copies += field;
        batch.ends.push_back(static_cast<uint32_t>(batch.copies.size()));
    }
}

void StreamedCard::plain_line(int line, std::string_view text) {
    if (!rows_) {
        std::vector<std::string_view> fields;
        split_plain(text, fields);
        header({line, fields, 0, 0});
        return;
    }
    if (header_refused_) return;
    Batch& batch = batches_[filling_];
    const char* room = batch.room.get();
    if (!text.empty() && text.data() >= feeding_.data() &&
        text.data() + text.size() <= feeding_.data() + feeding_.size()) {
        batch.lines.push_back({line, static_cast<uint32_t>(text.data() - room),
                               static_cast<uint32_t>(text.size()), 1, Batch::Line::in_room});
        return;
    }
    // Begun in an earlier room, or in none: kept apart.
    batch.lines.push_back({line, static_cast<uint32_t>(batch.copies.size()),
                           static_cast<uint32_t>(text.size()), 1, Batch::Line::copied});
    batch.copies += text;
}

void StreamedCard::plain_run(int first_line, std::string_view text, size_t lines) {
    if (header_refused_) return;
    Batch& batch = batches_[filling_];
    const auto count = static_cast<uint32_t>(lines);
    if (text.data() >= feeding_.data() &&
        text.data() + text.size() <= feeding_.data() + feeding_.size()) {
        batch.lines.push_back({first_line, static_cast<uint32_t>(text.data() - batch.room.get()),
                               static_cast<uint32_t>(text.size()), count,
                               Batch::Line::run_in_room});
        return;
    }
    batch.lines.push_back({first_line, static_cast<uint32_t>(batch.copies.size()),
                           static_cast<uint32_t>(text.size()), count, Batch::Line::run_copied});
    batch.copies += text;
}

void StreamedCard::RowsKept::add_race(std::string_view race) {
    if (!races.empty() && same_text(races.back().race, race))
        ++races.back().entrants;
    else
        races.push_back({race, 1});
}

void StreamedCard::RowsKept::clear() {
    entrants.clear();
    races.clear();
    points.clear();
    names.clear();
    long_names.clear();
    prices.clear();
    notices.clear();
    faults.clear();
    reads.clear();
    quick = 0;
}

void StreamedCard::rate_row(std::string_view line, std::span<const std::string_view> split,
                            int number, std::vector<std::string_view>& fields,
                            RowsKept& out) const {
    // Most rows the quick way; the full way those it leaves, which make the messages.
    if (quick_) {
        QuickRead read;
        if (split.empty() ? quick_->read_line(line, fields, read) : quick_->read(split, read)) {
            ready(read, number, out);
            return;
        }
    }
    if (split.empty()) {
        split_plain(line, fields);
        split = fields;
    }
    if (auto read = rows_->read(split, number, out.faults)) ready(std::move(*read), out);
}

void StreamedCard::rate(Batch& batch, size_t slice) const {
    RowsKept& out = batch.kept[slice];
    out.clear();
    std::vector<std::string_view> fields, split;
    for (uint32_t r = batch.slices[slice]; r < batch.slices[slice + 1]; ++r) {
        const Batch::Line& row = batch.lines[r];
        const char* const text =
            row.kind == Batch::Line::in_room || row.kind == Batch::Line::run_in_room
                ? batch.room.get()
                : batch.copies.data();
        switch (row.kind) {
            case Batch::Line::in_room:
            case Batch::Line::copied:
                rate_row({text + row.begin, row.size}, {}, row.line, fields, out);
                break;
            case Batch::Line::split:
                split.clear();
                for (uint32_t f = row.begin; f < row.begin + row.size; ++f)
                    split.emplace_back(batch.copies.data() + batch.ends[f],
                                       batch.ends[f + 1] - batch.ends[f]);
                // A row of no field is no row a quick reading looks at.
                if (split.empty()) split.emplace_back();
                rate_row({}, split, row.line, fields, out);
                break;
            case Batch::Line::run_in_room:
            case Batch::Line::run_copied: {
                // Each line of the run, its LF and a CR before it left off; a blank one is none.
                const char* p = text + row.begin;
                const char* const end = p + row.size;
                for (int line = row.line; p < end; ++line) {
                    const auto* lf = static_cast<const char*>(
                        std::memchr(p, '\n', static_cast<size_t>(end - p)));
                    size_t size = static_cast<size_t>(lf - p);
                    if (size > 0 && p[size - 1] == '\r') --size;
                    if (size > 0) rate_row({p, size}, {}, line, fields, out);
                    p = lf + 1;
                }
                break;
            }
        }
    }
}

void StreamedCard::ready(const QuickRead& read, int line, RowsKept& out) const {
    ++out.quick;
    const RaceNight& night = read.night;
    RowsKept::Entrant e{};
    e.name = static_cast<uint32_t>(out.names.size());
    e.name_size = static_cast<uint32_t>(read.name.size());
    // As entrant_name has it: its small ASCII letters made capitals.
    for (char c : read.name)
        out.names += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    e.line = static_cast<uint32_t>(line);
    // Weighted, still far within an int32: a few factors' int16 points, each at most 10 times.
    e.rating =
        static_cast<int32_t>(weights_ ? odds::weighted_rating(read.breakdown.points, *weights_)
                                      : read.breakdown.rating());
    e.prices = kNone;
    if ((night.morning_line || night.odds) && keeping_ == Keep::all) {
        // Its two prices side by side, either not given a NaN, which no price read is.
        e.prices = static_cast<uint32_t>(out.prices.size());
        out.prices.push_back(night.morning_line.value_or(std::numeric_limits<double>::quiet_NaN()));
        out.prices.push_back(night.odds.value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    e.post = static_cast<uint16_t>(read.post);
    e.scratched = night.scratched;
    out.entrants.push_back(e);
    out.add_race(read.race);
    if (factors_ > 0 && keeping_ == Keep::all) {
        const Points& points = read.breakdown.points;
        for (size_t f = 0; f < factors_; ++f)
            out.points.push_back(f < points.size() ? points[f] : int16_t{0});
    }
    if (!on_row_) return;
    // The full reading's entrant, for a reader that keeps rows itself.
    CardRows::Read full{read.race, Entrant{entrant_name(read.name), read.breakdown}, std::nullopt};
    Entrant& entrant = full.entrant;
    entrant.post = read.post;
    entrant.scratched = night.scratched;
    entrant.morning_line = night.morning_line;
    entrant.odds = night.odds;
    entrant.finish = night.finish;
    entrant.win_odds = night.win_odds;
    entrant.line = line;
    entrant.variant = read.variant;
    entrant.bet = read.bet;
    entrant.date = read.date;
    entrant.track = read.track;
    out.reads.push_back(std::move(full));
}

void StreamedCard::ready(CardRows::Read&& read, RowsKept& out) const {
    const Entrant& entrant = read.entrant;
    RowsKept::Entrant e{};
    if (entrant.name.size() >= kLongText) {
        e.name = static_cast<uint32_t>(out.long_names.size());
        e.name_size = RowsKept::kLongName;
        out.long_names.push_back(entrant.name);
    } else {
        e.name = static_cast<uint32_t>(out.names.size());
        e.name_size = static_cast<uint32_t>(entrant.name.size());
        out.names += entrant.name;
    }
    e.line = static_cast<uint32_t>(entrant.line);
    e.rating = static_cast<int32_t>(
        weights_ ? odds::weighted_rating(entrant.breakdown.points, *weights_) : entrant.rating());
    e.prices = kNone;
    if ((entrant.morning_line || entrant.odds) && keeping_ == Keep::all) {
        e.prices = static_cast<uint32_t>(out.prices.size());
        out.prices.push_back(
            entrant.morning_line.value_or(std::numeric_limits<double>::quiet_NaN()));
        out.prices.push_back(entrant.odds.value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    e.post = static_cast<uint16_t>(entrant.post);
    e.scratched = entrant.scratched;
    if (read.notice)
        out.notices.push_back(
            {static_cast<uint32_t>(out.entrants.size()), std::move(*read.notice)});
    out.entrants.push_back(e);
    out.add_race(read.race);
    if (factors_ > 0 && keeping_ == Keep::all) {
        const Points& points = entrant.breakdown.points;
        for (size_t f = 0; f < factors_; ++f)
            out.points.push_back(f < points.size() ? points[f] : int16_t{0});
    }
    if (on_row_) out.reads.push_back(std::move(read));
}

void StreamedCard::expect(uint64_t bytes) {
    // A file of that many bytes has some 50 an entrant.
    if (bytes >= kThreadsPayAt * 50) large_ = true;
    // A worker for each room of it, no more: a thread made costs as much as some hundred rows
    // rated, and on a loaded machine each one more is one more that the others may wait for
    // (measured at 10,000 entrants, load 20: 14 workers 8.9 ms, 3 workers 7.9 ms).
    pool_.keep_to(static_cast<unsigned>(std::min<uint64_t>(bytes / kRoom, UINT32_MAX)));
}

void StreamedCard::start_rating(Batch& batch) {
    // Slices of about kSliceRows rows, a run of lines being one.
    batch.slices.clear();
    batch.slices.push_back(0);
    size_t rows = 0, in_slice = 0;
    for (uint32_t r = 0; r < batch.lines.size(); ++r) {
        rows += batch.lines[r].lines;
        in_slice += batch.lines[r].lines;
        if (in_slice >= kSliceRows) {
            batch.slices.push_back(r + 1);
            in_slice = 0;
        }
    }
    if (batch.slices.back() != batch.lines.size())
        batch.slices.push_back(static_cast<uint32_t>(batch.lines.size()));
    const size_t slices = batch.slices.size() - 1;
    if (batch.kept.size() < slices) batch.kept.resize(slices);
    rows_read_ += rows;
#ifdef __EMSCRIPTEN__
    for (size_t k = 0; k < slices; ++k) rate(batch, k);  // the page has no threads
#else
    large_ = large_ || rows_read_ >= kThreadsPayAt;
    if (!large_ || pool_.size() == 0 || slices <= 1) {
        for (size_t k = 0; k < slices; ++k) rate(batch, k);
        return;
    }
    pool_.start(batch.job, slices, [this, &batch](size_t k) { rate(batch, k); });
#endif
}

void StreamedCard::keep_rated(Batch& batch) {
    pool_.wait(batch.job);
    for (size_t k = 0; k + 1 < batch.slices.size(); ++k) keep(batch.kept[k]);
    batch.lines.clear();
    batch.copies.clear();
    batch.ends.clear();
    batch.slices.clear();
}

void StreamedCard::keep(RowsKept& rows) {
    quick_taken_ += rows.quick;
    std::move(rows.faults.begin(), rows.faults.end(), std::back_inserter(faults_));
    // Once a row is refused the card will not be written: the rest are only checked.
    if (!faults_.empty()) return;
    const size_t count = rows.entrants.size();
    if (count == 0) return;
    // The names at once, in one block of names_.
    const uint32_t names =
        rows.names.empty() ? 0 : static_cast<uint32_t>(names_.extend(rows.names.size()));
    if (!rows.names.empty()) std::memcpy(&names_[names], rows.names.data(), rows.names.size());
    const auto prices = static_cast<uint32_t>(prices_.size());
    prices_.insert(prices_.end(), rows.prices.begin(), rows.prices.end());
    size_t notice = 0, k = 0;
    for (const RowsKept::RaceRun& run : rows.races) {
        const uint32_t race = race_of(run.race);
        StoredRace& r = races_[race];
        for (const size_t last = k + run.entrants; k < last; ++k) {
            const RowsKept::Entrant& e = rows.entrants[k];
            Stored s{};
            if (e.name_size == RowsKept::kLongName) {
                s.name = static_cast<uint32_t>(long_texts_.size());
                s.name_size = kLongText;
                long_texts_.push_back(std::move(rows.long_names[e.name]));
            } else {
                s.name = names + e.name;
                s.name_size = static_cast<uint16_t>(e.name_size);
            }
            s.line = e.line;
            s.next = kNone;
            s.rating = e.rating;
            s.prices = e.prices == kNone ? kNone : prices + e.prices;
            s.post = e.post;
            s.scratched = e.scratched;
            const uint32_t i = static_cast<uint32_t>(entrants_.extend(1));
            entrants_[i] = s;
            if (factors_ > 0 && keeping_ == Keep::all) {
                int16_t* to = &points_[points_.extend(factors_)];
                const int16_t* from = rows.points.data() + k * factors_;
                for (size_t f = 0; f < factors_; ++f) to[f] = from[f];
            }
            if (r.first == kNone)
                r.first = i;
            else
                entrants_[r.last].next = i;
            r.last = i;
            ++r.entrants;
            for (; notice < rows.notices.size() && rows.notices[notice].entrant == k; ++notice) {
                if (race >= notice_counts_.size()) notice_counts_.resize(race + 1);
                NoticeCount& n = notice_counts_[race];
                if (n.notices++ < WarningLimit::kMostRaceWarnings)
                    notices_.push_back({race, std::move(rows.notices[notice].text)});
                else if (n.first_unkept == 0)
                    n.first_unkept = e.line;
            }
            if (on_row_) on_row_(race, rows.reads[k]);
        }
    }
}

void StreamedCard::header(const CsvRecordView& record) {
    header_ = Header{{record.fields.begin(), record.fields.end()}, record.line};
    rows_ = std::make_unique<CardRows>(header_->fields, record.line, source_, rules_);
    header_refused_ = !rows_->header_faults().empty();
    if (header_refused_) return;
    if (quick_allowed_) quick_ = QuickRows::of(*rows_);
    // The rows after it in runs of plain lines, for the workers to split.
    csv_.hand_over_plain_runs([this](int first, std::string_view text, size_t lines,
                                     size_t) { plain_run(first, text, lines); },
                              kRunBytes);
}

uint32_t StreamedCard::text(std::string_view bytes, bool& long_text) {
    long_text = bytes.size() >= kLongText;
    if (long_text) {
        long_texts_.emplace_back(bytes);
        return static_cast<uint32_t>(long_texts_.size() - 1);
    }
    const size_t at = names_.extend(bytes.size());
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), &names_[at]);
    return static_cast<uint32_t>(at);
}

std::string_view StreamedCard::text_at(uint32_t at, size_t size, bool long_text) const {
    if (long_text) return long_texts_[at];
    if (size == 0) return {};
    return {&names_[at], size};
}

std::string_view StreamedCard::race_name(const StoredRace& race) const {
    return text_at(race.name, race.name_size, race.name_size >= kLongText);
}

uint32_t StreamedCard::race_of(std::string_view name) {
    if (last_race_ != kNone && same_text(last_race_name_, name)) return last_race_;
    const std::hash<std::string_view> hash;
    if (race_slots_.size() < 2 * (races_.size() + 1)) {
        // Grown by doubling, every race placed again.
        race_slots_.assign(std::max<size_t>(64, race_slots_.size() * 2), kNone);
        const size_t mask = race_slots_.size() - 1;
        for (uint32_t r = 0; r < races_.size(); ++r) {
            size_t at = hash(race_name(races_[r])) & mask;
            while (race_slots_[at] != kNone) at = (at + 1) & mask;
            race_slots_[at] = r;
        }
    }
    const size_t mask = race_slots_.size() - 1;
    size_t at = hash(name) & mask;
    for (; race_slots_[at] != kNone; at = (at + 1) & mask)
        if (race_name(races_[race_slots_[at]]) == name) {
            last_race_name_ = race_name(races_[race_slots_[at]]);
            return last_race_ = race_slots_[at];
        }
    const uint32_t r = static_cast<uint32_t>(races_.extend(1));
    bool long_text;
    const uint32_t where = text(name, long_text);
    races_[r] = {where, static_cast<uint32_t>(name.size()), kNone, kNone, 0};
    race_slots_[at] = r;
    last_race_name_ = race_name(races_[r]);
    return last_race_ = r;
}

void StreamedCard::entrants_of(const StoredRace& race, std::vector<uint32_t>& out) const {
    out.clear();
    for (uint32_t i = race.first; i != kNone; i = entrants_[i].next) out.push_back(i);
}

EntrantView StreamedCard::view(uint32_t i) const {
    const Stored& s = entrants_[i];
    EntrantView v;
    v.name = text_at(s.name, s.name_size, s.name_size == kLongText);
    v.rating = s.rating;
    if (factors_ > 0 && keeping_ == Keep::all) {
        // extend() starts a new block where an entrant's points would not fit in the last one.
        const size_t per_block = decltype(points_)::kBlockSize / factors_;
        const size_t at = i / per_block * decltype(points_)::kBlockSize + i % per_block * factors_;
        v.points = {&points_[at], factors_};
    }
    if (s.prices != kNone) {
        if (const double ml = prices_[s.prices]; !std::isnan(ml)) v.morning_line = ml;
        if (const double tote = prices_[s.prices + 1]; !std::isnan(tote)) v.odds = tote;
    }
    v.post = s.post;
    return v;
}

void StreamedCard::warnings(const std::function<void(const std::string&)>& each) const {
    if (!faults_.empty()) return;  // a refused card is not written, nor warned of
    // The columns read past, in one line before the races' warnings, outside their bounds.
    if (rows_)
        if (auto w = rows_->header_warning()) each(*w);
    const auto races = static_cast<uint32_t>(races_.size());
    // The twins of each race, found side by side where the card is large: by stretch of races,
    // each warning with its race, in the races' order.
    using Found = std::vector<std::pair<uint32_t, std::string>>;
    constexpr uint32_t kStretch = 4096;
    std::vector<Found> found((races + kStretch - 1) / kStretch);
    auto twins_of = [&](size_t stretch) {
        std::vector<TwinKey> starters;
        std::vector<std::string> twins;
        const auto last = static_cast<uint32_t>(std::min<size_t>(races, (stretch + 1) * kStretch));
        for (auto r = static_cast<uint32_t>(stretch * kStretch); r < last; ++r) {
            const StoredRace& race = races_[r];
            starters.clear();
            for (uint32_t i = race.first; i != kNone; i = entrants_[i].next) {
                const Stored& s = entrants_[i];
                if (!s.scratched)
                    starters.push_back({static_cast<int>(s.line),
                                        text_at(s.name, s.name_size, s.name_size == kLongText),
                                        static_cast<int>(s.post)});
            }
            twins.clear();
            warn_of_twins(race_name(race), starters, source_, rules_.post_column, twins);
            for (std::string& w : twins) found[stretch].emplace_back(r, std::move(w));
        }
    };
    if (found.size() > 1 && pool_.size() > 0)
        pool_.run(found.size(), twins_of);
    else
        for (size_t k = 0; k < found.size(); ++k) twins_of(k);
    // A race's notices in the file's order, then its twins, race after race, as many as the
    // limit shows.
    std::vector<uint32_t> notices(notices_.size());
    std::iota(notices.begin(), notices.end(), 0);
    std::stable_sort(notices.begin(), notices.end(),
                     [&](uint32_t a, uint32_t b) { return notices_[a].race < notices_[b].race; });
    size_t next = 0, stretch = 0, twin = 0;
    std::vector<std::string> shown;
    WarningLimit limit(source_);
    auto show = [&] {
        for (const std::string& w : shown) each(w);
        shown.clear();
    };
    for (uint32_t r = 0; r < races; ++r) {
        const bool noticed = next < notices.size() && notices_[notices[next]].race == r;
        const bool counted = r < notice_counts_.size() &&
                             notice_counts_[r].notices > WarningLimit::kMostRaceWarnings;
        while (stretch < found.size() && twin == found[stretch].size()) {
            ++stretch;
            twin = 0;
        }
        const bool twinned = stretch < found.size() && found[stretch][twin].first == r;
        if (!noticed && !counted && !twinned) continue;  // most races: nothing to say
        limit.start_race(race_name(races_[r]));
        for (; next < notices.size() && notices_[notices[next]].race == r; ++next) {
            const std::string& w = notices_[notices[next]].text;
            if (limit.take(warning_line(w))) shown.push_back(w);
        }
        if (counted)
            limit.hide(notice_counts_[r].notices - WarningLimit::kMostRaceWarnings,
                       static_cast<int>(notice_counts_[r].first_unkept));
        for (; twinned && twin < found[stretch].size() && found[stretch][twin].first == r; ++twin) {
            const std::string& w = found[stretch][twin].second;
            if (limit.take(warning_line(w))) shown.push_back(w);
        }
        limit.end_race(shown);
        show();
    }
    limit.end_card(shown);
    show();
}

void StreamedCard::write_races(CardWriter& writer, uint32_t first, uint32_t last,
                               const std::function<bool()>& written) const {
    std::vector<uint32_t> entrants, order;
    std::vector<StarterView> starters;
    std::vector<EntrantView> scratched;
    for (uint32_t r = first; r < last; ++r) {
        entrants_of(races_[r], entrants);
        order.clear();
        scratched.clear();
        for (uint32_t i : entrants)
            if (entrants_[i].scratched)
                scratched.push_back(view(i));
            else
                order.push_back(i);
        // Best first, equal ratings in the file's order; equal ratings share a rank. A field's
        // few by insertion, which keeps the order of equals and needs no room of its own.
        auto better = [&](uint32_t a, uint32_t b) {
            return entrants_[a].rating > entrants_[b].rating;
        };
        if (order.size() <= 32)
            for (size_t k = 1; k < order.size(); ++k)
                for (size_t j = k; j > 0 && better(order[j], order[j - 1]); --j)
                    std::swap(order[j], order[j - 1]);
        else
            std::stable_sort(order.begin(), order.end(), better);
        starters.clear();
        const int64_t top = order.empty() ? 0 : entrants_[order.front()].rating;
        for (size_t k = 0; k < order.size(); ++k) {
            const int64_t rating = entrants_[order[k]].rating;
            const int rank = k > 0 && rating == starters.back().entrant.rating
                                 ? starters.back().rank
                                 : static_cast<int>(k) + 1;
            starters.push_back({rank, static_cast<int>(top - rating), view(order[k])});
        }
        writer.race(race_name(races_[r]), starters, scratched);
        if (written && !written()) return;
    }
}

bool StreamedCard::write(CardWriter& writer, const std::function<bool()>& written) const {
    if (!faults_.empty() || keeping_ != Keep::all) return true;
    const uint32_t races = static_cast<uint32_t>(races_.size());
    bool ok = true;
    auto each = [&] { return ok = written(); };
#ifndef __EMSCRIPTEN__  // the page has no threads, and no code to carry for them
    // A race's daily doubles need the next race: such a card is written in order.
    if (pool_.size() > 0 && entrants_.size() >= kWrittenSideBySideAt && !writer.in_order())
        return write_side_by_side(writer, written);
#endif
    write_races(writer, 0, races, each);
    return ok;
}

#ifndef __EMSCRIPTEN__
bool StreamedCard::write_side_by_side(CardWriter& writer,
                                      const std::function<bool()>& written) const {
    // Runs of races of about run_entrants entrants, each written by a worker onto a text of its
    // own and put out in the file's order as soon as those before it are: as many in hand at
    // once as there are threads, twice over, so that none waits for the one putting them out.
    // Fewer runs of more entrants are quicker (at 100,000 entrants, runs of 512 took 38 ms, of
    // 128 57 ms); JSON, some 660 bytes an entrant, has runs of 256 and as many in hand as there
    // are threads. At most 16 in hand (JSON 8), so that the texts held stay within a few MB
    // however many the cores: 30 of either on 15 cores put a million houndcap entrants past the
    // bound of the file's size and 16 MiB.
    const bool json = writer.format() == Format::json;
    const uint32_t run_entrants = json ? 256 : 512;
    const uint32_t races = static_cast<uint32_t>(races_.size());
    std::vector<uint32_t> runs = {0};
    for (uint32_t r = 0, in_run = 0; r < races; ++r) {
        in_run += races_[r].entrants;
        if (in_run >= run_entrants || r + 1 == races) {
            runs.push_back(r + 1);
            in_run = 0;
        }
    }
    const size_t count = runs.size() - 1;
    const size_t threads = pool_.size() + 1;
    const size_t in_hand =
        std::min({count, json ? threads : 2 * threads, json ? size_t{8} : size_t{16}});
    struct Slot {
        std::string text;
        std::unique_ptr<CardWriter> part;
        WorkerPool::Job job;
    };
    std::vector<Slot> slots(in_hand);
    auto start = [&](size_t run) {
        Slot& slot = slots[run % in_hand];
        slot.text.clear();
        slot.part = std::make_unique<CardWriter>(writer, slot.text, runs[run]);
        pool_.start(slot.job, 1, [this, &slot, &runs, run](size_t) {
            write_races(*slot.part, runs[run], runs[run + 1], {});
        });
    };
    for (size_t run = 0; run < in_hand; ++run) start(run);
    bool ok = true;
    for (size_t run = 0; run < count; ++run) {
        Slot& slot = slots[run % in_hand];
        pool_.wait(slot.job);
        if (!ok) continue;  // those in hand are waited for, none started
        writer.append(slot.text);
        writer.absorb(*slot.part);
        ok = written();
        if (ok && run + in_hand < count) start(run + in_hand);
    }
    return ok;
}
#endif

}  // namespace card
