// The environment's settings are read strictly: a value is used as written or refused.
#include "pc/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "pc/quoted.h"

namespace {

// The time scale a value gives, or nothing when it is refused.
std::optional<double> time_scale(const char* value) {
    pc::Environment env;
    env.time_scale = value;
    auto s = pc::settings_from(env);
    if (auto* err = std::get_if<std::string>(&s)) {
        // A refusal must quote the offending value, so the helper checks this for each refused
        // case.
        EXPECT_NE(err->find(pc::quoted(value, '\'')), std::string::npos) << *err;
        return std::nullopt;
    }
    return std::get<pc::Settings>(s).time_scale;
}

TEST(Settings, TheTimeScaleIsAPlainDecimalNumber) {
    struct Case {
        const char* value;
        // Empty braces in the table stand for no value, that is, a refusal.
        std::optional<double> scale;
    } cases[] = {
        {"1", 1},
        {"0", 0},
        {"0.25", 0.25},
        {".5", 0.5},
        {"2.", 2},
        {"1000", 1000},
        {"007", 7},
        {"0x10", {}},
        {"1e2", {}},
        {"-1", {}},
        {"+1", {}},
        {" 1", {}},
        {"1 ", {}},
        {"1\t", {}},
        {"inf", {}},
        {"nan", {}},
        {"1.2.3", {}},
        {".", {}},
        {"1,5", {}},
        {"fast", {}},
        {"1000.5", {}},
        {"99999", {}},
        // Rounded to the nearest double, however many digits; too many to be finite is refused.
        {"0.30000000000000004", 0.30000000000000004},
        {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
        {"1000.0000000000000000000001", 1000},
    };
    // Accepted values run from 0 to 1000 inclusive and are compared exactly, without a tolerance.
    // The last entry is written slightly above 1000 but passes, because the nearest double is 1000
    // itself; 1000.5 stays above and is refused.
    for (const Case& c : cases) EXPECT_EQ(time_scale(c.value), c.scale) << "'" << c.value << "'";
    // A 1 with 400 zeros is beyond the largest double, about 1.8e308.
    EXPECT_EQ(time_scale(("1" + std::string(400, '0')).c_str()), std::nullopt);
    // This is 1e-401, below the smallest double above zero. It must be refused, not quietly taken
    // as 0, which is a valid scale with a meaning of its own.
    EXPECT_EQ(time_scale(("0." + std::string(400, '0') + "1").c_str()), std::nullopt);
}

// A file for the printer's sheets, its prefix in any case where the system's names are so.
TEST(Settings, ThePrinterIsAFileNamedAfterItsPrefix) {
#ifdef _WIN32
    constexpr bool kAnyCase = true;
#else
    constexpr bool kAnyCase = false;
#endif
    // Where any case is accepted, the prefix comes back in lower case and the path as typed:
    // "FILE:C:\x" becomes "file:C:\x". A prefix with no path after it is refused on every system.
    struct Case {
        const char* value;
        std::optional<std::string> printer;  // none: refused
    } const cases[] = {
        {"file:/tmp/sheets.txt", "file:/tmp/sheets.txt"},
        {"file:C:\\x", "file:C:\\x"},
        {"FILE:C:\\x", kAnyCase ? std::optional<std::string>("file:C:\\x") : std::nullopt},
        {"File:sheets.txt",
         kAnyCase ? std::optional<std::string>("file:sheets.txt") : std::nullopt},
        {"file:", std::nullopt},
        {"FILE:", std::nullopt},
        {"fil:x", std::nullopt},
        {"lpt1", std::nullopt},
        {" file:x", std::nullopt},
    };
    for (const Case& c : cases) {
        pc::Environment env;
        env.printer = c.value;
        const auto s = pc::settings_from(env);
        if (const auto* err = std::get_if<std::string>(&s)) {
            EXPECT_FALSE(c.printer) << c.value << ": " << *err;
            EXPECT_EQ(*err, "HANDICAP_PRINTER must be file:PATH, not " + pc::quoted(c.value, '\''));
        } else {
            EXPECT_EQ(std::get<pc::Settings>(s).printer, c.printer.value_or("(refused)"))
                << c.value;
        }
    }
}

TEST(Settings, NothingSetMeansTheDefaults) {
    auto s = std::get<pc::Settings>(pc::settings_from(pc::Environment{}));
    EXPECT_EQ(s.time_scale, 1.0);
    EXPECT_TRUE(s.sound);
    EXPECT_EQ(s.printer, "");
    pc::Environment env;
    env.time_scale = "0";
    // A time scale of 0 turns the sound off too, although nothing else was set.
    EXPECT_FALSE(std::get<pc::Settings>(pc::settings_from(env)).sound);
}

}  // namespace
