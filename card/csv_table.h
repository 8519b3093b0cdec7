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
};

struct CsvFault {
    int line;
    std::string message;
};

// Every record, the header first; blank lines are skipped. A leading UTF-8 byte order mark
// is dropped. Malformed quoting is a fault on the line where it is found.
std::variant<std::vector<CsvRecord>, CsvFault> read_csv(std::string_view text);

// One field as CSV writes it: quoted only where it must be.
std::string csv_field(std::string_view text);

}  // namespace card
