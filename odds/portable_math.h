#pragma once
// e^x and ln x from additions, multiplications and divisions alone, which IEEE 754 rounds
// alike everywhere: each system's own exp and log differ in the last bit now and then (the
// C libraries of Linux, Windows and the page each have their own), and a figure of the race
// night is to be the same on every system, to the last digit. Within a unit or two in the
// last place of the true value; inline, as the fits call them a million times a pass.
#include <cstdint>
#include <cstring>
#include <limits>

namespace odds {
namespace portable_detail {

inline double from_bits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
inline uint64_t bits_of(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
// 2^k for k from -1022 to 1023.
inline double power_of_two(int k) {
    return from_bits(static_cast<uint64_t>(k + 1023) << 52);
}

// ln 2 in two parts, the first with its low 21 bits clear so that k times it is exact for any
// exponent k.
constexpr double kLn2High = 0x1.62e42fee00000p-1;
constexpr double kLn2Low = 0x1.a39ef35793c76p-33;
constexpr double kInverseLn2 = 0x1.71547652b82fep+0;
// Adding and taking away 1.5 * 2^52 rounds a number of that size to the nearest integer.
constexpr double kRounder = 0x1.8p52;

}  // namespace portable_detail

inline double portable_exp(double x) {
    using namespace portable_detail;
    if (x != x) return x;
    if (x > 709.782712893384) return std::numeric_limits<double>::infinity();
    if (x < -745.1332191019412) return 0;
    // x = k ln 2 + r, |r| <= ln 2 / 2, and e^r by its Taylor series to r^13 / 13!, which is
    // below half a unit in the last place there.
    const double kd = (x * kInverseLn2 + kRounder) - kRounder;
    const double r = (x - kd * kLn2High) - kd * kLn2Low;
    constexpr double c2 = 1.0 / 2, c3 = c2 / 3, c4 = c3 / 4, c5 = c4 / 5, c6 = c5 / 6, c7 = c6 / 7,
                     c8 = c7 / 8, c9 = c8 / 9, c10 = c9 / 10, c11 = c10 / 11, c12 = c11 / 12,
                     c13 = c12 / 13;
    const double p =
        r *
        (1 +
         r * (c2 +
              r * (c3 +
                   r * (c4 +
                        r * (c5 +
                             r * (c6 +
                                  r * (c7 +
                                       r * (c8 + r * (c9 + r * (c10 +
                                                                r * (c11 +
                                                                     r * (c12 + r * c13))))))))))));
    const double m = 1 + p;
    const int k = static_cast<int>(kd);
    if (k > 1023) return m * power_of_two(1023) * 2;
    // Below 2^-1022 the result is subnormal: scaled in two steps, the last one rounding once.
    if (k < -1022) return m * power_of_two(k + 600) * power_of_two(-600);
    return m * power_of_two(k);
}

inline double portable_log(double x) {
    using namespace portable_detail;
    if (!(x > 0))
        return x == 0 ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::quiet_NaN();
    if (x == std::numeric_limits<double>::infinity()) return x;
    int e = 0;
    if (x < 0x1p-1022) {  // subnormal: made normal first
        x *= 0x1p54;
        e = -54;
    }
    const uint64_t b = bits_of(x);
    e += static_cast<int>(b >> 52) - 1023;
    // x = 2^e m, m from sqrt(1/2) to sqrt(2), and ln m = ln(1 + f) = 2 atanh(f / (2 + f)).
    double m = from_bits((b & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52));
    if (m > 0x1.6a09e667f3bcdp+0) {
        m /= 2;
        ++e;
    }
    const double f = m - 1;
    const double s = f / (2 + f), z = s * s;
    // 2 atanh(s) - 2s = s R(z), R(z) = 2z/3 + 2z^2/5 + ..., to z^10 at |s| <= 0.172.
    const double R =
        z * (2.0 / 3 +
             z * (2.0 / 5 +
                  z * (2.0 / 7 +
                       z * (2.0 / 9 +
                            z * (2.0 / 11 +
                                 z * (2.0 / 13 +
                                      z * (2.0 / 15 +
                                           z * (2.0 / 17 + z * (2.0 / 19 + z * (2.0 / 21))))))))));
    // ln(1 + f) = f - (f^2/2 - s (f^2/2 + R)), with f exact, which keeps the error small.
    const double half_square = f * f / 2;
    const double ed = e;
    return ed * kLn2High + ((f - (half_square - s * (half_square + R))) + ed * kLn2Low);
}

}  // namespace odds
