/*
 * Turns written odds into decimal odds, stake included, and decimal odds back into text. The
 * readers strip blanks, parse by form and pass the number through one range check; each gives back
 * either the value or a message to print. The payout reader tries the dollar form first and leaves
 * the rest to the morning-line reader, rewording some of its refusals. On the way out, odds are
 * printed as decimals or moved to the nearest step of a fixed ladder built on first use.
 */
#include "odds/odds_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace odds {
namespace {

struct Step {
    int to_win, staked;  // to_win-staked, as 5-2
};

// The steps below 5-1; from there on every whole number is a step.
constexpr Step kShortSteps[] = {
    {1, 9}, {1, 5}, {2, 5}, {1, 2}, {3, 5}, {4, 5}, {1, 1}, {6, 5}, {7, 5}, {3, 2},
    {8, 5}, {9, 5}, {2, 1}, {5, 2}, {3, 1}, {7, 2}, {4, 1}, {9, 2}, {5, 1},
};
constexpr int kLongestStep = 99;

// read_paid knows this message by its opening words, "odds are written", and puts its own list of
// forms in its place, so the two must change together.
constexpr std::string_view kForm = "odds are written as 5-2, 5/2, EVEN or decimal 3.50";

std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Empty text is not a number, which is how "-2", "5-" and "3." come to be refused.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Only `a` is raised to capitals, so `b` must already be in them.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char c = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

// The first test is negated so that NaN fails it too. `longest` also picks the wording: any limit
// other than kLongestOdds is reported as 100,000-1.
std::variant<double, std::string> checked(double decimal, double longest = kLongestOdds) {
    if (!(decimal > 1)) return std::string("the odds must pay more than the stake back");
    if (decimal > longest)
        return std::string(longest == kLongestOdds ? "odds longer than 999-1 are not taken"
                                                   : "odds longer than 100,000-1 are not taken");
    return decimal;
}

// "3", "3.5" or "3.50": six digits at most either side of the point.
std::optional<double> decimal_number(std::string_view text) {
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view part =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // The lengths are checked before any conversion, so from_chars cannot overflow below.
    if (!all_digits(whole) || whole.size() > 6 || part.size() > 6) return std::nullopt;
    if (point != std::string_view::npos && !all_digits(part)) return std::nullopt;
    int64_t w = 0, f = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), w);
    std::from_chars(part.data(), part.data() + part.size(), f);
    // The length of the part gives its scale, which keeps leading zeros: "3.05" is 3 + 5 / 10^2.
    // Without a point the part is empty, f stays 0 and the divisor is 1.
    return static_cast<double>(w) + static_cast<double>(f) / std::pow(10.0, part.size());
}

double step_decimal(const Step& s) {
    return 1 + static_cast<double>(s.to_win) / s.staked;
}

}  // namespace

std::variant<double, std::string> read_odds(std::string_view given) {
    const std::string_view text = without_blanks(given);
    if (text.empty()) return std::string("no odds given: ") + std::string(kForm);
    if (equal_ignoring_case(text, "EVEN") || equal_ignoring_case(text, "EVENS")) return 2.0;
    // The split is at the first dash or slash; a further one, as in "5-2-1", lands in the staked
    // half and fails the digit test.
    const size_t split = text.find_first_of("-/");
    if (split != std::string_view::npos) {
        const std::string_view win = text.substr(0, split), staked = text.substr(split + 1);
        // Six digits each keeps the numbers exact and far from overflow.
        if (!all_digits(win) || !all_digits(staked) || win.size() > 6 || staked.size() > 6)
            return std::string(kForm);
        int a = 0, b = 0;
        std::from_chars(win.data(), win.data() + win.size(), a);
        std::from_chars(staked.data(), staked.data() + staked.size(), b);
        // Must come before the division below; "0-0" gets this message, not the next.
        if (b == 0) return std::string("odds of anything to 0 mean nothing");
        if (a == 0) return std::string("odds of 0 pay nothing");
        // 5-2 gives 1 + 5 / 2 = 3.5, and 999-1 gives 1000, the longest still taken.
        return checked(1 + static_cast<double>(a) / b);
    }
    if (text.find('.') == std::string_view::npos) {
        // A whole number could be meant either way, so the message shows both spellings with the
        // reader's own number in them.
        if (all_digits(text))
            return "write " + std::string(text) + "-1 for fractional odds or " + std::string(text) +
                   ".00 for decimal odds";
        return std::string(kForm);
    }
    if (auto decimal = decimal_number(text)) return checked(*decimal);
    return std::string(kForm);
}

