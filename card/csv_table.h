#pragma once
// A CSV text (RFC 4180: quoted fields, CRLF, LF or CR alone) as records of fields, each record with
// the line it starts on, for messages that name the place of a fault.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct csv_parser;

namespace card {

struct CsvRecord {
    int line;  // 1-based, where the record starts
    std::vector<std::string> fields;
    // Its bytes in the text: from the start of its first line to the end of its last one,
    // the line end included.
    size_t begin = 0, end = 0;
};

struct CsvFault {
    int line;
    std::string message;
};

// A record as a CsvStream hands it over: its fields are good until the next record.
struct CsvRecordView {
    int line;
    std::span<const std::string_view> fields;
    size_t begin, end;  // as CsvRecord's
};

// The same reading of a text that comes in pieces of any size, as a file or a pipe gives it, so
// that a large card is never held whole: each record is handed over as soon as it is complete.
class CsvStream {
  public:
    using OnRecord = std::function<void(const CsvRecordView&)>;
    // A line without a quote, handed over whole, without its line end, for whoever splits it
    // (split_plain): its view is good until the next record, and points into the bytes fed
    // unless the line began in an earlier piece.
    using OnPlainLine =
        std::function<void(int line, std::string_view text, size_t begin, size_t end)>;
    // From now on, plain lines go to `on_plain` rather than being split here.
    void hand_over_plain_lines(OnPlainLine on_plain) { on_plain_ = std::move(on_plain); }
    // Whole lines without a quote, each ended by LF or CR LF, one after another, blank ones among
    // them: the line the first is on, their text with their line ends, how many they are, and
    // where in the whole text they begin. The text is in the bytes fed, good until the feed
    // returns.
    using OnPlainRun =
        std::function<void(int first_line, std::string_view text, size_t lines, size_t begin)>;
    // From now on, runs of such lines of at most `most_bytes` go to `on_run` at once, between
    // records, rather than a line at a time: found by looking at many bytes at once, for whoever
    // splits them where it likes.
    void hand_over_plain_runs(OnPlainRun on_run, size_t most_bytes) {
        on_run_ = std::move(on_run);
        most_run_ = most_bytes;
    }
    // `split_plain_lines`: a line between records that holds no quote is split at its commas
    // rather than fed to libcsv byte by byte, which gives the same fields (the tests compare).
    explicit CsvStream(bool split_plain_lines = true);
    ~CsvStream();
    CsvStream(const CsvStream&) = delete;
    CsvStream& operator=(const CsvStream&) = delete;

    // The text's next bytes. False at a fault (fault()), after which nothing more is taken.
    bool feed(std::string_view bytes, const OnRecord& on_record);
    // After the last bytes: the last record, or the fault of a quoted field never closed.
    bool finish(const OnRecord& on_record);
    const std::optional<CsvFault>& fault() const { return fault_; }

  private:
    friend struct CsvCallbacks;
    bool take(std::string_view data, const OnRecord& on_record);
    bool line(std::string_view line, const OnRecord& on_record,
              const std::vector<size_t>* commas = nullptr);
    bool split(std::string_view line, const std::vector<size_t>* commas);
    // The record libcsv has completed, if it has.
    void hand_over(const OnRecord& on_record);

    std::unique_ptr<csv_parser> parser_;
    bool split_plain_lines_;
    OnPlainLine on_plain_;
    OnPlainRun on_run_;
    size_t most_run_ = 0;
    std::optional<CsvFault> fault_;
    bool bom_checked_ = false;
    std::string carry_;  // a line begun in one piece and ended in a later one
    // The record in progress: its fields' bytes one after another, and where each ends.
    std::string bytes_;
    std::vector<size_t> ends_;
    std::vector<std::string_view> views_;
    std::vector<size_t> commas_;
    bool complete_ = false;
    int record_line_ = 0;
    size_t record_begin_ = 0, record_end_ = 0;
    int line_ = 0;        // the line being fed
    int start_line_ = 0;  // where the record in progress began; 0 between records
    size_t offset_ = 0;   // where the line being fed starts
    size_t line_size_ = 0;
    size_t start_offset_ = 0;
};

// The fields of a line without a quote and without its line end: its text between commas.
void split_plain(std::string_view line, std::vector<std::string_view>& fields);

// How many bytes of `text`, at most `most`, are whole lines without a quote, each ended by LF or
// CR LF (a CR otherwise ends the run, as does a CR last, whose LF may be yet to come), and how
// many lines they are.
size_t plain_run(std::string_view text, size_t most, size_t& lines);

// Every record, the header first; blank lines are skipped. A leading UTF-8 byte order mark
// is dropped. Malformed quoting is a fault on the line where it is found.
std::variant<std::vector<CsvRecord>, CsvFault> read_csv(std::string_view text);

// The line end a record's bytes close with: "\r\n", "\n", "\r", or none at the end of a text.
std::string_view line_end_of(std::string_view record);

// One field as CSV writes it: quoted only where it must be.
std::string csv_field(std::string_view text);

// Whether a text cell would be taken by a spreadsheet for a formula it runs: one that begins with
// =, +, -, @, a tab or a carriage return (OWASP's list for CSV injection), unless it is a plain
// number ("-1", "+2.5"), which a spreadsheet reads as that number. Such a cell is written after
// a ' , which the spreadsheet shows it without; the card file itself keeps what was typed.
bool opens_as_formula(std::string_view text);

}  // namespace card
