#pragma once
// How a race's starters are priced on the night: their chances (the model's, or its blend with
// the public's where every starter has the tote's odds and the weights hold a blend), the
// stakes of a bankroll by Kelly's criterion at the price in use, and the likeliest exotics by
// Harville's formula with the weights' discounts of the lower places. One place for --rate's
// outputs, the race board and its printout, so that each says the same.
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "card/exacta_pays.h"
#include "odds/blend.h"
#include "odds/exotics.h"
#include "odds/weights.h"

namespace card {

// The stakes: a share of Kelly's (a quarter by default) of the bankroll, each stake rounded
// down to the smallest bet.
struct Staking {
    double bankroll = 0;
    double fraction = 0.25;
    double unit = 1;
};

struct Pricing {
    double scale = 0;
    const odds::Weights* weights = nullptr;  // the user's: their blend and discounts count
    int exotics = 0;                         // how many of each kind a race lists; 0: none
    std::optional<Staking> staking = {};
    const ExactaPays* pays = nullptr;  // the tote's exacta probables, where given

    odds::Discounts discounts() const;
    std::optional<odds::Blend> blend() const;
};

enum class ChanceFrom { model, blend };
inline const char* chance_from_name(ChanceFrom c) {
    return c == ChanceFrom::blend ? "blend" : "model";
}

// One starter as the pricing sees it.
struct PricedInput {
    double rating = 0;
    std::optional<double> morning_line, odds;  // decimal; the tote's odds are the price in use
};

struct PricedRace {
    ChanceFrom from = ChanceFrom::model;
    std::vector<double> chances;  // in the order given, summing to 1
    // With staking: each starter's stake (0: none), whether it is a hedge, and their sum.
    std::vector<double> stakes;
    std::vector<char> hedges;
    double staked = 0;
};
PricedRace price_race(std::span<const PricedInput> starters, const Pricing& pricing);

// The race's exotics by program number (a starter's post or box; 0 where it has none).
struct ExoticView {
    std::vector<int> numbers;
    double probability = 0;
    std::optional<double> pays;  // the tote's probable pay of an exacta, $2 stake included
    // Its pay against its chance: pays / 2 times the probability; above 1 an overlay.
    std::optional<double> value() const {
        if (!pays) return std::nullopt;
        return *pays / 2 * probability;
    }
};
struct RaceExotics {
    std::vector<ExoticView> exactas, quinellas, trifectas;
    // Every exacta with a probable pay that is an overlay, best value first.
    std::vector<ExoticView> overlays;
};
RaceExotics race_exotics(std::string_view race, std::span<const double> chances,
                         std::span<const int> numbers, const Pricing& pricing);
// The daily double of two races in a row: the first race's winner, then the second's.
std::vector<ExoticView> daily_doubles(std::span<const double> first, std::span<const int> numbers,
                                      std::span<const double> second,
                                      std::span<const int> next_numbers, int most);

// Lists of exotics side by side as lines of text: each column a combination by its numbers
// (joined by `between`: 2-5, or 2/4 for a double), its chance in per cent and its fair $2
// price, + after a price where the tote's probable pays more. Three columns take 76 characters.
std::vector<std::string> exotics_table(
    const std::vector<std::pair<std::string, const std::vector<ExoticView>*>>& columns,
    char between);
// A combination by its numbers: "2-5", "2-5-8"; "?" for a number not given.
std::string combination_text(const ExoticView& e, char between = '-');

// A fair $2 price as the text shows it: 2 / p to the cent, whole dollars past $10,000, and
// "-" for a chance of 0.
std::string two_dollar_price(double probability);

}  // namespace card
