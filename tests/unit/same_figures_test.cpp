// A figure is the same on every system, to the last digit: Linux, Windows and the page run
// these tests alike. The C library's printf of a double (each system has its own), the chances
// the logit gives (exp and log of the program's own), and every text the outputs make of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "card/card_output.h"
#include "card/card_writer.h"
#include "odds/odds_text.h"
#include "odds/probability.h"

namespace {

// printf rounds the exact binary value, a tie to even, and writes an exponent of two digits
// at least: as glibc, musl and mingw-w64's own do, and as Microsoft's older C library does
// not (it rounds 17 significant digits, and writes "1e-005").
TEST(SameFigures, PrintfRoundsTheExactValueOfADouble) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    } const cases[] = {
        {"%.1f", 0.25, "0.2"},  // a tie, to even
        {"%.2f", 0.125, "0.12"},
        {"%.2f", 0.375, "0.38"},
        {"%.1f", 6957.75, "6957.8"},
        {"%.2f", 1000000000000000.125, "1000000000000000.12"},
        {"%.4g", 12345.0, "1.234e+04"},
        {"%.1f", 0.35, "0.3"},  // 0.34999999999999998 exactly: no tie
        {"%.2f", 2.675, "2.67"},
        {"%.2f", 1.005, "1.00"},
        {"%.3f", 1.0005, "1.000"},
        {"%.1f", 0.05, "0.1"},  // 0.050000000000000003
        {"%.1f", 99.95, "100.0"},
        {"%+.3f", -0.0005, "-0.001"},
        {"%.1f", -0.0, "-0.0"},
        {"%.17g", 0.1, "0.10000000000000001"},
        {"%.17g", 1.2298096929744763e-13, "1.2298096929744763e-13"},
        {"%.17g", 5e-324, "4.9406564584124654e-324"},
        {"%.6g", 1e-5, "1e-05"},
        {"%.6g", 0.0362, "0.0362"},
        {"%.4g", 1e100, "1e+100"},
        {"%.3f", 1e-300, "0.000"},
        {"%.6f", 5e-7, "0.000000"},
    };
    for (const Case& c : cases) {
        char text[400];
        std::snprintf(text, sizeof text, c.format, c.value);
        EXPECT_STREQ(text, c.text) << c.format << " of " << c.value;
    }
}

// A generator of the test's own, the same on every system (the standard library's
// distributions are not).
class SplitMix {
  public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int64_t between(int64_t low, int64_t high) {
        return low + static_cast<int64_t>(next() % static_cast<uint64_t>(high - low + 1));
    }

  private:
    uint64_t state_;
};

// The written fixed decimals are printf's "%.*f", the quick way and the long one alike.
TEST(SameFigures, FixedDecimalsAsPrintfWritesThem) {
    SplitMix random(36);
    for (int i = 0; i < 200000; ++i) {
        const int decimals = static_cast<int>(random.between(1, 3));
        // Chances and values of every size, ties among them.
        double value = static_cast<double>(random.next() >> 11) * 0x1p-53 *
                       std::pow(10.0, static_cast<double>(random.between(-3, 5)));
        if (i % 5 == 0) value = static_cast<double>(random.between(0, 200000)) / 8;
        char expected[400], got[400];
        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
        *card::write_fixed(got, got + sizeof got - 1, value, decimals) = '\0';
        ASSERT_STREQ(got, expected) << value << " to " << decimals;
    }
}

// FNV-1a, over the texts.
uint64_t digest(const std::vector<std::string>& texts) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::string& t : texts)
        for (unsigned char c : t + '\n') h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

// Random fields rated as weights make them (large and small, far apart, chances down to
// 1e-300), at scales the programs and the report use: every figure the outputs write of
// their chances, fair odds and values. The digest is Linux's; where a change of the figures
// is meant, the new one is what this test prints.
TEST(SameFigures, TheChancesOfRandomFieldsAsOnLinux) {
    SplitMix random(20261231);
    const double scales[] = {0.035, 0.05, 0.0123, 0.2, 1.5};
    std::vector<std::string> texts;
    char text[64];
    for (int race = 0; race < 2000; ++race) {
        const double scale = scales[race % 5];
        const int starters = static_cast<int>(random.between(1, 16));
        const int64_t spread = race % 3 == 0 ? 30 : race % 3 == 1 ? 400 : 20000;
        std::vector<double> ratings;
        for (int i = 0; i < starters; ++i)
            ratings.push_back(static_cast<double>(random.between(-spread, 4 * spread)));
        for (double p : odds::win_probabilities(ratings, scale)) {
            texts.push_back(card::exact_number(p));
            std::snprintf(text, sizeof text, "%.1f", 100 * p);
            texts.push_back(text);
            char fixed[400];
            *card::write_fixed(fixed, fixed + sizeof fixed - 1, 100 * p, 1) = '\0';
            texts.push_back(fixed);
            if (!(p > 0)) continue;
            const double fair = odds::fair_odds(p);
            const double line = static_cast<double>(random.between(11, 10000)) / 10;
            texts.push_back(card::exact_number(fair));
            texts.push_back(odds::tote_odds(fair));
            texts.push_back(odds::decimal_text(fair));
            texts.push_back(card::exact_number(odds::value(line, fair)));
        }
    }
    EXPECT_EQ(digest(texts), 5084079278900885292ULL) << "the digest of " << texts.size() << " figures";
}

}  // namespace
