#pragma once
// A race kept while it is typed in: every animal rated goes into the card as one whole row,
// on disk before the program goes on, and the race's entrants (those already in the card, the
// new ones, and those another program has added meanwhile) are at hand ranked.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "card/exacta_pays.h"
#include "card/held_rows.h"
#include "card/pricing.h"
#include "card/race_card.h"

namespace card {

// One value of a rated animal for its card row, by column, written as typed on the screen.
struct CardValue {
    std::string_view column;
    std::string value;  // UTF-8; empty where the screen did not ask
};
using CardRow = std::vector<CardValue>;

// What became of a change to a kept card.
struct StoreChange {
    std::string why;           // empty: done
    bool unreachable = false;  // the card could not be opened at all (not merely refused)
    bool gone = false;         // nothing is at its place any more: moved away or deleted
};

// Where a kept card lives: a file, the page's storage, memory in tests. Every change is made
// from what the card holds at that moment, under the store's lock, so that another program,
// an editor's save or a second run never loses a row.
class CardStore {
  public:
    virtual ~CardStore() = default;
    // What the card holds now: empty, or why it cannot be read.
    virtual std::string read(std::string& text) = 0;
    // Whether the last read or change found nothing at the card's place: moved away, deleted.
    virtual bool gone() const { return false; }
    // The bytes `more` makes of what the card holds, added whole and durable (nothing when it
    // gives none). Where the card has gone, it is made again, so that the row is not lost.
    virtual StoreChange append(const std::function<std::string(std::string_view held)>& more) = 0;
    // The whole card replaced by what `change` makes of what it holds (left as it is when it
    // gives nothing), whole or not at all; `written`, where given, gets what it holds then. A
    // card that has gone is not made again.
    virtual StoreChange replace(
        const std::function<std::optional<std::string>(std::string_view held)>& change,
        std::string* written = nullptr) = 0;
    // What tells, without reading the card, that it has not changed since the last stamp:
    // none where the store cannot tell (the card is then read and compared).
    virtual std::optional<std::string> stamp() { return std::nullopt; }
    // The stamp of the card as the last read or change left it, taken under the lock, so that
    // what another program did a moment after is not taken as seen.
    virtual std::optional<std::string> stamp_left() { return stamp(); }
    // A card this run made and never kept a row in goes again (no terminal to run on).
    virtual void discard() {}
};

// Why a run cannot start with the card: the lines for standard error and the exit status.
struct CardRefusal {
    int exit_code;
    std::vector<std::string> lines;
};

// A change the race board makes to a row of the race: values by column (a column the card
// lacks is added to it), or the row taken out of the card.
struct RowChange {
    int line;  // where the row starts in the card, as race() last read it
    std::vector<std::pair<std::string, std::string>> values;
    bool withdraw = false;
};

// A race of the card as the race board lists it: its name, its entrants, and whether its result
// is in.
struct RaceSummary {
    std::string name;
    int entrants = 0, scratched = 0;
    bool result = false;
};

class CardSession {
  public:
    // A card that holds nothing yet is given its header first; `race` is the race asked for,
    // or the card's last race, or "1".
    static std::variant<CardSession, CardRefusal> start(std::string_view source,
                                                        std::optional<std::string> race,
                                                        const CardRules& rules,
                                                        std::unique_ptr<CardStore> store);
    CardSession(CardSession&&) noexcept;
    CardSession& operator=(CardSession&&) noexcept;
    ~CardSession();

