/*
 * Turns a race's ratings, prices and settings into win chances, whole-unit stakes and lists of
 * exotics, and lays such lists out as text. price_race gives its chances in the order of the
 * starters, and race_exotics and daily_doubles take chances with the program numbers at the same
 * indices, so the spans must run parallel. The views they make go to exotics_table, which writes
 * them by way of combination_text and two_dollar_price. Nothing is kept between calls.
 */
#include "card/pricing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "odds/kelly.h"
#include "odds/probability.h"

namespace card {

// A place the weights leave out keeps the default of odds::Discounts.
odds::Discounts Pricing::discounts() const {
    odds::Discounts d;
    if (!weights) return d;
    if (weights->second) d.second = static_cast<double>(*weights->second) / odds::kWeightUnit;
    if (weights->third) d.third = static_cast<double>(*weights->third) / odds::kWeightUnit;
    return d;
}

std::optional<odds::Blend> Pricing::blend() const {
    if (!weights || !weights->blends()) return std::nullopt;
    return odds::Blend{static_cast<double>(*weights->model) / odds::kWeightUnit,
                       static_cast<double>(*weights->public_odds) / odds::kWeightUnit};
}

PricedRace price_race(std::span<const PricedInput> starters, const Pricing& pricing) {
    PricedRace out;
    std::vector<double> ratings;
    ratings.reserve(starters.size());
    for (const PricedInput& s : starters) ratings.push_back(s.rating);
    const auto blend = pricing.blend();
    // One starter without tote odds rules out the blend for the whole race. The test for an empty
    // race is needed because all_of is true of no starters.
    const bool all_odds =
        !starters.empty() && std::all_of(starters.begin(), starters.end(),
                                         [](const PricedInput& s) { return s.odds.has_value(); });
    if (blend && all_odds) {
        std::vector<double> tote;
        for (const PricedInput& s : starters) tote.push_back(*s.odds);
        out.chances =
            odds::blend_chances(odds::log_win_probabilities(ratings, pricing.scale), tote, *blend);
        // An empty answer from the blend leaves `from` at the model, whose chances are then worked
        // out below.
        if (!out.chances.empty()) out.from = ChanceFrom::blend;
    }
    if (out.chances.empty()) out.chances = odds::win_probabilities(ratings, pricing.scale);
    if (!pricing.staking) return out;
    const Staking& st = *pricing.staking;
    std::vector<double> prices;
    for (const PricedInput& s : starters)
        prices.push_back(s.odds ? *s.odds : s.morning_line ? *s.morning_line : 0.0);
    const std::vector<double> shares = odds::kelly_shares(out.chances, prices);
    // Sized and zeroed before the loop, so a starter passed over keeps a stake of 0 and no hedge.
    out.stakes.assign(starters.size(), 0);
    out.hedges.assign(starters.size(), 0);
    for (size_t i = 0; i < starters.size(); ++i) {
        // Down to the unit: a few units' worth of rounding in the product is no unit more.
        const double units = std::floor(shares[i] * st.fraction * st.bankroll / st.unit + 1e-9);
        // Written this way round so that a NaN is passed over too.
        if (!(units > 0)) continue;
        out.stakes[i] = units * st.unit;
        out.hedges[i] = odds::is_hedge(out.chances[i], prices[i], shares[i]);
        out.staked += out.stakes[i];
    }
    return out;
}

namespace {

// The starters of an exotic are indices into the race, turned here into program numbers. The pay
// is left empty for the caller to fill.
ExoticView view_of(const odds::Exotic& e, std::span<const int> numbers) {
    ExoticView v;
    for (uint8_t k = 0; k < e.size; ++k) v.numbers.push_back(numbers[e.starters[k]]);
    v.probability = e.probability;
    return v;
}

}  // namespace

RaceExotics race_exotics(std::string_view race, std::span<const double> chances,
                         std::span<const int> numbers, const Pricing& pricing) {
    RaceExotics out;
    // A negative count becomes 0 here, where the cast alone would make it a huge one.
    const auto most = static_cast<size_t>(std::max(0, pricing.exotics));
    const odds::Discounts d = pricing.discounts();
    for (const odds::Exotic& e : odds::likeliest_exactas(chances, d, most)) {
        ExoticView v = view_of(e, numbers);
        if (pricing.pays) v.pays = pricing.pays->pays(race, v.numbers[0], v.numbers[1]);
        out.exactas.push_back(std::move(v));
    }
    for (const odds::Exotic& e : odds::likeliest_quinellas(chances, d, most))
        out.quinellas.push_back(view_of(e, numbers));
    for (const odds::Exotic& e : odds::likeliest_trifectas(chances, d, most))
        out.trifectas.push_back(view_of(e, numbers));
    if (!pricing.pays) return out;
    // Goes through every pay given for the race, not just the likeliest exactas listed above, so
    // an unlikely exacta can be an overlay as well.
    for (const auto& [exacta, pays] : pricing.pays->of_race(race)) {
        const auto at = [&](int number) {
            const auto found = std::find(numbers.begin(), numbers.end(), number);
            // A post two starters share tells no exacta.
            if (found == numbers.end() || std::count(numbers.begin(), numbers.end(), number) != 1)
                return SIZE_MAX;
            return static_cast<size_t>(found - numbers.begin());
        };
        const size_t first = at(exacta.first), second = at(exacta.second);
        if (first == SIZE_MAX || second == SIZE_MAX) continue;
        ExoticView v{{exacta.first, exacta.second},
                     odds::exacta_probability(chances, first, second, d),
                     pays};
        // A pay of 50 at a chance of 0.05 is worth 50 / 2 * 0.05 = 1.25 and is kept.
        if (v.value() > 1) out.overlays.push_back(std::move(v));
    }
    std::stable_sort(
        out.overlays.begin(), out.overlays.end(),
        [](const ExoticView& a, const ExoticView& b) { return a.value() > b.value(); });
    return out;
}

std::vector<ExoticView> daily_doubles(std::span<const double> first, std::span<const int> numbers,
                                      std::span<const double> second,
                                      std::span<const int> next_numbers, int most) {
    std::vector<ExoticView> out;
    for (const odds::Exotic& e :
         odds::likeliest_doubles(first, second, static_cast<size_t>(std::max(0, most))))
        out.push_back({{numbers[e.starters[0]], next_numbers[e.starters[1]]}, e.probability, {}});
    return out;
}

std::string combination_text(const ExoticView& e, char between) {
    std::string t;
    for (size_t k = 0; k < e.numbers.size(); ++k) {
        if (k) t += between;
        t += e.numbers[k] > 0 ? std::to_string(e.numbers[k]) : std::string("?");
    }
    return t;
}

std::vector<std::string> exotics_table(
    const std::vector<std::pair<std::string, const std::vector<ExoticView>*>>& columns,
    char between) {
    // A column takes 9 + 6 + 9 = 24 characters, with 2 between columns: 3 * 24 + 2 * 2 = 76.
    constexpr size_t kCombination = 9, kChance = 6, kPrice = 9;
    auto padded = [](std::string text, size_t width) {
        if (text.size() < width) text.append(width - text.size(), ' ');
        return text;
    };
    auto right = [](const std::string& text, size_t width) {
        // A text wider than its column is not cut; it pushes the rest of its line to the right.
        return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
    };
    std::vector<std::string> lines;
    std::string head;
    size_t rows = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
        head += (c ? "  " : "") + padded(columns[c].first, kCombination) +
                right("Chance", kChance) + right("$2 fair", kPrice);
        rows = std::max(rows, columns[c].second->size());
    }
    lines.push_back(head);
    for (size_t r = 0; r < rows; ++r) {
        std::string line;
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::vector<ExoticView>& list = *columns[c].second;
            if (c) line += "  ";
            if (r >= list.size()) {
                // A list that has run out is filled with blanks, so the columns after it stay in
                // line.
                line.append(kCombination + kChance + kPrice, ' ');
                continue;
            }
            const ExoticView& e = list[r];
            char chance[32];
            std::snprintf(chance, sizeof chance, "%.1f", 100 * e.probability);
            std::string price = two_dollar_price(e.probability);
            // An empty value() compares as less than 1, so an exotic without a pay gets no mark.
            if (e.value() > 1) price += '+';
            line += padded(combination_text(e, between), kCombination) + right(chance, kChance) +
                    right(price, kPrice);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string two_dollar_price(double probability) {
    // Catches a NaN as well as 0, and keeps the division below from a zero.
    if (!(probability > 0)) return "-";
    const double price = 2 / probability;
    char text[48];
    // A chance of 0.0001 prices at 20000, written without cents; one of 0.000000001 would be 2e9
    // and is written ">1e9".
    if (price < 10000)
        std::snprintf(text, sizeof text, "%.2f", price);
    else if (price < 1e9)
        std::snprintf(text, sizeof text, "%.0f", price);
    else
        return ">1e9";
    return text;
}

}  // namespace card
