// The exotics by Harville's formula and the simultaneous Kelly stakes, held against their
// definitions written out directly: every exacta, quinella, trifecta and double of a race by
// brute force, and the Kelly stakes against the optimality conditions of the expected log of the
// bankroll and a search of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "odds/exotics.h"
#include "odds/kelly.h"

namespace {

// Chances summing to 1 from weights.
std::vector<double> normalised(std::vector<double> w) {
    const double sum = std::accumulate(w.begin(), w.end(), 0.0);
    for (double& x : w) x /= sum;
    return w;
}

// Races of every kind a card gives the exotics: small and large fields, a runaway favourite,
// chances too small for a double to hold, every starter alike.
std::vector<std::vector<double>> kinds_of_race() {
    std::mt19937 random(7);
    std::vector<std::vector<double>> races = {
        {0.5, 0.5},
        {0.6, 0.3, 0.1},
        normalised({1, 1, 1, 1, 1, 1, 1, 1}),
        normalised({1e6, 1, 1, 1}),
        normalised({1, 1e-300, 2, 3, 1e-320}),
    };
    for (int n : {5, 8, 12, 30}) {
        std::vector<double> w;
        std::lognormal_distribution<double> spread(0, 1.2);
        for (int i = 0; i < n; ++i) w.push_back(spread(random));
        races.push_back(normalised(w));
    }
    return races;
}

// The probability of each finish written out as the formula says, with the C library's pow.
double direct_exacta(const std::vector<double>& p, size_t i, size_t j, double l2) {
    double rest = 0;
    for (size_t k = 0; k < p.size(); ++k)
        if (k != i) rest += std::pow(p[k], l2);
    return rest > 0 ? p[i] * std::pow(p[j], l2) / rest : p[i] / static_cast<double>(p.size() - 1);
}

double direct_trifecta(const std::vector<double>& p, size_t i, size_t j, size_t k, double l2,
                       double l3) {
    double rest = 0;
    for (size_t m = 0; m < p.size(); ++m)
        if (m != i && m != j) rest += std::pow(p[m], l3);
    const double third =
        rest > 0 ? std::pow(p[k], l3) / rest : 1.0 / static_cast<double>(p.size() - 2);
    return direct_exacta(p, i, j, l2) * third;
}

struct Combination {
    std::vector<uint32_t> starters;
    double probability;
};

// Every combination of the kind, likeliest first (equal chances in the order made).
std::vector<Combination> every(const std::vector<double>& p, int kind, double l2, double l3) {
    std::vector<Combination> all;
    const auto n = static_cast<uint32_t>(p.size());
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j) {
            if (j == i) continue;
            if (kind == 2) all.push_back({{i, j}, direct_exacta(p, i, j, l2)});
            if (kind == 1 && j > i)
                all.push_back({{i, j}, direct_exacta(p, i, j, l2) + direct_exacta(p, j, i, l2)});
            if (kind == 3)
                for (uint32_t k = 0; k < n; ++k)
                    if (k != i && k != j)
                        all.push_back({{i, j, k}, direct_trifecta(p, i, j, k, l2, l3)});
        }
    std::stable_sort(all.begin(), all.end(), [](const Combination& a, const Combination& b) {
        return a.probability > b.probability;
    });
    return all;
}

std::vector<odds::Exotic> likeliest(const std::vector<double>& p, int kind,
                                    const odds::Discounts& d, size_t most) {
    return kind == 1   ? odds::likeliest_quinellas(p, d, most)
           : kind == 2 ? odds::likeliest_exactas(p, d, most)
                       : odds::likeliest_trifectas(p, d, most);
}

double sum_of(const std::vector<odds::Exotic>& list) {
    double sum = 0;
    for (const odds::Exotic& e : list) sum += e.probability;
    return sum;
}

TEST(Exotics, AtDiscountsOfOneAreHarvillesAndEveryKindSumsToOne) {
    for (const std::vector<double>& p : kinds_of_race()) {
        const size_t n = p.size();
        const auto exactas = odds::likeliest_exactas(p, {}, n * n * n);
        ASSERT_EQ(exactas.size(), n * (n - 1));
        for (const odds::Exotic& e : exactas) {
            const size_t i = e.starters[0], j = e.starters[1];
            // Harville's formula, p_i p_j / (1 - p_i), and the function for one exacta.
            const double harville = p[i] * p[j] / (1 - p[i]);
            // Within the rounding of 1 - p_i where p_i is nearly 1.
            EXPECT_NEAR(e.probability, harville, 1e-9 * harville + 1e-300);
            EXPECT_EQ(e.probability, odds::exacta_probability(p, i, j));
        }
        EXPECT_NEAR(sum_of(exactas), 1, 1e-12) << n;
        EXPECT_NEAR(sum_of(odds::likeliest_quinellas(p, {}, n * n)), 1, 1e-12);
        if (n >= 3) {
            const auto trifectas = odds::likeliest_trifectas(p, {}, n * n * n);
            EXPECT_EQ(trifectas.size(), n * (n - 1) * (n - 2));
            EXPECT_NEAR(sum_of(trifectas), 1, 1e-12) << n;
        }
        const std::vector<double> next = {0.25, 0.25, 0.5};
        const auto doubles = odds::likeliest_doubles(p, next, 1000);
        EXPECT_EQ(doubles.size(), 3 * n);
        EXPECT_NEAR(sum_of(doubles), 1, 1e-12);
    }
}