    // Puts the animal on the card: empty when it is there, else why not (the card is then as it
    // was). Where the card cannot take it (its folder gone, something not a file put at its
    // path, a full disk, a lock held past the wait, a card that no longer reads as --rate reads
    // it), the row is held, in the held rows' file at once where there is one, and written with
    // the next one: held() counts it, and the reason comes back all the same. A row the card
    // would refuse as a row is not held.
    std::string keep(const CardRow& row);
    // Rows held go into this file the moment each is held, and those it holds for this card from
    // an earlier run are taken back: put on the card now (those the card has already let go
    // of), or held again. What became of them is the notice.
    void hold_rows_in(HeldRowsFile file);
    // Where the last row held is on disk: the held rows' file's name, or nothing where it is
    // held in memory alone (no such file, or it could not take the row: held_file_why()).
    std::optional<std::string> held_in() const;
    const std::string& held_file_why() const { return held_file_why_; }
    // What the run should be told at its start of rows held from before; nothing when none.
    const std::string& notice() const { return notice_; }
    std::string take_notice() { return std::exchange(notice_, {}); }
    const HeldRowsFile* held_rows_file() const { return held_file_ ? &*held_file_ : nullptr; }
    // The rows held in memory alone, as a card of their own; and another try at the file.
    int held_in_memory() const;
    std::string held_in_memory_card() const;
    std::string file_held_rows();

    const CardRules& rules() const { return *rules_; }
    const std::string& source() const { return source_; }
    // The logit's scale the race's chances are drawn at: --scale, or the program's own.
    void use_scale(double scale) { scale_ = scale; }
    double scale() const { return scale_.value_or(rules_->default_scale); }
    // The user's weights, which every rating of the race is then weighted by.
    void use_weights(odds::Weights weights) { weights_ = std::move(weights); }
    const odds::Weights* weights() const { return weights_ ? &*weights_ : nullptr; }
    // The night's bets: how many exotics of each kind the board lists (0: its own number), the
    // stakes of a bankroll, and the tote's exacta probables with the file they come from.
    void use_night(int exotics, std::optional<Staking> staking,
                   std::optional<std::string> pays_file, std::optional<ExactaPays> pays) {
        exotics_ = exotics;
        staking_ = staking;
        pays_file_ = std::move(pays_file);
        pays_ = std::move(pays);
    }
    // How the races are priced: the scale, the weights (their blend and discounts), the
    // staking, the exotics and the probables.
    Pricing pricing() const {
        return {scale(), weights(), exotics_, staking_, pays_ ? &*pays_ : nullptr};
    }
    const std::optional<Staking>& staking() const { return staking_; }
    int exotics() const { return exotics_; }
    // The probables' file read again, as the user keeps it up to date on the night: empty, or
    // why it could not be (the probables last read are kept then). Nothing without one.
    std::string read_pays_again();
    // The rating the card gives the animal of `row` (its variant and the weights counted), or
    // nothing where the row would be refused.
    std::optional<int64_t> rating_of(const CardRow& row) const;
    // The race the animals typed in go to.
    const std::string& race_name() const { return race_; }
    void choose_race(std::string name) { race_ = std::move(name); }
    // The race kept, as the card holds it now (read again where it has changed), with the rows
    // still held.
    Race race();
    int kept() const { return kept_; }
    int held() const { return static_cast<int>(held_.size()); }

    // --- The whole card, as the race board shows it --------------------------------------------
    // What reading the card again found.
    enum class Reading {
        same,        // nothing has changed since it was last read
        read_again,  // it had changed, and reads as --rate reads it
        refused,     // it has changed into a card --rate refuses: faults() says why
        gone,        // nothing is at its place
        unreadable,  // it cannot be read now: why_unread() says why
    };
    // The card read again where it has changed since it was last read: cheap when it has not.
    // What the card last read held is kept meanwhile, for the board to show.
    Reading read_again();
    // The card's races as last read, in the order each first appears in the file.
    std::vector<RaceSummary> races() const;
    // One of them, rated and ranked from the card as last read (with the rows still held, for
    // the race kept); its warnings with it.
    Race race_named(std::string_view name) const;
    // Why --rate would refuse the card as it now is; empty where it reads.
    const std::vector<std::string>& faults() const { return faults_; }
    bool gone() const { return gone_; }
    const std::string& why_unread() const { return why_unread_; }
    // The columns of the user's own the card has, which the program reads past and keeps.
    std::optional<std::string> header_warning() const;

