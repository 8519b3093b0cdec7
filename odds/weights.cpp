#include "odds/weights.h"

// Eigen takes alloca for granted on Linux and macOS, where POSIX alone does not declare it:
// the compiler's own is the same function whatever the headers offer.
#ifndef EIGEN_ALLOCA
#define EIGEN_ALLOCA __builtin_alloca
#endif
#include <Eigen/Dense>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "pc/quoted.h"

namespace odds {
namespace {

constexpr int kMostSteps = 200;

std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "-1.25" as -1250 thousandths; none for anything but a plain decimal number in range.
std::optional<int32_t> thousandths_of(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view part = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (!digits(whole) || whole.size() > 3) return std::nullopt;
    if (point != std::string_view::npos && (!digits(part) || part.size() > 3)) return std::nullopt;
    int w = 0, f = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), w);
    if (!part.empty()) std::from_chars(part.data(), part.data() + part.size(), f);
    for (size_t i = part.size(); i < 3; ++i) f *= 10;
    const int32_t value = w * kWeightUnit + f;
    if (value > kLargestWeight) return std::nullopt;
    return negative ? -value : value;
}

std::string thousandths_text(int32_t value) {
    char text[24];
    const int32_t magnitude = value < 0 ? -value : value;
    std::snprintf(text, sizeof text, "%s%d.%03d", value < 0 ? "-" : "", magnitude / kWeightUnit,
                  magnitude % kWeightUnit);
    return text;
}

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

// The points of a race's starters as a matrix, a row per starter.
Matrix points_of(const Counted& c, size_t factors) {
    const auto& starters = c.race->starters;
    Matrix x = Matrix::Zero(static_cast<Eigen::Index>(starters.size()),
                            static_cast<Eigen::Index>(factors));
    for (size_t i = 0; i < starters.size(); ++i)
        for (size_t k = 0; k < factors && k < starters[i].points.size(); ++k)
            x(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(k)) = starters[i].points[k];
    return x;
}

struct Race {
    Matrix x;
    Eigen::Index winner;
};

std::vector<Race> races_of(std::span<const Counted> counted, size_t factors) {
    std::vector<Race> races;
    for (const Counted& c : counted)
        races.push_back({points_of(c, factors), static_cast<Eigen::Index>(c.winner)});
    return races;
}

// The penalised log-likelihood, and when asked its gradient and information.
double penalised(const std::vector<Race>& races, const Vector& w, double scale, double ridge,
                 Vector* gradient = nullptr, Matrix* information = nullptr) {
    const Eigen::Index k = w.size();
    double sum = -ridge / 2 * (w.array() - 1).square().sum();
    if (gradient) *gradient = -ridge * (w.array() - 1).matrix();
    if (information) *information = ridge * Matrix::Identity(k, k);
    for (const Race& r : races) {
        const Vector u = scale * (r.x * w);
        const double top = u.maxCoeff();
        const Vector e = (u.array() - top).exp().matrix();
        const double total = e.sum();
        sum += u(r.winner) - (top + std::log(total));
        if (!gradient && !information) continue;
        const Vector p = e / total;
        const Vector mean = r.x.transpose() * p;
        if (gradient) *gradient += scale * (r.x.row(r.winner).transpose() - mean);
        if (information) {
            const Matrix centred = r.x.rowwise() - mean.transpose();
            *information += scale * scale * (centred.transpose() * p.asDiagonal() * centred);
        }
    }
    return sum;
}

std::optional<Vector> fitted(const std::vector<Race>& races, size_t factors, double scale,
                             double ridge, Matrix* information) {
    if (!(ridge > 0) || !std::isfinite(scale)) return std::nullopt;
    Vector w = Vector::Ones(static_cast<Eigen::Index>(factors));
    Vector gradient;
    Matrix info;
    double at = penalised(races, w, scale, ridge, &gradient, &info);
    // The penalty makes the objective strictly concave: Newton's steps, halved where one
    // does not raise it, reach its one maximum.
    for (int i = 0; i < kMostSteps; ++i) {
        Vector step = info.ldlt().solve(gradient);
        Vector next = w + step;
        double there = penalised(races, next, scale, ridge);
        for (int halving = 0; there < at && halving < 60; ++halving) {
            step /= 2;
            next = w + step;
            there = penalised(races, next, scale, ridge);
        }
        w = next;
        at = penalised(races, w, scale, ridge, &gradient, &info);
        if (step.lpNorm<Eigen::Infinity>() < 1e-10) break;
    }
    if (!w.allFinite()) return std::nullopt;
    if (information) *information = info;
    return w;
}

}  // namespace

Weights unit_weights(size_t factors) {
    return {std::vector<int32_t>(factors, kWeightUnit)};
}

