#include "card/card_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <system_error>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace card {
namespace {

// The room a batch's bytes are read into, a batch's rows rated together: some 2,500 entrants of
// either program, enough that handing them over is a small part of their work, few enough that
// they take little memory.
constexpr size_t kRoom = size_t{1} << 17;
// Below this many rows threads do not pay for their start, and none is made (measured: at
// 2,000 entrants a run is slower with them, at 4,000 quicker).
constexpr size_t kThreadsPayAt = 4096;
#ifndef __EMSCRIPTEN__
// A slice of a batch for one thread: a tenth of a millisecond's work or more.
constexpr size_t kSliceRows = 128;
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
                           static_cast<uint32_t>(record.fields.size()), Batch::Line::split});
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
                               static_cast<uint32_t>(text.size()), Batch::Line::in_room});
        return;
    }
    // Begun in an earlier room, or in none: kept apart.
    batch.lines.push_back({line, static_cast<uint32_t>(batch.copies.size()),
                           static_cast<uint32_t>(text.size()), Batch::Line::copied});
    batch.copies += text;
}

void StreamedCard::rate(Batch& batch, size_t first, size_t last) const {
    std::vector<std::string_view> fields;
    for (size_t r = first; r < last; ++r) {
        const Batch::Line& row = batch.lines[r];
        Batch::Rated& rated = batch.rated[r];
        // Most rows the quick way; the full way those it leaves, which make the messages.
        if (quick_) {
            switch (row.kind) {
                case Batch::Line::in_room:
                    rated.quick = quick_->read_line({batch.room.get() + row.begin, row.size},
                                                    fields, rated.quick_read);
                    break;
                case Batch::Line::copied:
                    rated.quick = quick_->read_line({batch.copies.data() + row.begin, row.size},
                                                    fields, rated.quick_read);
                    break;
                case Batch::Line::split:
                    fields.clear();
                    for (uint32_t f = row.begin; f < row.begin + row.size; ++f)
                        fields.emplace_back(batch.copies.data() + batch.ends[f],
                                            batch.ends[f + 1] - batch.ends[f]);
                    rated.quick = quick_->read(fields, rated.quick_read);
                    break;
            }
            if (rated.quick) continue;
        }
        switch (row.kind) {
            case Batch::Line::in_room:
                split_plain({batch.room.get() + row.begin, row.size}, fields);
                break;
            case Batch::Line::copied:
                split_plain({batch.copies.data() + row.begin, row.size}, fields);
                break;
            case Batch::Line::split:
                fields.clear();
                for (uint32_t f = row.begin; f < row.begin + row.size; ++f)
                    fields.emplace_back(batch.copies.data() + batch.ends[f],
                                        batch.ends[f + 1] - batch.ends[f]);
                break;
        }
        rated.faults.clear();
        rated.read = rows_->read(fields, row.line, rated.faults);
    }
}

void StreamedCard::expect(uint64_t bytes) {
    // A file of that many bytes has some 50 an entrant.
    if (bytes >= kThreadsPayAt * 50) large_ = true;
}

void StreamedCard::start_rating(Batch& batch) {
    const size_t n = batch.lines.size();
    if (batch.rated.size() < n) batch.rated.resize(n);
    rows_read_ += n;
#ifdef __EMSCRIPTEN__
    rate(batch, 0, n);  // the page has no threads, and carries no code for them
#else
    large_ = large_ || rows_read_ >= kThreadsPayAt;
    const size_t slices = std::min<size_t>(pool_.size() + 1, n / kSliceRows);
    if (!large_ || slices <= 1) {
        rate(batch, 0, n);
        return;
    }
    pool_.start(batch.job, slices, [this, &batch, n, slices](size_t k) {
        rate(batch, n * k / slices, n * (k + 1) / slices);
    });
#endif
}

void StreamedCard::keep_rated(Batch& batch) {
    pool_.wait(batch.job);
    for (size_t r = 0; r < batch.lines.size(); ++r) {
        Batch::Rated& rated = batch.rated[r];
        if (rated.quick) {
            ++quick_taken_;
            if (faults_.empty()) keep(rated.quick_read, batch.lines[r].line);
            rated.quick = false;
            continue;
        }
        std::move(rated.faults.begin(), rated.faults.end(), std::back_inserter(faults_));
        // Once a row is refused the card will not be written: the rest are only checked.
        if (rated.read && faults_.empty()) keep(*rated.read);
    }
    batch.lines.clear();
    batch.copies.clear();
    batch.ends.clear();
}

