// A figure is the same on every system, to the last digit: Linux, Windows and the page run
// these tests alike. The C library's printf of a double (each system has its own), the chances
// the logit gives (exp and log of the program's own), and every text the outputs make of them.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "card/card_output.h"
#include "card/card_writer.h"
#include "card/rate_file.h"
#include "odds/odds_text.h"
#include "odds/probability.h"
#include "odds/weights.h"
#include "tests/support/every_program.h"
#include "tests/support/race_night.h"
#include "tests/support/text_files.h"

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
    EXPECT_EQ(digest(texts), 5084079278900885292ULL)
        << "the digest of " << texts.size() << " figures";
}

// What a program writes to a file of the test's own.
std::string written(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    return text;
}

// Seasons of simulated races (scratches, morning lines, results and the tote's odds) rated by
// --rate's own path with random weights, some large enough that chances reach far below 1e-13:
// every figure of CSV, JSON and text. The digests are Linux's; the card's own digest is held
// apart, so that a season drawn otherwise (the simulator's noise comes from each system's own
// log and cos) is told from figures written otherwise.
TEST(SameFigures, RandomWeightedCardsRateAsOnLinux) {
    struct Expected {
        std::string_view program;
        uint64_t card, rated;
    };
    // Linux's digests of the programs that have them; another program is rated all the same.
    const Expected expected[] = {{"harncap", 13318350450031307069ULL, 18263513650185074974ULL},
                                 {"houndcap", 13242897942307371209ULL, 138767948381290865ULL}};
    SplitMix random(20270104);
    for (const card::CardRules* rules : testing_support::every_card_rules()) {
        SCOPED_TRACE(rules->program);
        std::string card;
        size_t rows = 0;
        for (unsigned night = 0; rows < 2000; ++night) {
            testing_support::NightSettings settings;
            settings.seed = 500 + night;
            settings.races = 60;
            const auto n = testing_support::simulate_night(*rules, settings);
            for (const auto& race : n.races) rows += race.entrants.size();
            const std::string csv = testing_support::night_csv(n);
            size_t at = csv.find('\n') + 1;
            if (card.empty()) card = csv.substr(0, at);
            for (size_t end; at < csv.size(); at = end + 1) {
                end = csv.find('\n', at);
                card += "n" + std::to_string(night) + "-" + csv.substr(at, end - at + 1);
            }
        }
        std::vector<std::string> texts;
        int tiny = 0;
        const std::vector<std::string> factors = card::factor_names(*rules);
        for (int round = 0; round < 3; ++round) {
            std::string weights;
            for (const std::string& factor : factors) {
                const int64_t thousandths = random.between(-10000, 10000);
                char weight[32];
                std::snprintf(weight, sizeof weight, "%s%lld.%03lld", thousandths < 0 ? "-" : "",
                              static_cast<long long>(std::abs(thousandths) / 1000),
                              static_cast<long long>(std::abs(thousandths) % 1000));
                weights += factor + " = " + weight + "\n";
            }
            auto read = odds::read_weights(weights, factors);
            ASSERT_TRUE(std::holds_alternative<odds::Weights>(read)) << weights;
            for (card::Format format :
                 {card::Format::csv, card::Format::json, card::Format::text}) {
                card::RateSettings settings;
                settings.format = format;
                settings.weights = std::get<odds::Weights>(read);
                std::FILE* in = testing_support::temporary_file();
                std::FILE* out = testing_support::temporary_file();
                std::FILE* err = testing_support::temporary_file();
                ASSERT_TRUE(in && out && err);
                std::fwrite(card.data(), 1, card.size(), in);
                std::rewind(in);
                EXPECT_EQ(card::rate_file("-", settings, *rules, in, out, err), 0) << written(err);
                texts.push_back(written(out));
                // Chances far down, where each system's own exp and log would part: an
                // exponent of two digits or more.
                const std::string& rated = texts.back();
                for (size_t at = 0; (at = rated.find("e-", at)) != std::string::npos; ++at)
                    tiny += at + 3 < rated.size() && std::isdigit(rated[at + 3] & 0xff);
                std::fclose(in);
                std::fclose(out);
                std::fclose(err);
            }
        }
        EXPECT_GT(tiny, 0) << "no chance below 1e-10 was written";
        for (const Expected& e : expected) {
            if (e.program != rules->program) continue;
            EXPECT_EQ(digest({card}), e.card) << "the digest of the season drawn";
            EXPECT_EQ(digest(texts), e.rated) << "the digest of its figures";
        }
    }
}

}  // namespace