TEST(Exotics, TheLikeliestAreTheTopOfEveryCombinationInOrder) {
    // Discounts of one and below, small and large fields (a field past two dozen sums what is
    // left by taking away, and the search stops early), few asked for and many.
    for (const odds::Discounts d : {odds::Discounts{}, odds::Discounts{0.8, 0.65}}) {
        for (const std::vector<double>& p : kinds_of_race()) {
            for (int kind = 1; kind <= 3; ++kind) {
                if (kind == 3 && p.size() < 3) continue;
                const std::vector<Combination> all = every(p, kind, d.second, d.third);
                for (size_t most : {size_t{1}, size_t{5}, size_t{37}, all.size() + 3}) {
                    const auto got = likeliest(p, kind, d, most);
                    ASSERT_EQ(got.size(), std::min(most, all.size()));
                    for (size_t k = 0; k < got.size(); ++k) {
                        // The chance of the k-th likeliest, whichever of equals it is.
                        EXPECT_NEAR(got[k].probability, all[k].probability,
                                    1e-12 * all[k].probability + 1e-300)
                            << "kind " << kind << " of " << p.size() << " at " << k;
                        if (k > 0) {
                            EXPECT_GE(got[k - 1].probability, got[k].probability);
                        }
                    }
                }
            }
        }
    }
}

TEST(Exotics, EqualChancesComeInTheOrderOfTheStarters) {
    const std::vector<double> p(6, 1.0 / 6);
    const auto exactas = odds::likeliest_exactas(p, {}, 4);
    ASSERT_EQ(exactas.size(), 4u);
    const uint32_t expected[][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(exactas[k].starters[0], expected[k][0]);
        EXPECT_EQ(exactas[k].starters[1], expected[k][1]);
    }
    // A field of thousands alike, a few asked for: found without trying every trifecta.
    const std::vector<double> field(3000, 1.0 / 3000);
    const auto trifectas = odds::likeliest_trifectas(field, {}, 3);
    ASSERT_EQ(trifectas.size(), 3u);
    EXPECT_EQ(trifectas[2].starters[2], 4u);
    EXPECT_EQ(odds::likeliest_quinellas(field, {}, 2).size(), 2u);
}

TEST(Exotics, ADiscountGivesTheFavouriteLessOfTheLowerPlaces) {
    const std::vector<double> p = {0.5, 0.3, 0.2};
    // Second place once starter 2 has won: 0.5^l / (0.5^l + 0.3^l).
    for (double l : {1.0, 0.8, 0.5, 0.0, 2.0}) {
        const double share = std::pow(0.5, l) / (std::pow(0.5, l) + std::pow(0.3, l));
        EXPECT_NEAR(odds::exacta_probability(p, 2, 0, {l, 1}), 0.2 * share, 1e-15);
        EXPECT_NEAR(odds::trifecta_probability(p, 2, 1, 0, {1, l}), 0.2 * 0.3 / 0.8, 1e-15);
    }
    EXPECT_EQ(odds::discounted(0.3, 1), 0.3);
    EXPECT_EQ(odds::discounted(0, 0.8), 0);
    EXPECT_EQ(odds::exacta_probability(p, 1, 1), 0);
}

// --- Kelly ----------------------------------------------------------------------------------

// The expected log growth's slope along each starter's share: where a share is staked it is 0
// at the optimum, where none it is at most 0 (a bet there would lower the growth).
std::vector<double> slopes(const std::vector<double>& p, const std::vector<double>& o,
                           const std::vector<double>& f) {
    const double staked = std::accumulate(f.begin(), f.end(), 0.0);
    std::vector<double> wealth(p.size());
    for (size_t j = 0; j < p.size(); ++j) wealth[j] = 1 - staked + (o[j] > 1 ? o[j] * f[j] : 0);
    double common = 0;
    for (size_t j = 0; j < p.size(); ++j) common += p[j] / wealth[j];
    std::vector<double> g(p.size());
    for (size_t i = 0; i < p.size(); ++i) g[i] = (o[i] > 1 ? p[i] * o[i] / wealth[i] : 0) - common;
    return g;
}

double growth(const std::vector<double>& p, const std::vector<double>& o,
              const std::vector<double>& f) {
    return odds::expected_log_growth(p, o, f);
}