void StreamedCard::header(const CsvRecordView& record) {
    header_ = Header{{record.fields.begin(), record.fields.end()}, record.line};
    rows_ = std::make_unique<CardRows>(header_->fields, record.line, source_, rules_);
    header_refused_ = !rows_->header_faults().empty();
    if (!header_refused_ && quick_allowed_) quick_ = QuickRows::of(*rows_);
}

uint32_t StreamedCard::text(std::string_view bytes, bool& long_text, bool capitals) {
    long_text = bytes.size() >= kLongText;
    if (long_text) {
        long_texts_.emplace_back(capitals ? entrant_name(bytes) : std::string(bytes));
        return static_cast<uint32_t>(long_texts_.size() - 1);
    }
    const size_t at = names_.extend(bytes.size());
    if (bytes.empty()) return static_cast<uint32_t>(at);
    char* to = &names_[at];
    if (capitals)
        for (char c : bytes) *to++ = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    else
        std::copy(bytes.begin(), bytes.end(), to);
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
    if (last_race_ != kNone && race_name(races_[last_race_]) == name) return last_race_;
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
        if (race_name(races_[race_slots_[at]]) == name) return last_race_ = race_slots_[at];
    const uint32_t r = static_cast<uint32_t>(races_.extend(1));
    bool long_text;
    const uint32_t where = text(name, long_text);
    races_[r] = {where, static_cast<uint32_t>(name.size()), kNone, kNone, 0};
    race_slots_[at] = r;
    return last_race_ = r;
}

void StreamedCard::keep(const CardRows::Read& read) {
    const Entrant& e = read.entrant;
    const uint32_t race = keep({read.race, e.name, false, e.line, e.breakdown, e.morning_line,
                                e.odds, e.post, e.scratched, read.notice});
    if (on_row_) on_row_(race, read);
}

void StreamedCard::keep(const QuickRead& read, int line) {
    static const std::optional<std::string> kNoNotice;
    const RaceNight& night = read.night;
    const uint32_t race =
        keep({read.race, read.name, true, line, read.breakdown, night.morning_line, night.odds,
              read.post, night.scratched, kNoNotice});
    if (!on_row_) return;
    // The full reading's entrant, for a reader that keeps rows itself.
    CardRows::Read full{read.race, Entrant{entrant_name(read.name), read.breakdown}, std::nullopt};
    Entrant& e = full.entrant;
    e.post = read.post;
    e.scratched = night.scratched;
    e.morning_line = night.morning_line;
    e.odds = night.odds;
    e.finish = night.finish;
    e.win_odds = night.win_odds;
    e.line = line;
    e.variant = read.variant;
    on_row_(race, full);
}

