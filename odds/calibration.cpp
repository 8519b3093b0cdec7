#include "odds/calibration.h"

#include <algorithm>
#include <cmath>

#include "odds/intervals.h"
#include "odds/portable_math.h"
#include "odds/probability.h"

namespace odds {
namespace {

// The values at the sorted positions given (in order), each found by selection rather than by
// sorting the whole: the values are moved about.
void select_at(std::vector<double>& values, size_t lo, size_t hi,
               const std::vector<size_t>& positions, size_t first, size_t last,
               std::vector<double>& found) {
    if (first >= last || lo >= hi) return;
    const size_t mid = (first + last) / 2, at = positions[mid];
    const auto begin = values.begin();
    std::nth_element(begin + static_cast<std::ptrdiff_t>(lo),
                     begin + static_cast<std::ptrdiff_t>(at),
                     begin + static_cast<std::ptrdiff_t>(hi));
    found[mid] = values[at];
    select_at(values, lo, at, positions, first, mid, found);
    select_at(values, at + 1, hi, positions, mid + 1, last, found);
}

// Every starter's chance, race after race, and where asked its log-odds, ln p - ln(1 - p),
// from the race's exponentials: 1 - p is the sum of the others', which keeps a favourite's
// log-odds from rounding to infinity.
void chances_of(const Races& races, double scale, std::vector<double>& chances,
                std::vector<double>* logits, std::vector<uint8_t>* won) {
    const size_t n = races.starters();
    chances.clear();
    chances.reserve(n);
    if (logits) logits->reserve(n);
    if (won) won->reserve(n);
    std::vector<double> e;
    for (size_t r = 0; r < races.size(); ++r) {
        const Races::Race race = races[r];
        double top = scale * race.ratings[0];
        for (double x : race.ratings) top = std::max(top, scale * x);
        e.resize(race.size());
        double sum = 0;
        for (size_t i = 0; i < race.size(); ++i)
            sum += e[i] = portable_exp(scale * race.ratings[i] - top);
        for (size_t i = 0; i < race.size(); ++i) {
            chances.push_back(e[i] / sum);
            if (won) won->push_back(i == race.winner);
            if (!logits) continue;
            const double others = sum - e[i];
            const double logit =
                others > 0 ? (scale * race.ratings[i] - top) - portable_log(others) : 700;
            logits->push_back(std::clamp(logit, -700.0, 700.0));
        }
    }
}

}  // namespace

std::vector<CalibrationGroup> calibration(const Races& races, double scale) {
    const size_t n = races.starters();
    if (n == 0) return {};
    std::vector<double> chances;
    std::vector<uint8_t> won;
    chances_of(races, scale, chances, nullptr, &won);
    const size_t groups =
        std::clamp<size_t>(n / kFewestInGroup, 1, static_cast<size_t>(kCalibrationGroups));
    // A group starts at the chance at each j-th share of the starters, sorted: a starter is in
    // the last group whose start is at or below its chance, so that equal chances go together.
    std::vector<size_t> positions;
    for (size_t j = 1; j < groups; ++j) positions.push_back(j * n / groups);
    std::vector<double> starts(positions.size());
    {
        std::vector<double> sorting = chances;
        select_at(sorting, 0, n, positions, 0, positions.size(), starts);
    }
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    struct Tally {
        int starters = 0, wins = 0;
        double sum = 0, least = 1, most = 0;
    };
    std::vector<Tally> tallies(starts.size() + 1);
    for (size_t i = 0; i < n; ++i) {
        const double p = chances[i];
        Tally& t = tallies[static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), p) -
                                               starts.begin())];
        ++t.starters;
        t.wins += won[i];
        t.sum += p;
        t.least = std::min(t.least, p);
        t.most = std::max(t.most, p);
    }
    // Where ties left a group short, it joins the next (the last, the one before).
    std::vector<Tally> kept;
    for (const Tally& t : tallies) {
        if (t.starters == 0) continue;
        if (!kept.empty() && kept.back().starters < kFewestInGroup) {
            Tally& k = kept.back();
            k.starters += t.starters;
            k.wins += t.wins;
            k.sum += t.sum;
            k.most = std::max(k.most, t.most);
            k.least = std::min(k.least, t.least);
        } else {
            kept.push_back(t);
        }
    }
    if (kept.size() > 1 && kept.back().starters < kFewestInGroup) {
        const Tally last = kept.back();
        kept.pop_back();
        Tally& k = kept.back();
        k.starters += last.starters;
        k.wins += last.wins;
        k.sum += last.sum;
        k.most = std::max(k.most, last.most);
    }
    std::vector<CalibrationGroup> out;
    for (const Tally& t : kept) {
        CalibrationGroup g;
        g.from = t.least;
        g.to = t.most;
        g.starters = t.starters;
        g.wins = t.wins;
        g.predicted = t.sum / t.starters;
        g.observed = static_cast<double>(t.wins) / t.starters;
        const Interval i = wilson_interval(t.wins, t.starters);
        g.low = i.low;
        g.high = i.high;
        g.luck = g.predicted >= g.low && g.predicted <= g.high;
        out.push_back(g);
    }
    return out;
}

