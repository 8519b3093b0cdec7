#pragma once
// Amounts of money as a bettor writes them: a bet, a bankroll, the smallest stake a window
// takes. Whole dollars or with cents, a dollar sign before them or not.
#include <optional>
#include <string>
#include <string_view>

namespace card {

// The most an amount may be: a billion.
inline constexpr double kLargestAmount = 1e9;

// "20", "12.50", "$20", "0.5": above 0, at most two decimals and kLargestAmount; none for
// anything else.
std::optional<double> read_amount(std::string_view text);

// An amount as the outputs write it: whole where it is ("20"), else to the cent ("12.50").
std::string amount_text(double amount);

// A date as a card keeps it, YYYY-MM-DD, a day the calendar has.
bool is_date(std::string_view text);

}  // namespace card
