#include "odds/morning_line.h"

#include <algorithm>
#include <cmath>

namespace odds {
namespace {

double book_of(std::span<const double> odds) {
    double book = 0;
    for (double o : odds) book += 1 / o;
    return book;
}

// The sum of Shin's chances at z, less 1, and its derivative in z.
struct Excess {
    double value, slope;
};
Excess excess_at(std::span<const double> odds, double book, double z) {
    Excess e{-1, 0};
    for (double o : odds) {
        const double pi = 1 / o, a = pi * pi / book;
        const double root = std::sqrt(z * z + 4 * (1 - z) * a);
        e.value += (root - z) / (2 * (1 - z));
        const double d_root = (z - 2 * a) / root;
        e.slope += ((d_root - 1) * (1 - z) + (root - z)) / (2 * (1 - z) * (1 - z));
    }
    return e;
}

}  // namespace

std::vector<double> proportional_chances(std::span<const double> odds) {
    const double book = book_of(odds);
    std::vector<double> p;
    p.reserve(odds.size());
    for (double o : odds) p.push_back((1 / o) / book);
    return p;
}

ShinChances shin_chances(std::span<const double> odds) {
    ShinChances out;
    const double book = book_of(odds);
    if (!(book > 1) || odds.size() < 2) {
        out.chances = proportional_chances(odds);
        return out;
    }
    // The excess falls from sqrt(B) - 1 > 0 at z = 0 to sum pi^2 / B - 1 < 0 as z nears 1:
    // Newton's steps from 0, kept inside the bracket where the sign changes, bisecting where a
    // step would leave it.
    double low = 0, high = 1, z = 0;
    for (int i = 0; i < 100; ++i) {
        const Excess e = excess_at(odds, book, z);
        if (e.value == 0) break;
        (e.value > 0 ? low : high) = z;
        double next = e.slope < 0 ? z - e.value / e.slope : (low + high) / 2;
        if (!(next > low && next < high)) next = (low + high) / 2;
        if (std::fabs(next - z) <= 1e-15 * std::max(z, 1e-300) || high - low <= 1e-16) {
            z = next;
            break;
        }
        z = next;
    }
    out.z = z;
    double sum = 0;
    for (double o : odds) {
        const double pi = 1 / o;
        const double p = (std::sqrt(z * z + 4 * (1 - z) * pi * pi / book) - z) / (2 * (1 - z));
        out.chances.push_back(p);
        sum += p;
    }
    // What the solution leaves of 1 in the last bits, shared out.
    for (double& p : out.chances) p /= sum;
    return out;
}

std::vector<double> line_chances(std::span<const double> odds, LineMethod method) {
    return method == LineMethod::shin ? shin_chances(odds).chances : proportional_chances(odds);
}

}  // namespace odds
