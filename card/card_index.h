#pragma once
// A card's text read once into where each of its rows is and which race each is in, every row
// checked as --rate checks it: so that a race is rated from its own rows alone, and a change to
// one row is found and made without reading the others again. A card of a season (100,000
// rows) is a few bytes a row here, beside its text.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "card/race_card.h"

namespace card {

class CardIndex {
  public:
    // A row of the card (the header is none), by its bytes in the text: from the start of its
    // first line to the end of its last, the line end included.
    struct Record {
        uint32_t begin, end;
        uint32_t line;
        uint32_t race;  // the race's index; kNoRace for a row of empty fields
    };
    static constexpr uint32_t kNoRace = UINT32_MAX;
    struct RaceInfo {
        std::string name;
        uint32_t entrants = 0, scratched = 0;
        uint32_t finished = 0;  // starters with their finish: a result is in
    };

    CardIndex() = default;
    // The card as --rate reads it, `text` from its start; a card with no entrant yet is a card.
    CardIndex(std::string_view text, std::string_view source, const CardRules& rules);

    // Why --rate would refuse the card, each "SOURCE:LINE: ..."; empty where it reads. A refused
    // card has no records.
    const std::vector<std::string>& faults() const { return faults_; }
    // The header's cells; empty where there is none.
    const std::vector<std::string>& header() const { return header_; }
    int header_line() const { return header_line_; }
    bool has_race_column() const;
    // The line end the card uses: CRLF where its first line has one.
    const std::string& line_end() const { return line_end_; }
    // Its columns the program does not know, read past.
    std::optional<std::string> header_warning() const;

    std::span<const Record> records() const { return records_; }
    std::span<const RaceInfo> races() const { return races_; }
    std::optional<uint32_t> race_named(std::string_view name) const;
    // The row that starts on `line`, or none.
    const Record* at_line(int line) const;
    // A row's bytes without its line end.
    static std::string_view row_text(std::string_view text, const Record& r);

    // The entrants of race `race`, rated from the text the index was made of, in the file's
    // order; the race's warnings (a name or a post given twice, a value nothing asks for) go to
    // `warnings`.
    std::vector<Entrant> entrants(std::string_view text, uint32_t race,
                                  std::vector<std::string>* warnings = nullptr) const;

    // Row `r`, which held `was`, is now `bytes` (none: taken out), its line end included in
    // both: the rows after it move, and its race is counted again. Changes to several rows are
    // made last row first. False where the new row does not read as the card reads it (then
    // read the card again).
    bool changed(size_t r, std::string_view was, std::string_view bytes);
    // `text` has grown at its end from `from` on by one row (and the line end the row before
    // lacked, if it did). False where the row does not read (then read the card again).
    bool appended(std::string_view text, size_t from);

  private:
    uint32_t race_of(std::string_view name);
    void count(const Entrant& e, uint32_t race, int sign);
    // The row at `bytes`, starting on `line`, read as the card reads it: its race and entrant.
    struct RowRead {
        std::string race;
        Entrant entrant;
    };
    std::optional<RowRead> read_row(std::string_view bytes, int line,
                                    std::vector<std::string>& faults) const;
    // The races in the order each first appears, those left without a row gone.
    void order_races();

    std::string source_;
    const CardRules* rules_ = nullptr;
    std::vector<std::string> faults_;
    std::vector<std::string> header_;
    int header_line_ = 0;
    uint32_t header_begin_ = 0;  // where the header's bytes start
    std::string line_end_ = "\n";
    std::unique_ptr<CardRows> rows_;
    std::vector<Record> records_;  // in the file's order
    std::vector<RaceInfo> races_;  // in the order each first appears
    std::unordered_map<std::string, uint32_t> race_index_;
};

// The fields of one row, its bytes as the card holds them (a line end at its end or not).
std::vector<std::string> row_fields(std::string_view bytes);

}  // namespace card