    // The values of the row that starts on `line`, by column, as the card was last read.
    std::optional<std::vector<std::pair<std::string, std::string>>> row_at(int line) const;
    // The row's bytes as last read (without its line end), which tell it from any other.
    std::string row_bytes(int line) const;
    // The line the row with these bytes starts on in the card as last read: `near` if it is
    // still there, else the only one with them; 0 where there is none.
    int line_of(std::string_view bytes, int near) const;
    // Makes the changes together, whole or not at all, each on the row last read at its line:
    // that row, if the card still holds it there, else the only row with the same bytes
    // (find_shown_rows). A row changed meanwhile is not found, a card that no longer reads as
    // --rate reads it is not written to, and a card that has gone is not made again: nothing is
    // changed then. Empty when done, else why not. A changed row must still rate; the columns
    // of the user's own keep their bytes.
    std::string change(std::span<const RowChange> changes);
    // The rows held written now, where the card can be reached again: empty, or why not.
    std::string write_held();
    // The rows still held, as a card of their own (header and rows), for a file elsewhere.
    std::string held_card() const;
    // The run ends before it could use the card: a card it made with no row in it goes.
    void discard_if_unused();

  private:
    CardSession();
    // The row in the card's own columns and line ends, with the header first if it has none.
    // `how`, where given, tells a refusal of the row itself from the card's own, and a row found
    // on the card already where `unless_there` asks that it not be written twice.
    struct Wrote {
        bool refused = false;
        bool already = false;
    };
    StoreChange write(const std::vector<std::pair<std::string, std::string>>& row,
                      Wrote* how = nullptr, bool unless_there = false);
    // A row held, and whether the held rows' file has it and it was held in an earlier run.
    struct Held {
        std::vector<std::pair<std::string, std::string>> values;  // its race among them
        bool filed = false;
        bool earlier = false;
    };
    void hold(std::vector<std::pair<std::string, std::string>> values);
    // Whether the card as last read has the row, byte for byte as this program writes it.
    bool on_card(const std::vector<std::pair<std::string, std::string>>& row) const;
    // The held rows' file without those of this card's rows now on it.
    void let_go_held();
    std::optional<Entrant> rated(const std::vector<std::pair<std::string, std::string>>& row,
                                 std::string& why) const;
    // The race of these entrants, weighted where the user gave weights, ranked.
    Race race_of(std::string name, std::vector<Entrant> entrants) const;
    // What the card holds now, taken as what it last held (read, or written by this run).
    void take(std::string text);
    // The card as last read, and where its rows are.
    struct Seen;
    std::unique_ptr<Seen> seen_;

    const CardRules* rules_ = nullptr;
    std::string source_;
    std::string race_;
    std::vector<std::string> header_;  // a new card's columns
    std::vector<Held> held_;
    bool held_unreachable_ = false;  // the held rows stopped at one the card could not take
    std::string held_why_;
    std::optional<HeldRowsFile> held_file_;
    std::string held_file_why_;
    std::string notice_;
    std::unique_ptr<CardStore> store_;
    bool header_written_ = false;  // this run gave the card its header
    std::optional<double> scale_;
    std::optional<odds::Weights> weights_;
    int exotics_ = 0;
    std::optional<Staking> staking_;
    std::optional<std::string> pays_file_;
    std::optional<ExactaPays> pays_;
    std::optional<std::string> stamp_;  // the store's stamp of the card as last read
    std::vector<std::string> faults_;
    bool gone_ = false;
    std::string why_unread_;
    int kept_ = 0;
};

// A card file opened for keeping rows (made when missing) and read with the program's rules.
std::variant<CardSession, CardRefusal> open_card_file(const std::string& path,
                                                      std::optional<std::string> race,
                                                      const CardRules& rules);

}  // namespace card
