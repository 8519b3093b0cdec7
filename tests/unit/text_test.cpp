/*
 * Checks how numbers are written as text, how text is read as a number, and how halves are
 * rounded.
 */
#include "kit/text.h"

#include <gtest/gtest.h>

TEST(NumberText, LeadingBlankForZeroOrMore) {
    struct {
        long v;
        const char* want;
    } cases[] = {{30, " 30"}, {0, " 0"}, {-3, "-3"}, {154, " 154"}, {-50, "-50"}};
    for (auto c : cases) EXPECT_EQ(kit::number_text(c.v), c.want) << c.v;
}

// No zero is written before the point: 0.5 gives " .5" and -0.25 gives "-.25".
TEST(NumberText, SinglePrecisionReals) {
    struct {
        float v;
        const char* want;
    } cases[] = {{30.0f, " 30"}, {30.005f, " 30.005"}, {30.505f, " 30.505"}, {26.5f, " 26.5"},
                 {0.5f, " .5"},  {-0.25f, "-.25"},     {59.995f, " 59.995"}};
    for (auto c : cases) EXPECT_EQ(kit::number_text(c.v), c.want) << c.v;
}

// Reading stops at the first character that cannot continue the number, so "12/34" gives 12; text
// with no number at its start gives 0.
TEST(NumericValue, StandardDecimalReading) {
    struct {
        const char* text;
        double want;
    } cases[] = {{" 30", 30},   {"", 0},         {"    ", 0},  {"-3", -3}, {"+5", 5},
                 {"1:00:0", 1}, {"30.50", 30.5}, {" 7.", 7},   {"-", 0},   {"12/34", 12},
                 {"5 3", 5},    {".25", 0.25},   {" 0.00", 0}, {"x1", 0},  {"60.01", 60.01}};
    for (auto c : cases) EXPECT_DOUBLE_EQ(kit::numeric_value(c.text), c.want) << c.text;
}

// Only exact halves go to the even neighbour; 59.99 simply rounds to the nearest, 60.
TEST(RoundHalfEven, HalvesGoToTheEvenNumber) {
    EXPECT_EQ(kit::round_half_even(10.5), 10);
    EXPECT_EQ(kit::round_half_even(11.5), 12);
    EXPECT_EQ(kit::round_half_even(59.99), 60);
    EXPECT_EQ(kit::round_half_even(-2.5), -2);
}
