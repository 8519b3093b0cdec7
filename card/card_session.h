#pragma once
// A race kept while it is typed in: every animal rated is appended to a card file as one
// whole row, flushed to disk, and the race's entrants (those already in the file and the new
// ones) are at hand ranked.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "card/race_card.h"

namespace card {

// One value of a rated animal for its card row, by column, written as typed on the screen.
struct CardValue {
    std::string_view column;
    std::string value;  // UTF-8; empty where the screen did not ask
};
using CardRow = std::vector<CardValue>;

// Where the rows go: a file, or memory in tests.
class RowSink {
  public:
    virtual ~RowSink() = default;
    // Appends the bytes whole and makes them durable: empty, or why it could not.
    virtual std::string append(std::string_view bytes) = 0;
};

// Why a run cannot start with the card: the lines for standard error and the exit status.
struct CardRefusal {
    int exit_code;
    std::vector<std::string> lines;
};

class CardSession {
  public:
    // `existing` is what the file holds ("" for a new file, which gets its header first);
    // `race` the race asked for, or the file's last race, or "1".
    static std::variant<CardSession, CardRefusal> start(std::string_view existing,
                                                        std::string_view source,
                                                        std::optional<std::string> race,
                                                        const CardRules& rules,
                                                        std::unique_ptr<RowSink> sink);

    // Appends the animal to the card: empty when it is kept, else why not (the file is then
    // as it was).
    std::string keep(const CardRow& row);

    const CardRules& rules() const { return *rules_; }
    const std::string& race_name() const { return race_; }
    Race race() const { return {race_, rank(entrants_)}; }
    int kept() const { return kept_; }

  private:
    CardSession() = default;

    const CardRules* rules_ = nullptr;
    std::string source_;
    std::string race_;
    std::vector<std::string> header_;  // the file's columns, in its order
    std::string line_end_ = "\n";
    bool line_end_first_ = false;  // the file's last line has no line end yet
    std::vector<Entrant> entrants_;
    std::unique_ptr<RowSink> sink_;
    int kept_ = 0;
};

// A card file opened for appending (made when missing) and read with the program's rules.
std::variant<CardSession, CardRefusal> open_card_file(const std::string& path,
                                                      std::optional<std::string> race,
                                                      const CardRules& rules);

}  // namespace card
