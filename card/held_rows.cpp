/*
 * Keeps refused card rows in one CSV shared by several cards, each row tagged with its card in a
 * column of its own. A row is appended where the header already has its columns; otherwise the
 * whole file is rewritten with a wider header. Both ways work from the text handed to the
 * callback, so the decision rests on what the file holds at that moment. Reading back and letting
 * go pick out one card's rows by the tag and leave the others alone.
 */
#include "card/held_rows.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "card/csv_table.h"
#include "pc/files/append_file.h"

namespace card {
namespace {

// The file as a table: its columns, and each row's fields in their order.
struct Table {
    std::vector<std::string> header;
    // A row may have fewer fields than the header, so code that goes by column has to check the
    // row's own length as well.
    std::vector<std::vector<std::string>> rows;
};

// The first record becomes the header and the rest the rows. Text with no records gives a table
// with an empty header, which is different from nullopt, the answer for text that is not CSV.
std::optional<Table> table_of(std::string_view text) {
    auto read = read_csv(text);
    if (!std::holds_alternative<std::vector<CsvRecord>>(read)) return std::nullopt;
    Table table;
    for (CsvRecord& r : std::get<std::vector<CsvRecord>>(read)) {
        if (table.header.empty())
            table.header = std::move(r.fields);
        else
            table.rows.push_back(std::move(r.fields));
    }
    return table;
}

std::string line_of(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i)
        out.append(i ? "," : "").append(csv_field(fields[i]));
    return out + "\n";
}

std::string text_of(const Table& table) {
    std::string out = line_of(table.header);
    for (const auto& row : table.rows) out += line_of(row);
    return out;
}

// The row's fields in the order of `header`, the card it is for in its column.
std::vector<std::string> fields_in(const std::vector<std::string>& header, const HeldValues& row,
                                   const std::string& card) {
    // Goes by the header, not by the row, so the fields line up with the file whatever order the
    // row's values come in. A column the row does not name is left empty.
    std::vector<std::string> fields;
    for (const std::string& column : header) {
        std::string value = column == kHeldForColumn ? card : std::string();
        for (const auto& [name, v] : row)
            if (name == column) value = v;
        fields.push_back(std::move(value));
    }
    return fields;
}

bool has(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The columns the header lacks: the card's own first, then those the row has a value in.
std::vector<std::string> missing(const std::vector<std::string>& header,
                                 const std::vector<std::string>& columns, const HeldValues& row) {
    // Each name comes out once. With an empty header, columns race and horse, and a row that also
    // has a note, the result is card_file, race, horse, note; were the note empty, its column
    // would not be added.
    std::vector<std::string> out;
    if (!has(header, kHeldForColumn)) out.emplace_back(kHeldForColumn);
    for (const std::string& name : columns)
        if (!has(header, name) && !has(out, name)) out.push_back(name);
    for (const auto& [name, value] : row)
        if (!value.empty() && !has(header, name) && !has(out, name)) out.push_back(name);
    return out;
}

// Whether a row of the table is held for `card`, and its values by column.
bool is_for(const Table& table, const std::vector<std::string>& fields, const std::string& card) {
    // A row too short to reach the card's column, or a table without that column, belongs to no
    // card: it is neither offered nor let go.
    for (size_t i = 0; i < table.header.size() && i < fields.size(); ++i)
        if (table.header[i] == kHeldForColumn) return fields[i] == card;
    return false;
}

HeldValues values_of(const Table& table, const std::vector<std::string>& fields) {
    HeldValues out;
    // The card's column is dropped, as it is the file's own and no value of the row. Columns past
    // the end of a short row come out as empty strings, so every header column but that one has an
    // entry.
    for (size_t i = 0; i < table.header.size(); ++i)
        if (table.header[i] != kHeldForColumn)
            out.emplace_back(table.header[i], i < fields.size() ? fields[i] : std::string());
    return out;
}

constexpr std::string_view kNotCsv = "it does not read as CSV";

}  // namespace

HeldRowsFile::HeldRowsFile(std::string path, std::string shown, std::string card)
    : path_(std::move(path)), shown_(std::move(shown)), card_(std::move(card)) {}

std::string HeldRowsFile::hold(const HeldValues& row, const std::vector<std::string>& columns) {
    // Made readable by the user alone where there is none; refused where it is not the user's
    // own file.
    const bool fresh = !pc::stamp_of(path_).found;
    bool not_ours = false;
    if (std::string why = pc::append_to_own_file(path_, "", {}, not_ours); !why.empty()) return why;
    // A new file's name lives in its folder, so the folder is synced too; otherwise a crash could
    // lose the file though its contents were written.
    if (fresh) pc::sync_folder_of(path_);
    pc::AppendFile::Opened opened = pc::AppendFile::open(path_, false);
    if (!opened.file) return opened.error;
    std::string why;
    bool wider = false;
    // The callback can only return text to add, so why and wider carry its other findings out to
    // the code below. An empty return adds nothing.
    pc::FileChange done = opened.file->append_after([&](std::string_view held) -> std::string {
        const std::optional<Table> table = table_of(held);
        if (!table) {
            why = kNotCsv;
            return {};
        }
        // An empty file gets its header and first row in one append, so no header is left without
        // the row it was made for.
        if (table->header.empty()) {
            std::vector<std::string> header = missing({}, columns, row);
            return line_of(header) + line_of(fields_in(header, row, card_));
        }
        // An append cannot change the header line, so a row with new columns is left for the
        // rewrite below.
        if (!missing(table->header, columns, row).empty()) {
            wider = true;
            return {};
        }
        // The header is not empty here, so held has at least one character and back() is valid.
        // Without the line break, a file whose last line was left unended would have the new row
        // joined onto that line.
        const bool ended = held.back() == '\n' || held.back() == '\r';
        return (ended ? "" : "\n") + line_of(fields_in(table->header, row, card_));
    });
    if (wider && done.why.empty()) {
        // The file gains the columns the row has, empty in the rows before it.
        done = opened.file->replace_after([&](std::string_view held) -> std::optional<std::string> {
            // Parsed and compared afresh, since the file may have changed between the two calls.
            // If another writer has added the columns meanwhile, none are missing and the row
            // simply goes at the end.
            std::optional<Table> table = table_of(held);
            if (!table) {
                why = kNotCsv;
                return std::nullopt;
            }
            // The missing columns are worked out once, before the loop starts, so adding to the
            // header inside it is sound. They go at the end, which keeps the earlier rows' fields
            // under their own columns.
            for (std::string& column : missing(table->header, columns, row))
                table->header.push_back(std::move(column));
            for (auto& fields : table->rows) fields.resize(table->header.size());
            table->rows.push_back(fields_in(table->header, row, card_));
            return text_of(*table);
        });
    }
    // A failure of the file operation is told first; why speaks only where the operation itself
    // went through but the text could not be used.
    if (!done.why.empty()) return done.why;
    if (done.outcome == pc::FileChange::moved) return "it was replaced as it was written";
    return why;
}

std::vector<HeldValues> HeldRowsFile::rows(std::string& why) const {
    // Cleared first, so that an empty result can be told apart: with an empty why there are no
    // rows for the card, otherwise the file could not be read.
    why.clear();
    if (!pc::stamp_of(path_).found) return {};
    pc::AppendFile::Opened opened = pc::AppendFile::open(path_, false);
    std::string text;
    if (!opened.file) {
        why = opened.error;
        return {};
    }
    if (std::string e = opened.file->read_all(text); !e.empty()) {
        why = e;
        return {};
    }
    const std::optional<Table> table = table_of(text);
    if (!table) {
        why = kNotCsv;
        return {};
    }
    std::vector<HeldValues> out;
    for (const auto& fields : table->rows)
        if (is_for(*table, fields, card_)) out.push_back(values_of(*table, fields));
    return out;
}

std::string HeldRowsFile::let_go(const std::function<bool(const HeldValues&)>& on_card) {
    if (!pc::stamp_of(path_).found) return {};
    pc::AppendFile::Opened opened = pc::AppendFile::open(path_, false);
    if (!opened.file) return opened.error;
    const pc::FileChange done =
        opened.file->replace_after([&](std::string_view held) -> std::optional<std::string> {
            std::optional<Table> table = table_of(held);
            if (!table) return std::nullopt;
            // Compared with the count afterwards, so that a file which loses no row is not
            // rewritten.
            const size_t before = table->rows.size();
            std::erase_if(table->rows, [&](const std::vector<std::string>& fields) {
                // The card is checked first, so on_card is asked only about this card's rows.
                // While rows are being erased, the test reads just the header and the row it is
                // given, never the list being changed.
                return is_for(*table, fields, card_) && on_card(values_of(*table, fields));
            });
            if (table->rows.size() == before) return std::nullopt;
            return text_of(*table);
        });
    return done.why;
}

}  // namespace card
