#pragma once
// The rule by which a change the race board makes finds its rows again in a card that another
// program (an editor, a spreadsheet, a second run) may have changed since the board read it.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace card {

// A row by its bytes (without its line end) and the line it starts on.
struct ShownRow {
    std::string_view bytes;
    int line;
};

// The rows of the card now, in the file's order: how many, and each one (a season's card is
// not copied into a list of them for one change).
struct RowsNow {
    size_t count;
    std::function<ShownRow(size_t)> row;
};

// Where each row the board showed is in the card now: at its line, if the same bytes are still
// there; else the only row with the same bytes, moved by rows added or taken out above it. A
// row that is nowhere, or that is there twice away from its line, has been changed meanwhile:
// then nothing is to be changed, and this says why.
std::variant<std::vector<size_t>, std::string> find_shown_rows(const RowsNow& now,
                                                               std::span<const ShownRow> shown);

}  // namespace card
