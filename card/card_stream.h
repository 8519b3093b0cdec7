#pragma once
// A card file rated as it is read, for --rate: the bytes go through once, each row is checked
// and rated as its line arrives, and the entrants are kept compactly (a name in an arena, its
// points as int16, offsets rather than strings) until the file ends, when the races are written
// in the order each first appears. What it reads, refuses, warns of and writes is what
// read_card and format_card give for the same file.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_writer.h"
#include "card/csv_table.h"
#include "card/quick_rows.h"
#include "card/race_card.h"
#include "card/worker_pool.h"

namespace card {

// A growing array in blocks of its own, so that growing never copies it nor holds it twice.
template <typename T, size_t kBlock = size_t{1} << 14>
class Blocks {
  public:
    static constexpr size_t kBlockSize = kBlock;
    T& operator[](size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    const T& operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    size_t size() const { return size_; }
    // Room for n more (at most a block) side by side in one block: the index of the first.
    size_t extend(size_t n) {
        if (size_ + n > blocks_.size() * kBlock) {
            size_ = blocks_.size() * kBlock;  // the rest of the last block is left unused
            // Left uninitialised, as make_unique_for_overwrite would (which the page's library
            // lacks).
            blocks_.push_back(std::unique_ptr<T[]>(new T[kBlock]));
        }
        const size_t first = size_;
        size_ += n;
        return first;
    }

  private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t size_ = 0;
};

class StreamedCard {
  public:
    // Each row kept, in the file's order, with its race's number (from 0, as the races first
    // appear): for a reader that keeps what it needs of the rows itself.
    using OnRow = std::function<void(uint32_t race, const CardRows::Read& row)>;
    // What the card keeps of each row: everything its outputs write, or only what its
    // warnings need (names, lines, posts), for a reader that writes no card.
    enum class Keep { all, for_warnings };

    // With weights, each entrant is rated by them. A card large enough is rated and written by
    // `workers` threads beside the caller (by default as the machine has cores), made once.
    StreamedCard(std::string_view source, const CardRules& rules,
                 const odds::Weights* weights = nullptr, OnRow on_row = {}, Keep keep = Keep::all,
                 unsigned workers = WorkerPool::machine_workers());
    ~StreamedCard();
    StreamedCard(const StreamedCard&) = delete;
    StreamedCard& operator=(const StreamedCard&) = delete;

    // The size of the file to come, where it is known: a card large enough is rated by the
    // threads from its first rows, and a small one by no more workers than its rooms.
    void expect(uint64_t bytes);
    // Every row read the full way, none the quick way (QuickRows), which the tests hold the
    // quick reading against; before the first bytes.
    void read_rows_in_full() { quick_allowed_ = false; }
    // The rows read the quick way so far.
    size_t quick_rows() const { return quick_taken_; }
    // The file's next bytes, in pieces of any size.
    void feed(std::string_view bytes);
    // Or read in place, without a copy: room() is where the next bytes go, fed(n) says that n
    // of them are there. The room is never empty.
    std::span<char> room();
    void fed(size_t n);
    // After the last bytes.
    void finish();

    // The threads made so far, never more than the pool holds.
    unsigned threads_made() const { return pool_.made(); }
    unsigned pool_size() const { return pool_.size(); }

    // Once finished: every fault, each "SOURCE:LINE: ..."; none for a card that rated.
    const std::vector<std::string>& faults() const { return faults_; }
    // The card's first line (at most 64 KiB of it), should it need to be read again for what
    // separates its values.
    const std::string& head() const { return head_; }
    // The header as read, once there is one.
    struct Header {
        std::vector<std::string> fields;
        int line = 0;
    };
    const Header* header() const { return header_ ? &*header_ : nullptr; }
    // The warnings of each race in turn; none for a refused card.
    void warnings(const std::function<void(const std::string&)>& each) const;
    // Each race to `writer`, then `written` (which may empty the writer's text); false as soon
    // as `written` is. Nothing for a refused card, nor for one that keeps only for warnings.
    bool write(CardWriter& writer, const std::function<bool()>& written) const;

  private:
    // An entrant as the outputs and the warnings need it: 24 bytes, and its points apart.
    struct Stored {
        uint32_t name;       // where its name starts in names_ (see text())
        uint32_t line;       // where its row starts
        uint32_t next;       // the race's next entrant, in the file's order; kNone after its last
        int32_t rating;      // a sum of int16 points, or a weighted one of that size
        uint32_t prices;     // its morning line's in prices_, the tote's odds after; or kNone
        uint16_t post : 15;  // at most 4 digits
        uint16_t scratched : 1;
        uint16_t name_size;  // kLongText: the name is long_texts_[name]
    };
    struct StoredRace {
        uint32_t name;         // where its name starts in names_, or its index in long_texts_
        uint32_t name_size;    // above kLongText: in long_texts_
        uint32_t first, last;  // its entrants
        uint32_t entrants;
    };
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr uint16_t kLongText = UINT16_MAX;