std::variant<Weights, std::vector<WeightFault>> read_weights(std::string_view text,
                                                             std::span<const std::string> factors) {
    Weights weights = unit_weights(factors.size());
    std::vector<int> named_on(factors.size(), 0);
    std::vector<WeightFault> faults;
    int line = 0;
    // A byte order mark, as some editors begin a UTF-8 file with, is no part of the first line.
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    while (!text.empty()) {
        ++line;
        const size_t end = text.find('\n');
        std::string_view content = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (content.ends_with('\r')) content.remove_suffix(1);
        content = without_blanks(content.substr(0, content.find('#')));
        if (content.empty()) continue;
        const size_t equals = content.find('=');
        if (equals == std::string_view::npos) {
            faults.push_back({line, "a weight is written name = number, such as " +
                                        (factors.empty() ? std::string("speed") : factors[0]) +
                                        " = 1.5"});
            continue;
        }
        const std::string_view name = without_blanks(content.substr(0, equals));
        const std::string_view number = without_blanks(content.substr(equals + 1));
        const auto found = std::find(factors.begin(), factors.end(), name);
        if (found == factors.end()) {
            std::string known;
            for (const std::string& f : factors) known += (known.empty() ? "" : ", ") + f;
            faults.push_back(
                {line, pc::quoted(name) + " is not a factor; the factors are " + known});
            continue;
        }
        const size_t k = static_cast<size_t>(found - factors.begin());
        if (named_on[k]) {
            faults.push_back({line, pc::quoted(name) + " is weighed already on line " +
                                        std::to_string(named_on[k])});
            continue;
        }
        named_on[k] = line;
        const auto value = thousandths_of(number);
        if (!value) {
            faults.push_back({line, pc::quoted(number) +
                                        " is not a weight: a number from -10 to 10 with at most "
                                        "three decimals, such as 1.25"});
            continue;
        }
        weights.thousandths[k] = *value;
    }
    if (!faults.empty()) return faults;
    return weights;
}

std::string weights_text(const Weights& weights, std::span<const std::string> factors,
                         std::span<const std::string> comments) {
    std::string out;
    for (const std::string& c : comments) out += "# " + c + '\n';
    for (size_t k = 0; k < factors.size() && k < weights.thousandths.size(); ++k)
        out += factors[k] + " = " + thousandths_text(weights.thousandths[k]) + '\n';
    return out;
}

int64_t weighted_rating(std::span<const int16_t> points, const Weights& weights) {
    int64_t sum = 0;
    for (size_t k = 0; k < points.size(); ++k)
        sum += static_cast<int64_t>(k < weights.thousandths.size() ? weights.thousandths[k]
                                                                   : kWeightUnit) *
               points[k];
    const int64_t whole = sum / kWeightUnit, rest = sum % kWeightUnit;
    if (2 * (rest < 0 ? -rest : rest) >= kWeightUnit) return whole + (sum < 0 ? -1 : 1);
    return whole;
}

std::optional<WeightFit> fit_weights(std::span<const Counted> counted, size_t factors, double scale,
                                     double ridge) {
    if (counted.empty() || factors == 0) return std::nullopt;
    const std::vector<Race> races = races_of(counted, factors);
    Matrix information;
    const auto w = fitted(races, factors, scale, ridge, &information);
    if (!w) return std::nullopt;
    const Matrix inverse = information.ldlt().solve(Matrix::Identity(w->size(), w->size()));
    WeightFit fit;
    for (Eigen::Index k = 0; k < w->size(); ++k) {
        fit.weights.push_back((*w)(k));
        fit.standard_errors.push_back(std::sqrt(std::max(0.0, inverse(k, k))));
        bool varies = false;
        for (const Race& r : races) varies = varies || (r.x.col(k).array() != r.x(0, k)).any();
        fit.informative.push_back(varies);
    }
    return fit;
}

double weighted_log_likelihood(std::span<const Counted> counted, std::span<const double> weights,
                               double scale) {
    const std::vector<Race> races = races_of(counted, weights.size());
    Vector w(static_cast<Eigen::Index>(weights.size()));
    for (size_t k = 0; k < weights.size(); ++k) w(static_cast<Eigen::Index>(k)) = weights[k];
    return penalised(races, w, scale, 0);
}

std::optional<double> cross_validated_weights_log_loss(std::span<const Counted> counted,
                                                       size_t factors, double scale, double ridge) {
    if (counted.size() < 2) return std::nullopt;
    double loss = 0;
    for (int fold = 0; fold < kFolds; ++fold) {
        std::vector<Counted> training, held_out;
        for (size_t k = 0; k < counted.size(); ++k)
            (fold_of(k) == fold ? held_out : training).push_back(counted[k]);
        if (held_out.empty()) continue;
        const auto w = fitted(races_of(training, factors), factors, scale, ridge, nullptr);
        if (!w) return std::nullopt;
        const std::vector<double> weights(w->data(), w->data() + w->size());
        loss -= weighted_log_likelihood(held_out, weights, scale);
    }
    return loss / static_cast<double>(counted.size());
}

Weights rounded_weights(std::span<const double> weights) {
    Weights w;
    for (double x : weights) {
        const double held = std::clamp(x * kWeightUnit, -static_cast<double>(kLargestWeight),
                                       static_cast<double>(kLargestWeight));
        w.thousandths.push_back(static_cast<int32_t>(std::lround(held)));
    }
    return w;
}

}  // namespace odds
