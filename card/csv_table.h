#pragma once
// A CSV text (RFC 4180: quoted fields, CRLF, LF or CR alone) as records of fields, each record with
// the line it starts on, for messages that name the place of a fault.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// Every record, the header first; blank lines are skipped. A leading UTF-8 byte order mark
// is dropped. Malformed quoting is a fault on the line where it is found.
std::variant<std::vector<CsvRecord>, CsvFault> read_csv(std::string_view text);

// The line end a record's bytes close with: "\r\n", "\n", "\r", or none at the end of a text.
std::string_view line_end_of(std::string_view record);

// One field as CSV writes it: quoted only where it must be.
std::string csv_field(std::string_view text);

}  // namespace card
