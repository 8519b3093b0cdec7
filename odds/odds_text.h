#pragma once
// Odds as people write them: a morning line read from a card, and decimal odds written as the
// tote board shows them.
#include <string>
#include <string_view>
#include <variant>

namespace odds {

// The longest odds read: 999-1 for a morning line; 100,000-1 for what a winner paid, as a tote
// pays a longshot in a small pool.
inline constexpr double kLongestOdds = 1000;
inline constexpr double kLongestPayout = 100001;

// Fractional odds "5-2" or "5/2", "EVEN" (or "EVENS", any case), or decimal odds "3.50",
// stake included, so that 5-2 is 3.50; blanks around it are ignored. Either the decimal odds,
// or a one-line reason for the card reader to print beside the line and column. A whole
// number alone is refused: "3" could be 3-1 or 3.00.
std::variant<double, std::string> read_odds(std::string_view text);

// Decimal odds alone, "4.20" or "4", as a payout is recorded, up to 100,000-1 (100001.00);
// blanks around it are ignored.
std::variant<double, std::string> read_decimal_odds(std::string_view text);

// What a winner paid, as it is read off a tote board or a ticket: "$8.40", the payout of a $2
// ticket, stake included (4.20 decimal); fractional odds as read_odds takes them (5-2 is 3.50);
// or decimal odds ("4.20"). Either what it came to, or a one-line reason that names every form.
struct Paid {
    double decimal;
    bool payout;  // given as the dollars a $2 ticket paid
};
std::variant<Paid, std::string> read_paid(std::string_view text);

// Decimal odds as a card keeps what a winner paid: two decimals, three where a payout's half
// needs them (4.20, 4.225).
std::string decimal_text(double decimal);

// Decimal odds at the nearest step of the tote board's ladder: 1-9, 1-5, 2-5, 1-2, 3-5, 4-5,
// EVEN, 6-5, 7-5, 3-2, 8-5, 9-5, 2-1, 5-2, 3-1, 7-2, 4-1, 9-2, then every whole number to
// 99-1. Halfway between two steps goes to the shorter, as the board rounds down; shorter
// than 1-9 is 1-9, and longer than 99-1 (a chance of nothing, infinity) is 99-1.
std::string tote_odds(double decimal);

}  // namespace odds