TEST(Kelly, StakesAreTheOptimumOfTheExpectedLogOfTheBankroll) {
    std::mt19937 random(31);
    std::uniform_real_distribution<double> unit(0, 1);
    int hedges = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int n = 2 + trial % 5;
        std::vector<double> w, o;
        for (int i = 0; i < n; ++i) w.push_back(std::exp(2 * unit(random)));
        const std::vector<double> p = normalised(w);
        // A market of the chances blurred, less a margin of 0 to 25 %; now and then a starter
        // without a price.
        const double margin = 1 - 0.25 * unit(random);
        for (int i = 0; i < n; ++i)
            o.push_back(
                unit(random) < 0.1 ? 0 : margin / (p[i] * std::exp(0.6 * (unit(random) - 0.5))));
        const std::vector<double> f = odds::kelly_shares(p, o);
        const std::vector<double> g = slopes(p, o, f);
        bool any_overlay = false;
        for (int i = 0; i < n; ++i) any_overlay = any_overlay || p[i] * o[i] > 1;
        if (!any_overlay) {
            EXPECT_TRUE(std::all_of(f.begin(), f.end(), [](double x) { return x == 0; }));
            continue;
        }
        // Where the whole bankroll is staked (a book under 1 covering every chance), the slopes
        // of the staked are equal and not below 0; otherwise 0.
        const double staked = std::accumulate(f.begin(), f.end(), 0.0);
        double level = 0;
        if (staked > 1 - 1e-12)
            for (int i = 0; i < n; ++i)
                if (f[i] > 0) level = g[i];
        EXPECT_GE(level, -1e-9);
        for (int i = 0; i < n; ++i) {
            if (f[i] > 0)
                EXPECT_NEAR(g[i], level, 1e-9) << "trial " << trial << " starter " << i;
            else
                EXPECT_LE(g[i], level + 1e-9) << "trial " << trial << " starter " << i;
            hedges += odds::is_hedge(p[i], o[i], f[i]);
        }
        // No nearby set of shares does better.
        const double best = growth(p, o, f);
        for (int k = 0; k < 50; ++k) {
            std::vector<double> near = f;
            for (double& x : near) x = std::max(0.0, x + 0.02 * (unit(random) - 0.5));
            if (std::accumulate(near.begin(), near.end(), 0.0) >= 1) continue;
            for (int i = 0; i < n; ++i)
                if (!(o[i] > 1)) near[i] = 0;
            EXPECT_LE(growth(p, o, near), best + 1e-12) << "trial " << trial;
        }
    }
    // The markets above are rough enough that the best set sometimes holds a starter without
    // value: the test has seen hedges, not only overlays.
    EXPECT_GT(hedges, 0);
}

TEST(Kelly, TwoOverlaysStakeTheSimultaneousSolution) {
    // Chances 0.5, 0.3, 0.2 at 2-1, 3-1 and EVEN: returns 1.5, 1.2, 0.4. The first alone keeps
    // back R = 0.5 / (2/3) = 0.75; the second beats it, and with both R = 0.2 / (1 - 1/3 - 1/4)
    // = 0.48, which the third does not beat. Each stakes its chance less R over its odds.
    const std::vector<double> p = {0.5, 0.3, 0.2}, o = {3, 4, 2};
    const std::vector<double> f = odds::kelly_shares(p, o);
    EXPECT_NEAR(f[0], 0.5 - 0.48 / 3, 1e-15);
    EXPECT_NEAR(f[1], 0.3 - 0.48 / 4, 1e-15);
    EXPECT_EQ(f[2], 0);
    // A grid over the two stakes finds nothing better.
    double best = -1;
    std::vector<double> at;
    for (int a = 0; a <= 600; ++a)
        for (int b = 0; b <= 400; ++b) {
            const std::vector<double> s = {a / 1000.0, b / 1000.0, 0};
            const double g = growth(p, o, s);
            if (g > best) {
                best = g;
                at = s;
            }
        }
    EXPECT_NEAR(at[0], f[0], 1e-3);
    EXPECT_NEAR(at[1], f[1], 1e-3);
    EXPECT_GE(growth(p, o, f), best);
}

TEST(Kelly, TheSetCanHoldAHedge) {
    // Returns 1.5, 1.2, 0.675 and 0.25: with the first two the bankroll kept back earns 0.48,
    // which the third's 0.675 beats though it is no overlay, and with it 0.05 / (1 - 0.806) =
    // 0.257, which the fourth does not. The book of all four is over 1, as a tote's is.
    const std::vector<double> p = {0.5, 0.3, 0.15, 0.05}, o = {3, 4, 4.5, 5};
    const std::vector<double> f = odds::kelly_shares(p, o);
    const double kept = 0.05 / (1 - 1.0 / 3 - 1.0 / 4 - 1 / 4.5);
    EXPECT_NEAR(f[2], 0.15 - kept / 4.5, 1e-15);
    EXPECT_EQ(f[3], 0);
    EXPECT_TRUE(odds::is_hedge(p[2], o[2], f[2]));
    EXPECT_FALSE(odds::is_hedge(p[0], o[0], f[0]));
    const std::vector<double> g = slopes(p, o, f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(g[i], 0, 1e-12);
    EXPECT_LT(g[3], 0);
    // Without an overlay, nothing.
    const std::vector<double> none = odds::kelly_shares(p, std::vector<double>{1.8, 3, 4, 5});
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](double x) { return x == 0; }));
}

}  // namespace