uint32_t StreamedCard::keep(const Kept& k) {
    const uint32_t race = race_of(k.race);
    Stored s{};
    bool long_name;
    s.name = text(k.name, long_name, k.capitals);
    s.name_size = long_name ? kLongText : static_cast<uint16_t>(k.name.size());
    s.line = static_cast<uint32_t>(k.line);
    s.next = kNone;
    // Weighted, still far within an int32: a few factors' int16 points, each at most 10 times.
    s.rating = static_cast<int32_t>(weights_ ? odds::weighted_rating(k.breakdown.points, *weights_)
                                             : k.breakdown.rating());
    // Its two prices side by side, either not given a NaN, which no price read is.
    s.prices = kNone;
    if ((k.morning_line || k.odds) && keeping_ == Keep::all) {
        s.prices = static_cast<uint32_t>(prices_.size());
        prices_.push_back(k.morning_line.value_or(std::numeric_limits<double>::quiet_NaN()));
        prices_.push_back(k.odds.value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    s.post = static_cast<uint16_t>(k.post);
    s.scratched = k.scratched;
    const uint32_t i = static_cast<uint32_t>(entrants_.extend(1));
    entrants_[i] = s;
    if (factors_ > 0 && keeping_ == Keep::all) {
        const size_t at = points_.extend(factors_);
        const Points& points = k.breakdown.points;
        for (size_t f = 0; f < factors_; ++f) points_[at + f] = f < points.size() ? points[f] : 0;
    }
    StoredRace& r = races_[race];
    if (r.first == kNone)
        r.first = i;
    else
        entrants_[r.last].next = i;
    r.last = i;
    ++r.entrants;
    if (k.notice) {
        if (race >= notice_counts_.size()) notice_counts_.resize(race + 1);
        NoticeCount& count = notice_counts_[race];
        if (count.notices++ < WarningLimit::kMostRaceWarnings)
            notices_.push_back({race, *k.notice});
        else if (count.first_unkept == 0)
            count.first_unkept = static_cast<uint32_t>(k.line);
    }
    return race;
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
    // A race's notices in the file's order, then its twins, race after race, as many as the
    // limit shows.
    std::vector<uint32_t> notices(notices_.size());
    std::iota(notices.begin(), notices.end(), 0);
    std::stable_sort(notices.begin(), notices.end(),
                     [&](uint32_t a, uint32_t b) { return notices_[a].race < notices_[b].race; });
    size_t next = 0;
    std::vector<uint32_t> entrants;
    std::vector<TwinKey> starters;
    std::vector<std::string> twins, shown;
    WarningLimit limit(source_);
    auto show = [&] {
        for (const std::string& w : shown) each(w);
        shown.clear();
    };
    for (uint32_t r = 0; r < races_.size(); ++r) {
        const StoredRace& race = races_[r];
        limit.start_race(race_name(race));
        for (; next < notices.size() && notices_[notices[next]].race == r; ++next) {
            const std::string& w = notices_[notices[next]].text;
            if (limit.take(warning_line(w))) shown.push_back(w);
        }
        if (r < notice_counts_.size() &&
            notice_counts_[r].notices > WarningLimit::kMostRaceWarnings)
            limit.hide(notice_counts_[r].notices - WarningLimit::kMostRaceWarnings,
                       static_cast<int>(notice_counts_[r].first_unkept));
        entrants_of(race, entrants);
        starters.clear();
        for (uint32_t i : entrants)
            if (!entrants_[i].scratched)
                starters.push_back({static_cast<int>(entrants_[i].line), view(i).name,
                                    static_cast<int>(entrants_[i].post)});
        twins.clear();
        warn_of_twins(race_name(race), starters, source_, rules_.post_column, twins);
        for (const std::string& w : twins)
            if (limit.take(warning_line(w))) shown.push_back(w);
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
        // Best first, equal ratings in the file's order; equal ratings share a rank.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return entrants_[a].rating > entrants_[b].rating;
        });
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
    if (pool_.size() > 0 && entrants_.size() >= kWrittenSideBySideAt)
        return write_side_by_side(writer, written);
#endif
    write_races(writer, 0, races, each);
    return ok;
}

#ifndef __EMSCRIPTEN__
bool StreamedCard::write_side_by_side(CardWriter& writer,
                                      const std::function<bool()>& written) const {
    // The entrants of a run of races written by one thread, and the most runs written at once
    // (twice as many are held: those being put out, and those being written). Fewer runs of
    // more entrants are quicker (at 100,000 entrants, runs of 512 took 38 ms, of 128 57 ms);
    // JSON, some 1 KB an entrant as it is held, has runs of 256, four at once, so that the
    // texts held stay within a few MB however many the cores (runs of 512 four at once put a
    // million entrants' JSON past the bound of the file's size and 16 MiB).
    const bool json = writer.format() == Format::json;
    const uint32_t run_entrants = json ? 256 : 512;
    const size_t most_together = json ? 4 : 8;
    const uint32_t races = static_cast<uint32_t>(races_.size());
    // Runs of races of about run_entrants entrants, written side by side a group at a time onto
    // texts of their own, then put after one another in the file's order: one group is put out
    // while the workers write the next.
    std::vector<uint32_t> runs = {0};
    for (uint32_t r = 0, in_run = 0; r < races; ++r) {
        in_run += races_[r].entrants;
        if (in_run >= run_entrants || r + 1 == races) {
            runs.push_back(r + 1);
            in_run = 0;
        }
    }
    const size_t together = std::min<size_t>(pool_.size() + 1, most_together);
    const size_t count = runs.size() - 1;
    struct Group {
        std::vector<std::string> texts;
        std::vector<std::unique_ptr<CardWriter>> parts;
        WorkerPool::Job job;
    };
    Group groups[2];
    auto start = [&](Group& g, size_t first) {
        const size_t n = std::min(together, count - first);
        g.texts.resize(n);
        g.parts.clear();
        for (size_t k = 0; k < n; ++k) {
            g.texts[k].clear();
            g.parts.push_back(std::make_unique<CardWriter>(writer, g.texts[k], runs[first + k]));
        }
        pool_.start(g.job, n, [this, &g, &runs, first](size_t k) {
            write_races(*g.parts[k], runs[first + k], runs[first + k + 1], {});
        });
    };
    bool ok = true;
    if (count > 0) start(groups[0], 0);
    for (size_t first = 0, g = 0; first < count; first += together, g = 1 - g) {
        Group& group = groups[g];
        pool_.wait(group.job);
        if (!ok) break;
        if (first + together < count) start(groups[1 - g], first + together);
        for (size_t k = 0; ok && k < group.parts.size(); ++k) {
            writer.append(group.texts[k]);
            writer.absorb(*group.parts[k]);
            ok = written();
        }
    }
    return ok;
}
#endif

}  // namespace card
