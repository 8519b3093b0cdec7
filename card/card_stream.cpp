#include "card/card_stream.h"

#include <algorithm>
#include <numeric>
#include <system_error>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace card {
namespace {

// Rows rated together: enough that a thread's start is a small part of its work, few enough
// that they take little memory.
constexpr size_t kBatch = 2048;
unsigned rating_threads() {
#ifdef __EMSCRIPTEN__
    return 1;  // the page has no threads
#else
    // Beyond this many, reading the card, which one thread does, takes the most of the time.
    constexpr unsigned kMostThreads = 4;
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
#endif
}

}  // namespace

StreamedCard::StreamedCard(std::string_view source, const CardRules& rules,
                           const odds::Weights* weights, OnRow on_row, Keep keep)
    : source_(source),
      rules_(rules),
      weights_(weights),
      factors_(rules.factors.size()),
      on_row_(std::move(on_row)),
      keeping_(keep),
      on_record_([this](const CsvRecordView& r) { record(r); }),
      threads_(rating_threads()) {}

void StreamedCard::feed(std::string_view bytes) {
    constexpr size_t kHeadMost = size_t{64} << 10;
    if (head_.size() < kHeadMost && head_.find_first_of("\r\n") == std::string::npos)
        head_.append(bytes.substr(0, kHeadMost - head_.size()));
    // After a fault of the CSV the rest is still read: a file that cannot be read whole says so
    // first, as when it was read before it was parsed.
    csv_.feed(bytes, on_record_);
}

void StreamedCard::finish() {
    if (finished_) return;
    finished_ = true;
    csv_.finish(on_record_);
    if (other_rating_) keep_rated(batches_[1 - filling_]);
    other_rating_ = false;
    start_rating(batches_[filling_]);
    keep_rated(batches_[filling_]);
    // The batches' room, and what the workers' own heaps hold free, given back before the
    // races are written: a card of a million entrants is at its largest then.
    for (Batch& batch : batches_) batch = Batch{};
#ifdef __GLIBC__
    malloc_trim(0);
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
    size_t size = 0;
    for (std::string_view field : record.fields) size += field.size();
    batch.lines.push_back({record.line, static_cast<uint32_t>(batch.ends.size()),
                           static_cast<uint32_t>(record.fields.size())});
    size_t at = batch.bytes.size();
    batch.bytes.resize(at + size);
    for (std::string_view field : record.fields) {
        std::copy(field.begin(), field.end(), batch.bytes.begin() + static_cast<ptrdiff_t>(at));
        at += field.size();
        batch.ends.push_back(static_cast<uint32_t>(at));
    }
    if (batch.lines.size() < kBatch) return;
    if (other_rating_) keep_rated(batches_[1 - filling_]);
    start_rating(batch);
    other_rating_ = true;
    filling_ = 1 - filling_;
}

void StreamedCard::rate(Batch& batch, size_t first, size_t last) const {
    std::vector<std::string_view> fields;
    for (size_t r = first; r < last; ++r) {
        const Batch::Line& row = batch.lines[r];
        fields.clear();
        for (uint32_t f = row.first_field; f < row.first_field + row.fields; ++f) {
            const uint32_t begin = f == 0 ? 0 : batch.ends[f - 1];
            fields.emplace_back(batch.bytes.data() + begin, batch.ends[f] - begin);
        }
        Batch::Rated& rated = batch.rated[r];
        rated.faults.clear();
        rated.read = rows_->read(fields, row.line, rated.faults);
    }
}

#ifdef __EMSCRIPTEN__
// The page has no threads: a batch is rated as soon as it is full.
StreamedCard::~StreamedCard() = default;

void StreamedCard::start_rating(Batch& batch) {
    if (batch.rated.size() < batch.lines.size()) batch.rated.resize(batch.lines.size());
    rate(batch, 0, batch.lines.size());
}