std::variant<double, std::string> read_decimal_odds(std::string_view given) {
    if (auto decimal = decimal_number(without_blanks(given)))
        return checked(*decimal, kLongestPayout);
    return std::string("odds paid are decimal, stake included: a $2 payout of $8.40 is 4.20");
}

std::variant<Paid, std::string> read_paid(std::string_view given) {
    constexpr std::string_view kForms =
        "what the winner paid is $8.40 for a $2 ticket, 7-5 or 7/5, EVEN, or decimal 2.40";
    std::string_view text = without_blanks(given);
    if (text.starts_with('$')) {
        // The blanks are stripped again so that "$ 8.40" reads as "$8.40".
        const auto dollars = decimal_number(without_blanks(text.substr(1)));
        if (!dollars) return std::string(kForms);
        if (!(*dollars > 2)) return std::string("a $2 ticket that paid $2 or less won nothing");
        auto odds = checked(*dollars / 2);
        if (auto* why = std::get_if<std::string>(&odds)) return *why;
        return Paid{std::get<double>(odds), true};
    }
    auto odds = read_odds(text);
    if (auto* why = std::get_if<std::string>(&odds)) {
        // read_odds has refused a bare whole number with two readings; here a third is possible,
        // the dollars paid, so all three are offered.
        if (all_digits(text))
            return std::string(text) + " could be " + std::string(text) + "-1 or " +
                   std::string(text) + ".00: write which, or $" + std::string(text) +
                   ".00 for what a $2 ticket paid";
        return why->starts_with("odds are written") ? std::string(kForms) : *why;
    }
    return Paid{std::get<double>(odds), false};
}

std::string decimal_text(double decimal) {
    char text[32];
    const double hundredths = decimal * 100;
    // 4.20 is 420 hundredths and prints with two decimals; 4.225 is 422.5 and needs three. The
    // tolerance absorbs the binary error of the product.
    const bool two = std::fabs(hundredths - std::round(hundredths)) < 1e-6;
    std::snprintf(text, sizeof text, two ? "%.2f" : "%.3f", decimal);
    return text;
}

std::string tote_odds(double decimal) {
    // The ladder, its decimals and its texts share one index. They are built once, in this order,
    // since the later two read the ladder.
    static const std::vector<Step> ladder = [] {
        std::vector<Step> steps(std::begin(kShortSteps), std::end(kShortSteps));
        for (int n = 6; n <= kLongestStep; ++n) steps.push_back({n, 1});
        return steps;
    }();
    static const std::vector<double> decimals = [] {
        std::vector<double> d;
        for (const Step& s : ladder) d.push_back(step_decimal(s));
        return d;
    }();
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (const Step& s : ladder)
            t.push_back(s.to_win == 1 && s.staked == 1
                            ? std::string("EVEN")
                            : std::to_string(s.to_win) + '-' + std::to_string(s.staked));
        return t;
    }();
    // Infinity is as far from every step: it goes to the last one by name.
    if (!(decimal < 1 + kLongestStep)) return texts.back();
    // The ladder rises, so the nearest step is one of the two around the odds: the first at or
    // above them, or the one before, which keeps a tie as the shorter. A card rates every
    // starter of thousands of races, so no walk up the whole ladder.
    size_t best = static_cast<size_t>(std::lower_bound(decimals.begin(), decimals.end(), decimal) -
                                      decimals.begin());
    // 3.2 falls between 2-1 (3.0) and 5-2 (3.5): 0.3 above is not less than 0.2 below, so it goes
    // down to 2-1. At 3.25 the distances tie and the negated test also goes down. Odds under the
    // first step stay at index 0, where there is no step before to compare.
    if (best == ladder.size() || (best > 0 && !(std::fabs(decimals[best] - decimal) <
                                                std::fabs(decimals[best - 1] - decimal))))
        --best;
    return texts[best];
}

}  // namespace odds