std::optional<CalibrationLine> calibration_line(const Races& races, double scale) {
    const size_t n = races.starters();
    if (n == 0) return std::nullopt;
    std::vector<double> chances, logits;
    std::vector<uint8_t> won;
    chances_of(races, scale, chances, &logits, &won);
    std::vector<double>().swap(chances);
    // The log-likelihood of the results under a line, its gradient and its information, in
    // one pass.
    struct Fit {
        double log_likelihood = 0, g_a = 0, g_b = 0, h_aa = 0, h_ab = 0, h_bb = 0;
        double det() const { return h_aa * h_bb - h_ab * h_ab; }
    };
    auto fit_at = [&](double a, double b) {
        Fit f;
        for (size_t i = 0; i < n; ++i) {
            const double x = logits[i], eta = a + b * x;
            // sigma(eta) and ln sigma(+-eta), from one exponential of -|eta|.
            const double e = portable_exp(-std::fabs(eta)), soft = portable_log(1 + e);
            const double q = eta >= 0 ? 1 / (1 + e) : e / (1 + e);
            f.log_likelihood -= (won[i] ? std::max(-eta, 0.0) : std::max(eta, 0.0)) + soft;
            const double residual = won[i] - q, w = q * (1 - q);
            f.g_a += residual;
            f.g_b += residual * x;
            f.h_aa += w;
            f.h_ab += w * x;
            f.h_bb += w * x * x;
        }
        return f;
    };
    // Newton's steps on (intercept, slope) from the line of a model that means what it says.
    double a = 0, b = 1;
    Fit at = fit_at(a, b);
    for (int step = 0; step < 100; ++step) {
        const double det = at.det();
        if (!(det > 0) || !std::isfinite(det)) return std::nullopt;
        double da = (at.h_bb * at.g_a - at.h_ab * at.g_b) / det;
        double db = (at.h_aa * at.g_b - at.h_ab * at.g_a) / det;
        if (std::max(std::fabs(da), std::fabs(db)) < 1e-12 * std::max(1.0, std::fabs(b))) break;
        Fit there = fit_at(a + da, b + db);
        const double noise = 1e-13 * std::fabs(at.log_likelihood);  // a fall within rounding
        for (int halving = 0; there.log_likelihood < at.log_likelihood - noise && halving < 60;
             ++halving) {
            da /= 2;
            db /= 2;
            there = fit_at(a + da, b + db);
        }
        a += da;
        b += db;
        at = there;
    }
    const double det = at.det();
    if (!std::isfinite(a) || !std::isfinite(b) || !(det > 0)) return std::nullopt;
    CalibrationLine line;
    line.slope = b;
    line.intercept = a;
    line.slope_standard_error = std::sqrt(at.h_aa / det);
    line.intercept_standard_error = std::sqrt(at.h_bb / det);
    return line;
}

}  // namespace odds