void StreamedCard::wait_rated(Batch&) {}
#else
StreamedCard::~StreamedCard() {
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    work_waiting_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool StreamedCard::have_workers() {
    if (workers_.empty())
        for (unsigned t = 0; t < threads_; ++t) try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // as many as there are
            }
    return !workers_.empty();
}

void StreamedCard::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_waiting_.wait(lock, [this] { return done_ || !slices_.empty(); });
        if (slices_.empty()) return;
        const Slice slice = slices_.front();
        slices_.pop_front();
        lock.unlock();
        rate(*slice.batch, slice.first, slice.last);
        lock.lock();
        if (--slice.batch->slices_left == 0) slice_done_.notify_all();
    }
}

void StreamedCard::start_rating(Batch& batch) {
    const size_t n = batch.lines.size();
    if (batch.rated.size() < n) batch.rated.resize(n);
    const size_t slices = std::min<size_t>(threads_, (n + kBatch / 8 - 1) / (kBatch / 8));
    if (slices <= 1 || !have_workers()) {
        rate(batch, 0, n);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        for (size_t t = 0; t < slices; ++t)
            slices_.push_back({&batch, n * t / slices, n * (t + 1) / slices});
        batch.slices_left = slices;
    }
    work_waiting_.notify_all();
}

void StreamedCard::wait_rated(Batch& batch) {
    {
        std::unique_lock lock(mutex_);
        // A slice no worker has taken yet is rated here rather than waited for.
        for (auto it = slices_.begin(); it != slices_.end();) {
            if (it->batch != &batch) {
                ++it;
                continue;
            }
            const Slice slice = *it;
            slices_.erase(it);
            lock.unlock();
            rate(batch, slice.first, slice.last);
            lock.lock();
            --batch.slices_left;
            it = slices_.begin();
        }
        slice_done_.wait(lock, [&] { return batch.slices_left == 0; });
    }
}
#endif

void StreamedCard::keep_rated(Batch& batch) {
    wait_rated(batch);
    for (size_t r = 0; r < batch.lines.size(); ++r) {
        Batch::Rated& rated = batch.rated[r];
        std::move(rated.faults.begin(), rated.faults.end(), std::back_inserter(faults_));
        // Once a row is refused the card will not be written: the rest are only checked.
        if (rated.read && faults_.empty()) keep(*rated.read);
    }
    batch.lines.clear();
    batch.bytes.clear();
    batch.ends.clear();
}

void StreamedCard::header(const CsvRecordView& record) {
    header_ = Header{{record.fields.begin(), record.fields.end()}, record.line};
    rows_ = std::make_unique<CardRows>(header_->fields, record.line, source_, rules_);
    header_refused_ = !rows_->header_faults().empty();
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
    const uint32_t race = race_of(read.race);
    Stored s{};
    bool long_name;
    s.name = text(e.name, long_name);
    s.name_size = long_name ? kLongText : static_cast<uint16_t>(e.name.size());
    s.line = static_cast<uint32_t>(e.line);
    s.next = kNone;
    // Weighted, still far within an int32: a few factors' int16 points, each at most 10 times.
    s.rating = static_cast<int32_t>(weights_ ? odds::weighted_rating(e.breakdown.points, *weights_)
                                             : e.rating());
    auto price = [&](const std::optional<double>& given) {
        if (!given || keeping_ != Keep::all) return kNone;
        prices_.push_back(*given);
        return static_cast<uint32_t>(prices_.size() - 1);
    };
    s.morning_line = price(e.morning_line);
    s.odds = price(e.odds);
    s.post = static_cast<uint16_t>(e.post);
    s.scratched = e.scratched;
    const uint32_t i = static_cast<uint32_t>(entrants_.extend(1));
    entrants_[i] = s;
    if (factors_ > 0 && keeping_ == Keep::all) {
        const size_t at = points_.extend(factors_);
        for (size_t f = 0; f < factors_; ++f)
            points_[at + f] = f < e.breakdown.points.size() ? e.breakdown.points[f] : 0;
    }
    StoredRace& r = races_[race];
    if (r.first == kNone)
        r.first = i;
    else
        entrants_[r.last].next = i;
    r.last = i;
    ++r.entrants;
    if (read.notice) notices_.push_back({race, *read.notice});
    if (on_row_) on_row_(race, read);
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
    if (s.morning_line != kNone) v.morning_line = prices_[s.morning_line];
    if (s.odds != kNone) v.odds = prices_[s.odds];
    v.post = s.post;
    return v;
}

