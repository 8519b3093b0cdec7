#pragma once
// A card's rows read the quick way: once the header is read, the places of the program's
// columns, of the race and of the race night's columns are found, and each row is then checked
// straight from the bytes of its line by the fields' rules and rated by the program's quick
// rating, with no Row, Entrant or list of refusals made. A row it cannot take so (a value
// refused, a word to say of it, a byte past ASCII) is left to the full reading, which makes the
// messages; a row it takes is the entrant the full reading would make of it.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "card/breakdown.h"
#include "card/race_card.h"

namespace card {

// An entrant as the quick reading gives it.
struct QuickRead {
    std::string_view race;  // without blanks around it, in the row's bytes
    std::string_view name;  // as given, without blanks around it: its capitals are made on keeping
    Breakdown breakdown;
    RaceNight night;
    // The user's own columns: the bet, and the race's date and track, in the row's bytes.
    std::optional<double> bet;
    std::string_view date, track;
    int post = 0;
    std::optional<int> variant;
};

class QuickRows {
  public:
    // For the rows of a header read well; none where the program reads no row the quick way.
    static std::optional<QuickRows> of(const CardRows& rows);

    // A line without a quote and without its line end, its fields split here; or a row's
    // fields. True with `out` filled where the row needs nothing of the full reading.
    // `fields` is room for the line's fields.
    bool read_line(std::string_view line, std::vector<std::string_view>& fields,
                   QuickRead& out) const;
    bool read(std::span<const std::string_view> fields, QuickRead& out) const;

  private:
    QuickRows(const CardRows& rows, const QuickRules& quick);
    // `plain`: no byte of the fields is past ASCII or a control character.
    bool read_plain(std::span<const std::string_view> fields, QuickRead& out) const;

    const QuickRules* quick_;
    VariantRule variant_rule_;
    size_t columns_, named_;
    int32_t race_ = -1, variant_ = -1, post_ = -1;
    int32_t night_[5];
    int32_t wagers_[3];              // bet, date, track
    std::vector<int32_t> fields_;    // the program's columns, in field order
    std::vector<int32_t> optional_;  // its optional columns; -1 where the header has none
};

}  // namespace card
