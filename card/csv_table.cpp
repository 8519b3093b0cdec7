#include "card/csv_table.h"

#include <csv.h>

#include <memory>

namespace card {
namespace {

struct Reading {
    std::vector<CsvRecord> records;
    CsvRecord current{0, {}, 0, 0};
    int line = 0;        // the line being fed
    int start_line = 0;  // where the record in progress began; 0 between records
    size_t offset = 0;   // where the line being fed starts
    size_t line_size = 0;
    size_t start_offset = 0;
};

extern "C" void on_field(void* data, size_t size, void* reading) {
    auto* r = static_cast<Reading*>(reading);
    r->current.fields.emplace_back(static_cast<const char*>(data), size);
}

extern "C" void on_record(int, void* reading) {
    auto* r = static_cast<Reading*>(reading);
    r->current.line = r->start_line ? r->start_line : r->line;
    r->current.begin = r->start_line ? r->start_offset : r->offset;
    r->current.end = r->offset + r->line_size;
    r->records.push_back(std::move(r->current));
    r->current = {0, {}, 0, 0};
    r->start_line = 0;
}

// RFC 4180 keeps the blanks around a field; libcsv's default would trim them.
extern "C" int no_spaces(unsigned char) {
    return 0;
}

// The first line with its end: LF, CRLF, or a CR alone as old Macintosh files have it, which
// libcsv also ends a record with.
size_t line_length(std::string_view text) {
    // A loop: find_first_of looks each byte up in the set of two, several times slower.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') return i + 1;
        if (text[i] == '\r') return i + (text.substr(i, 2) == "\r\n" ? 2 : 1);
    }
    return text.size();
}

bool blank_line(std::string_view line) {
    return line.find_first_not_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::variant<std::vector<CsvRecord>, CsvFault> read_csv(std::string_view text) {
    Reading r;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
        r.offset = 3;
    }
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
        return CsvFault{0, "out of memory reading the file"};
    std::unique_ptr<csv_parser, void (*)(csv_parser*)> owned(&parser, csv_free);
    csv_set_space_func(&parser, no_spaces);
    // Fed a line at a time, so that each record knows the line it starts on.
    while (!text.empty()) {
        const std::string_view line = text.substr(0, line_length(text));
        text.remove_prefix(line.size());
        ++r.line;
        r.line_size = line.size();
        if (r.start_line == 0 && r.current.fields.empty() && !blank_line(line)) {
            r.start_line = r.line;
            r.start_offset = r.offset;
        }
        if (csv_parse(&parser, line.data(), line.size(), on_field, on_record, &r) != line.size())
            return CsvFault{r.line, csv_error(&parser) == CSV_EPARSE
                                        ? "a quote out of place: a quoted field must be quoted "
                                          "whole, and a quote inside it doubled"
                                        : csv_strerror(csv_error(&parser))};
        r.offset += line.size();
    }
    r.line_size = 0;  // a last record without its line end ends with the text
    if (csv_fini(&parser, on_field, on_record, &r) != 0)
        return CsvFault{r.start_line ? r.start_line : r.line, "a quoted field is never closed"};
    return std::move(r.records);
}

std::string_view line_end_of(std::string_view record) {
    if (record.ends_with("\r\n")) return "\r\n";
    if (record.ends_with('\n')) return "\n";
    if (record.ends_with('\r')) return "\r";
    return "";
}

std::string csv_field(std::string_view text) {
    std::string out(text.size() * 2 + 2, '\0');
    out.resize(csv_write(out.data(), out.size(), text.data(), text.size()));
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    return out;
}

}  // namespace card