void StreamedCard::warnings(const std::function<void(const std::string&)>& each) const {
    if (!faults_.empty()) return;  // a refused card is not written, nor warned of
    if (rows_)
        if (auto w = rows_->header_warning()) each(*w);
    // A race's notices in the file's order, then its twins, race after race.
    std::vector<uint32_t> notices(notices_.size());
    std::iota(notices.begin(), notices.end(), 0);
    std::stable_sort(notices.begin(), notices.end(),
                     [&](uint32_t a, uint32_t b) { return notices_[a].race < notices_[b].race; });
    size_t next = 0;
    std::vector<uint32_t> entrants;
    std::vector<TwinKey> starters;
    std::vector<std::string> twins;
    for (uint32_t r = 0; r < races_.size(); ++r) {
        for (; next < notices.size() && notices_[notices[next]].race == r; ++next)
            each(notices_[notices[next]].text);
        entrants_of(races_[r], entrants);
        starters.clear();
        for (uint32_t i : entrants)
            if (!entrants_[i].scratched)
                starters.push_back({static_cast<int>(entrants_[i].line), view(i).name,
                                    static_cast<int>(entrants_[i].post)});
        twins.clear();
        warn_of_twins(race_name(races_[r]), starters, source_, rules_.post_column, twins);
        for (const std::string& w : twins) each(w);
    }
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
#ifndef __EMSCRIPTEN__
    if (threads_ > 1 && entrants_.size() >= 2 * kBatch && !writer.in_order())
        return write_side_by_side(writer, written);
#endif
    write_races(writer, 0, races, each);
    return ok;
}

#ifndef __EMSCRIPTEN__
bool StreamedCard::write_side_by_side(CardWriter& writer,
                                      const std::function<bool()>& written) const {
    const uint32_t races = static_cast<uint32_t>(races_.size());
    // A run's JSON is some 300 KB, and a few are held at once.
    constexpr uint32_t kRunEntrants = 512;
    // Runs of races of about kRunEntrants entrants, written side by side a few at a time onto texts
    // of their own, then put after one another in the file's order.
    std::vector<uint32_t> runs = {0};
    for (uint32_t r = 0, in_run = 0; r < races; ++r) {
        in_run += races_[r].entrants;
        if (in_run >= kRunEntrants || r + 1 == races) {
            runs.push_back(r + 1);
            in_run = 0;
        }
    }
    const size_t together = threads_;
    std::vector<std::string> texts(together);
    for (size_t run = 0; run + 1 < runs.size(); run += together) {
        const size_t n = std::min(together, runs.size() - 1 - run);
        std::vector<std::unique_ptr<CardWriter>> parts;
        for (size_t k = 0; k < n; ++k) {
            texts[k].clear();
            parts.push_back(std::make_unique<CardWriter>(writer, texts[k], runs[run + k]));
        }
        auto write_part = [&](size_t k) {
            write_races(*parts[k], runs[run + k], runs[run + k + 1], {});
        };
        std::vector<std::thread> helpers;
        for (size_t k = 1; k < n; ++k) try {
                helpers.emplace_back(write_part, k);
            } catch (const std::system_error&) {
                break;
            }
        for (size_t k = helpers.size() + 1; k < n; ++k) write_part(k);  // those without a thread
        write_part(0);
        for (std::thread& t : helpers) t.join();
        for (size_t k = 0; k < n; ++k) {
            writer.append(texts[k]);
            writer.absorb(*parts[k]);
            if (!written()) return false;
        }
    }
    return true;
}
#endif

}  // namespace card
