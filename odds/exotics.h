#pragma once
// Exotic bets from the win chances: the finishing order by Harville's formula, each place
// after the first drawn from the starters left, their win chances raised to that place's
// discount and normalised over them; the most likely exactas, quinellas, trifectas and daily
// doubles, found without trying every one where the field is large.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace odds {

// The power each place's chances are raised to: 1 and 1 is Harville's formula; below 1 the
// favourites count for less in the lower places than in the win. Each above 0.
struct Discounts {
    double second = 1, third = 1;
    bool operator==(const Discounts&) const = default;
};

// A chance raised to a discount: p^lambda, p itself at lambda 1.
double discounted(double chance, double discount);

// The chance that `first` wins and `second` is second; that `third` is third besides. The
// chances are the race's win chances, summing to 1.
double exacta_probability(std::span<const double> chances, size_t first, size_t second,
                          const Discounts& discounts = {});
double trifecta_probability(std::span<const double> chances, size_t first, size_t second,
                            size_t third, const Discounts& discounts = {});

// A combination of starters (by their place in the chances given) and its chance. A
// quinella's two and a double's are in no order of finish: a double's first is of the first
// race, its second of the next.
struct Exotic {
    std::array<uint32_t, 3> starters{};
    uint8_t size = 0;
    double probability = 0;
};

// The `most` likeliest, best first; equal chances in the order of their first starter, then
// the next, by win chance (best first; equal win chances in the order given). `most` at least
// the number that exist gives them all: n (n - 1) exactas of n starters, n (n - 1) / 2
// quinellas (each with the likelier winner first), n (n - 1) (n - 2) trifectas, and n m
// doubles of races of n and m.
std::vector<Exotic> likeliest_exactas(std::span<const double> chances, const Discounts& discounts,
                                      size_t most);
std::vector<Exotic> likeliest_quinellas(std::span<const double> chances, const Discounts& discounts,
                                        size_t most);
std::vector<Exotic> likeliest_trifectas(std::span<const double> chances, const Discounts& discounts,
                                        size_t most);
std::vector<Exotic> likeliest_doubles(std::span<const double> first_race,
                                      std::span<const double> second_race, size_t most);

}  // namespace odds
