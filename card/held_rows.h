#pragma once
// Rows typed for a card that could not take them (a full disk, a lock held past the wait, a
// folder gone, a card that no longer reads), kept in a file of the user's own the moment each is
// refused: on disk before the program goes on, readable by the user alone, each with the card
// it is for, so that the card is offered them again when it is next opened.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace card {

// A row by column, its race among them.
using HeldValues = std::vector<std::pair<std::string, std::string>>;

// The column that names the card a held row is for.
inline constexpr std::string_view kHeldForColumn = "card_file";

class HeldRowsFile {
  public:
    // `card`: the card the rows are for, named as the file system resolves its path, which
    // stays its name across runs (its file's identity changes each time it is written anew).
    // `shown`: the file's name as a message gives it ("~/harncap-held-card-rows.csv").
    HeldRowsFile(std::string path, std::string shown, std::string card);

    const std::string& path() const { return path_; }
    const std::string& shown() const { return shown_; }
    const std::string& card() const { return card_; }

    // The row added to the file, whole and on disk: empty when it is there, else why not. The
    // file has `columns` (the card's own), and any other the row has a value in. A file that is
    // not the user's alone (a link, another user's, open to others, with another name) is not
    // written to.
    std::string hold(const HeldValues& row, const std::vector<std::string>& columns);
    // The rows the file holds for the card, in the order they were held: empty `why` when the
    // file could be read (or there is none).
    std::vector<HeldValues> rows(std::string& why) const;
    // The file without the card's rows that `on_card` says the card has now, replaced whole
    // under its lock; the other cards' rows, and the rest of this one's, kept.
    std::string let_go(const std::function<bool(const HeldValues&)>& on_card);

  private:
    std::string path_, shown_, card_;
};

}  // namespace card
