#pragma once
// A ranked card written race by race, in any of the three formats, onto the end of a text the
// caller may empty between races: so that a card of a million entrants is never held whole as
// text, nor as a document. Whoever holds the races (a vector of Race, or the compact store of
// a card read as a stream) hands each one over as views.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "card/breakdown.h"
#include "card/card_output.h"
#include "card/pricing.h"
#include "card/race_card.h"
#include "odds/weights.h"

namespace card {

// What the outputs show of one entrant.
struct EntrantView {
    std::string_view name;
    int64_t rating = 0;
    std::span<const int16_t> points;  // in the order of the factors
    std::optional<double> morning_line;
    int post = 0;                // its post or box; 0 where the card gives none
    std::optional<double> odds;  // the tote's
};

struct StarterView {
    int rank = 0;
    int behind = 0;
    EntrantView entrant;
};

class CardWriter {
  public:
    // Writes what comes before the first race onto `out`.
    // With the user's weights, the text says so and gives them, and the JSON names them.
    CardWriter(Format format, const CardRules& rules, double scale, const odds::Weights* weights,
               std::string& out);
    // Priced for the night: the blend, the stakes and the exotics where the pricing asks.
    CardWriter(Format format, const CardRules& rules, const Pricing& pricing, std::string& out);
    // A writer of the races that come after `races_before` others, onto a text of its own, so
    // that races can be written side by side; what it writes goes after the whole's text, and
    // the whole is told of its races by absorb().
    CardWriter(const CardWriter& whole, std::string& out, size_t races_before);
    void absorb(const CardWriter& part);
    // A part's text, after what this one has written (taken whole where there is none yet).
    void append(std::string& text) {
        if (out_.empty())
            out_.swap(text);
        else
            out_ += text;
    }
    Format format() const { return format_; }
    // One race: its starters best first, its scratched in the file's order.
    void race(std::string_view name, std::span<const StarterView> starters,
              std::span<const EntrantView> scratched);
    // What comes after the last race.
    void finish();
    // Whether the races must be written one after another by this one writer: each race's
    // daily doubles need the next race.
    bool in_order() const { return pricing_.exotics > 0; }

  private:
    void text_race(std::string_view name, std::span<const StarterView> starters,
                   std::span<const EntrantView> scratched);
    void csv_race(std::string_view name, std::span<const StarterView> starters,
                  std::span<const EntrantView> scratched);
    void json_race(std::string_view name, std::span<const StarterView> starters,
                   std::span<const EntrantView> scratched);
    void chances_table(std::span<const StarterView> starters);
    void weights_legend();
    void json_weights();
    void json_entrant(const EntrantView& e, const StarterView* starter, double probability,
                      size_t at = 0);
    // The night's pricing of one race: its chances, stakes and exotics.
    void price(std::string_view name, std::span<const StarterView> starters);
    void text_pricing();
    void json_pricing();
    // The doubles of the race before with this one (or with none after the last), closing it.
    void close_race(const std::vector<double>* next_chances, const std::vector<int>* next_numbers,
                    std::string_view next_name);

    Format format_;
    Pricing pricing_;
    PricedRace priced_;
    RaceExotics exotics_;
    std::vector<PricedInput> inputs_;
    std::vector<int> numbers_;
    // The race before, while its daily doubles wait for this one.
    struct Open {
        bool open = false;
        std::string name;
        std::vector<double> chances;
        std::vector<int> numbers;
    } open_;
    std::span<const Factor> factors_;
    std::string_view post_key_;  // "post", "box"
    std::string post_heading_;   // "Post", "Box"
    double scale_;
    const odds::Weights* weights_;
    std::string& out_;
    size_t races_ = 0;
    bool morning_lines_ = false;  // any starter of any race has one
    bool tote_odds_ = false;      // any starter of any race has the tote's odds
    // Reused for every line and race, so that a card's thousands of races allocate nothing.
    std::string line_;
    std::vector<char> scratch_;
    std::vector<double> ratings_;
    std::vector<std::string> point_keys_;  // JSON: what comes before each factor's points
    size_t point_keys_size_ = 0;
};

// `value` with `decimals` decimals as printf's "%.*f" writes it, into [first, last): the end.
char* write_fixed(char* first, char* last, double value, int decimals);

// A text as nlohmann's JSON writer writes a string: quoted, with its escapes, UTF-8 kept.
void append_json_string(std::string& out, std::string_view text);
// A double as nlohmann's JSON writer writes it: "null" where it is not finite.
void append_json_number(std::string& out, double value);

}  // namespace card
