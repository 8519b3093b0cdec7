#pragma once
// Texts are byte strings in code page 437, as on the PC, and the two number conversions that
// every part of the programs shares.
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

using Text = std::string;

// The standard decimal form: one leading blank for zero or more (" 30"), a minus otherwise.
Text number_text(long value);
// The same for a single-precision real, with at most seven significant digits (" 30.005").
Text number_text(float value);

// The standard decimal reading: leading blanks skipped, reading stops at the first character
// that cannot belong to the number; a blank or empty text is 0.
double numeric_value(std::string_view text);

// Without the blanks at either end.
Text trimmed(std::string_view text);

// Rounds to the nearest whole number, halves to the even one, as the PC's integer conversion.
long round_half_even(double value);

}  // namespace kit
