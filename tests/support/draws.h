#pragma once
// Random draws for the entrants the tests and benchmarks make up, from a seeded generator.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The race nights' draws are made here from the generator's own numbers, which every C++
// library gives alike, not by the library's distributions, whose ways are each library's own:
// a seed makes the same night wherever the tests run (the page's build has another library).
inline double uniform(std::mt19937& random) {
    return (random() + 0.5) / 4294967296.0;
}

inline int pick(std::mt19937& random, int low, int high) {
    const int n = high - low + 1;
    return low + std::min(n - 1, static_cast<int>(uniform(random) * n));
}

inline bool chance(std::mt19937& random, double p) {
    return uniform(random) < p;
}

inline double normal(std::mt19937& random, double mean, double spread) {
    // Box and Muller's: two uniform draws make one normal one.
    const double u = uniform(random), v = uniform(random);
    return mean + spread * std::sqrt(-2 * std::log(u)) * std::cos(2 * 3.141592653589793 * v);
}

// An index drawn with the weights given.
inline size_t weighted(std::mt19937& random, const std::vector<double>& weights) {
    double total = 0;
    for (double w : weights) total += w;
    double at = uniform(random) * total;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (at < weights[i]) return i;
        at -= weights[i];
    }
    return weights.size() - 1;
}

template <typename T, size_t N>
const T& one_of(std::mt19937& random, const T (&table)[N]) {
    return table[pick(random, 0, static_cast<int>(N) - 1)];
}

// n names of two words, distinct from each other.
inline std::vector<std::string> names(std::mt19937& random, int n) {
    static constexpr const char* kFirstWords[] = {
        "SILVER", "NORTHERN", "LUCKY",  "QUICK",    "MISTY", "BIG",    "GOLDEN", "RED",
        "WILD",   "SOUTHERN", "LITTLE", "MIDNIGHT", "ROYAL", "SPEEDY", "BLUE",   "IRON"};
    static constexpr const char* kSecondWords[] = {
        "STAR",   "GLORY", "LAD",    "QUINN", "MEADOW", "BOB",   "ARROW",   "DREAM",
        "ROCKET", "COMET", "LEGEND", "FLASH", "MAGIC",  "RIVER", "THUNDER", "SPIRIT"};
    std::vector<std::string> chosen;
    while (static_cast<int>(chosen.size()) < n) {
        // One draw after the other: in a single expression the order would be the compiler's.
        const char* second = one_of(random, kSecondWords);
        const char* first = one_of(random, kFirstWords);
        std::string name = std::string(first) + ' ' + second;
        if (std::find(chosen.begin(), chosen.end(), name) == chosen.end()) chosen.push_back(name);
    }
    return chosen;
}

// The posts (or boxes) 1..n in a random order.
inline std::vector<int> shuffled_posts(std::mt19937& random, int n) {
    std::vector<int> posts(n);
    std::iota(posts.begin(), posts.end(), 1);
    for (int i = n - 1; i > 0; --i) std::swap(posts[i], posts[pick(random, 0, i)]);
    return posts;
}

// A time m:ss:f from fifths of a second.
inline std::string fifths_time(int fifths) {
    const int seconds = fifths / 5;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d:%d", seconds / 60, seconds % 60, fifths % 5);
    return text;
}

// A Y/N column, Y with the chance given.
inline std::pair<std::string, std::string> yes_no(std::string column, std::mt19937& random,
                                                  double yes) {
    return {std::move(column), chance(random, yes) ? "Y" : "N"};
}

// The benchmarks' cards are drawn by the library's distributions, as they always were, so that
// their figures stay comparable from run to run on one system.
namespace library {

inline int pick(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// A time of the form 8:88:8, in fifths of a second from `low` to `high`.
inline std::string fifths(std::mt19937& random, int low, int high) {
    return fifths_time(pick(random, low, high));
}

inline const char* yes_no(std::mt19937& random) {
    return pick(random, 0, 1) ? "Y" : "N";
}

}  // namespace library

}  // namespace testing_support