    void record(const CsvRecordView& record);
    void plain_line(int line, std::string_view text);
    void plain_run(int first_line, std::string_view text, size_t lines);
    // The rows of a slice of a batch, rated and made ready to keep by the worker that rated
    // them, so that keeping them in the file's order is little more than finding their races:
    // each entrant as it is stored, its name, points and prices beside it; the faults, notices,
    // and for a reader that keeps rows itself, each row's full reading.
    struct RowsKept {
        struct Entrant {
            uint32_t name, name_size;  // in names; kLongName: long_names[name]
            uint32_t line;
            int32_t rating;
            uint32_t prices;  // in prices, the morning line's then the tote's; or kNone
            uint16_t post;
            bool scratched;
        };
        static constexpr uint32_t kLongName = UINT32_MAX;
        std::vector<Entrant> entrants;
        // The entrants' races, in the batch's bytes: as many of them at a time as come together.
        struct RaceRun {
            std::string_view race;
            uint32_t entrants;
        };
        std::vector<RaceRun> races;
        std::vector<int16_t> points;  // factors_ an entrant
        std::string names;
        std::vector<std::string> long_names;
        std::vector<double> prices;
        struct Notice {
            uint32_t entrant;
            std::string text;
        };
        std::vector<Notice> notices;
        std::vector<std::string> faults;
        std::vector<CardRows::Read> reads;  // with on_row_: by entrant
        size_t quick = 0;                   // rows read the quick way
        void add_race(std::string_view race);
        void clear();
    };
    // Rows read but not yet kept: the file's bytes read into the batch's own room, and where its
    // rows are in them: runs of plain lines and single plain lines in place, which the workers
    // split; the few other rows (with quotes, or begun in the room before) copied apart, split.
    // One batch is rated by the workers (the rules are most of the time, and each row's are its
    // own) while the next is read.
    struct Batch {
        struct Line {
            int line;              // of its first row
            uint32_t begin, size;  // its text; or a split row's fields, in ends and how many
            uint32_t lines;        // a run's lines, blank ones among them; else 1
            enum : uint8_t { in_room, copied, split, run_in_room, run_copied } kind;
        };
        std::unique_ptr<char[]> room;
        size_t filled = 0;
        std::vector<Line> lines;
        std::string copies;  // copied lines and runs, and split rows' fields
        // Where a split row's first field begins in copies, then where each of its fields ends.
        std::vector<uint32_t> ends;
        // Where each slice of lines begins, a worker's share, and where the last ends.
        std::vector<uint32_t> slices;
        std::vector<RowsKept> kept;  // by slice
        WorkerPool::Job job;         // its slices, being rated
        bool rating = false;         // handed to the workers, not yet kept
    };
    // The batch being filled handed to the workers, and the other's rows kept.
    void next_batch();
    // A slice of a batch rated into its RowsKept.
    void rate(Batch& batch, size_t slice) const;
    void rate_row(std::string_view line, std::span<const std::string_view> split, int number,
                  std::vector<std::string_view>& fields, RowsKept& out) const;
    void ready(const QuickRead& read, int line, RowsKept& out) const;
    void ready(CardRows::Read&& read, RowsKept& out) const;
    void start_rating(Batch& batch);
    // Its rows rated (this thread taking a share still waiting) and kept in the file's order,
    // as if each had been rated as it was read; then emptied.
    void keep_rated(Batch& batch);
    void keep(RowsKept& rows);
#ifndef __EMSCRIPTEN__
    // Runs of races written by several threads at once, each onto a text of its own.
    bool write_side_by_side(CardWriter& writer, const std::function<bool()>& written) const;
#endif
    void header(const CsvRecordView& record);
    uint32_t race_of(std::string_view name);
    // A name kept: where it is in names_, or in long_texts_ when it is longer than
    // kLongText bytes, which a block of names_ should not be given over to.
    uint32_t text(std::string_view bytes, bool& long_text);
    std::string_view text_at(uint32_t at, size_t size, bool long_text) const;
    std::string_view race_name(const StoredRace& race) const;
    // Races [first, last) to `writer`, `written` (where there is one) after each until it is
    // false.
    void write_races(CardWriter& writer, uint32_t first, uint32_t last,
                     const std::function<bool()>& written) const;
    // A race's entrants in the file's order.
    void entrants_of(const StoredRace& race, std::vector<uint32_t>& out) const;
    EntrantView view(uint32_t entrant) const;

    std::string source_;
    std::string head_;
    const CardRules& rules_;
    const odds::Weights* weights_;
    const size_t factors_;
    OnRow on_row_;
    Keep keeping_;
    std::optional<Header> header_;
    CsvStream csv_;
    CsvStream::OnRecord on_record_;
    // The bytes being fed, while they are (fed() reads in place).
    std::string_view feeding_;
    std::unique_ptr<CardRows> rows_;  // once the header is read
    std::optional<QuickRows> quick_;  // with it, where the program reads rows the quick way
    bool quick_allowed_ = true;
    size_t quick_taken_ = 0;
    bool header_refused_ = false;
    bool finished_ = false;
    std::vector<std::string> faults_;
    // A ring of batches: the one being read, and those before it being rated, kept in turn, so
    // that the reading never waits for the rating of the batch just read.
    static constexpr size_t kInFlight = 3;
    Batch batches_[kInFlight];
    size_t filling_ = 0;  // the batch being read
    size_t rows_read_ = 0;
    bool large_ = false;  // large enough for threads to pay
    mutable WorkerPool pool_;

    Blocks<Stored> entrants_;
    Blocks<int16_t> points_;               // factors_ an entrant, in the order of the entrants
    Blocks<char, size_t{1} << 20> names_;  // the entrants' names and the races'
    std::vector<std::string> long_texts_;
    std::vector<double> prices_;  // the morning lines and the tote's odds given
    Blocks<StoredRace> races_;
    std::vector<uint32_t> race_slots_;  // open addressing over races_ by name; kNone where free
    uint32_t last_race_ = kNone;        // rows of one race mostly come together
    std::string_view last_race_name_;
    struct Notice {
        uint32_t race;
        std::string text;
    };
    std::vector<Notice> notices_;  // in the file's order
    // A race's notices past those its warnings may show are counted, not kept: by race, how
    // many it has, and the line of the first not kept; as far as the last race with any.
    struct NoticeCount {
        uint32_t notices = 0;
        uint32_t first_unkept = 0;
    };
    std::vector<NoticeCount> notice_counts_;
};

}  // namespace card
