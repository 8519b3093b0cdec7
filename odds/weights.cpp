/*
 * Reads and writes factor weights as exact thousandths, applies them to a starter's points, and
 * fits them to results by a penalised likelihood. One objective does the numerical work for all of
 * the fitting and scoring: Newton's method climbs it with a ridge that pulls each weight towards
 * 1, and scoring calls it with the ridge at 0. Cross-validation fits each fold on the other races
 * and scores it on its own. Fitted weights are real numbers, and can be brought to a mean size of
 * 1 and then rounded to thousandths for a file.
 */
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
#include <limits>

#include "odds/portable_math.h"
#include "odds/side_by_side.h"
#include "pc/quoted.h"

namespace odds {
namespace {

// A bound on Newton's steps; the loop usually ends by its own test on the step's size.
constexpr int kMostSteps = 200;

std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Checked before from_chars, which would take a minus sign of its own and stop quietly at the
// first character that is no digit.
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
    // Three digits at most on each side keep the sum far inside an int. A digit is needed before
    // the point, and after it if there is one, so both ".5" and "5." are refused.
    if (!digits(whole) || whole.size() > 3) return std::nullopt;
    if (point != std::string_view::npos && (!digits(part) || part.size() > 3)) return std::nullopt;
    int w = 0, f = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), w);
    if (!part.empty()) std::from_chars(part.data(), part.data() + part.size(), f);
    // Pads the decimals to thousandths: "25" is read as 25 and becomes 250, while "025" stays 25.
    for (size_t i = part.size(); i < 3; ++i) f *= 10;
    const int32_t value = w * kWeightUnit + f;
    if (value > kLargestWeight) return std::nullopt;
    return negative ? -value : value;
}

// The pricing's names in a file, in the order of their places in the weights.
constexpr std::string_view kPricingNames[] = {kSecondName, kThirdName, kModelName, kPublicName};
// The places must follow the order of the names above, since the reader uses one index for both
// and for the lines where they were given.
std::optional<int32_t>& pricing_at(Weights& w, size_t k) {
    return k == 0 ? w.second : k == 1 ? w.third : k == 2 ? w.model : w.public_odds;
}

std::string thousandths_text(int32_t value) {
    char text[24];
    // The sign is written apart from the digits because the whole part can lose it: -50 divides to
    // 0, yet must read "-0.050".
    const int32_t magnitude = value < 0 ? -value : value;
    std::snprintf(text, sizeof text, "%s%d.%03d", value < 0 ? "-" : "", magnitude / kWeightUnit,
                  magnitude % kWeightUnit);
    return text;
}

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

// The penalised log-likelihood over the part's races, and where asked its gradient and
// information, in one pass: a starter's points read where they lie, no race copied.
class Objective {
  public:
    Objective(const Races& races, size_t factors, double scale, double ridge, Part part)
        : races_(races), factors_(factors), scale_(scale), ridge_(ridge), part_(part) {}

    // With `losses`, each race's -ln p of the winner goes to its place there too.
    double operator()(const Vector& w, Vector* gradient = nullptr, Matrix* information = nullptr,
                      std::vector<double>* losses = nullptr) {
        // Factors beyond those the races hold add nothing to a rating; only the penalty acts on
        // them.
        const size_t f = factors_, have = std::min(f, races_.factors());
        const auto k = static_cast<Eigen::Index>(f);
        // The penalty is centred on 1, not 0, so with little evidence a weight stays near the
        // plain sum of the points.
        double sum = -ridge_ / 2 * (w.array() - 1).square().sum();
        const bool derivatives = gradient || information;
        std::vector<double> g(f, 0), info(f * f, 0);
        for (size_t r = 0; r < races_.size(); ++r) {
            if (!part_.has(r)) continue;
            const Races::Race race = races_[r];
            const size_t n = race.size();
            u_.resize(n);
            e_.resize(n);
            // The race's largest exponent is taken off before the exponentials, so none can
            // overflow and the total is at least 1. Two starters at 1000 each become 1 and 1, the
            // total is 2, and the winner's log chance is 1000 - (1000 + ln 2) = -0.693.
            double top = -std::numeric_limits<double>::infinity();
            for (size_t i = 0; i < n; ++i) {
                double x = 0;
                for (size_t j = 0; j < have; ++j)
                    x += w(static_cast<Eigen::Index>(j)) * race.point(i, j);
                u_[i] = scale_ * x;
                top = std::max(top, u_[i]);
            }
            double total = 0;
            for (size_t i = 0; i < n; ++i) total += e_[i] = portable_exp(u_[i] - top);
            const double own = u_[race.winner] - (top + portable_log(total));
            sum += own;
            // Races outside the part are skipped above, so their places in the vector keep what
            // they held; the folds rely on this to share one vector.
            if (losses) (*losses)[r] = -own;
            if (!derivatives) continue;
            mean_.assign(f, 0);
            for (size_t i = 0; i < n; ++i) {
                // From here on the buffer holds chances, not exponentials, and the mean is the
                // points expected of the winner under them.
                e_[i] /= total;
                for (size_t j = 0; j < have; ++j) mean_[j] += e_[i] * race.point(i, j);
            }
            // A race pulls a weight up when its winner has more of that factor than the model
            // expected, and down when it has less.
            for (size_t j = 0; j < have; ++j)
                g[j] += scale_ * (race.point(race.winner, j) - mean_[j]);
            if (!information) continue;
            centred_.resize(f);
            for (size_t i = 0; i < n; ++i) {
                for (size_t j = 0; j < have; ++j) centred_[j] = race.point(i, j) - mean_[j];
                for (size_t a = 0; a < have; ++a) {
                    const double pa = e_[i] * centred_[a];
                    // The covariance of the points under the race's chances, added to the upper
                    // triangle only; the other half is mirrored at the end.
                    for (size_t b = a; b < have; ++b) info[a * f + b] += pa * centred_[b];
                }
            }
        }
        if (gradient) {
            *gradient = -ridge_ * (w.array() - 1).matrix();
            for (Eigen::Index j = 0; j < k; ++j) (*gradient)(j) += g[static_cast<size_t>(j)];
        }
        // The information is minus the second derivative, so the ridge enters with a plus sign.
        // With a ridge above 0 the matrix is positive definite even where a factor never varies,
        // and the solves that follow depend on that.
        if (information) {
            *information = ridge_ * Matrix::Identity(k, k);
            const double s2 = scale_ * scale_;
            for (size_t a = 0; a < f; ++a)
                for (size_t b = a; b < f; ++b) {
                    const double v = s2 * info[a * f + b];
                    (*information)(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) += v;
                    if (b != a)
                        (*information)(static_cast<Eigen::Index>(b),
                                       static_cast<Eigen::Index>(a)) += v;
                }
        }
        return sum;
    }

  private:
    const Races& races_;
    size_t factors_;
    double scale_, ridge_;
    Part part_;
    // These buffers change with each call, so one objective must not be used by two threads at
    // once; each fold builds its own.
    std::vector<double> u_, e_, mean_, centred_;  // a race's, kept between races
};

std::optional<Vector> fitted(const Races& races, size_t factors, double scale, double ridge,
                             Part part, const std::vector<double>* start, Matrix* information) {
    // Written so that NaN is refused too. Without a ridge, separable races would send the weights
    // to infinity.
    if (!(ridge > 0) || !std::isfinite(scale)) return std::nullopt;
    Objective objective(races, factors, scale, ridge, part);
    Vector w = Vector::Ones(static_cast<Eigen::Index>(factors));
    // A start of the wrong length is ignored and the weights begin at 1, the centre of the
    // penalty. The start affects the number of steps, not which maximum is sought.
    if (start && start->size() == factors)
        for (size_t j = 0; j < factors; ++j) w(static_cast<Eigen::Index>(j)) = (*start)[j];
    Vector gradient, next_gradient;
    Matrix info, next_info;
    double at = objective(w, &gradient, &info);
    // The penalty makes the objective strictly concave: Newton's steps, each one pass over the
    // races, halved where one does not raise it, reach its one maximum.
    for (int i = 0; i < kMostSteps; ++i) {
        // The information being minus the second derivative, this step points uphill and is added,
        // not subtracted.
        Vector step = info.ldlt().solve(gradient);
        if (!step.allFinite() || step.lpNorm<Eigen::Infinity>() < 1e-10) break;
        Vector next = w + step;
        // The derivatives are taken with the value, so an accepted step needs no second pass over
        // the races.
        double there = objective(next, &next_gradient, &next_info);
        // A fall within the objective's rounding is no fall (see fit_scale).
        const double noise = 1e-13 * std::fabs(at);
        // Sixty halvings shrink a step by about 1e18, after which it is taken as it stands.
        for (int halving = 0; there < at - noise && halving < 60; ++halving) {
            step /= 2;
            next = w + step;
            there = objective(next, &next_gradient, &next_info);
        }
        w = next;
        at = there;
        // Swapped together with the move, so the gradient and information belong to the current
        // weights, and the matrix handed back is the one at the returned fit.
        gradient.swap(next_gradient);
        info.swap(next_info);
    }
    if (!w.allFinite()) return std::nullopt;
    if (information) *information = info;
    return w;
}

}  // namespace

// The pricing values stay unset, which differs from a set value of 0.
Weights unit_weights(size_t factors) {
    return {std::vector<int32_t>(factors, kWeightUnit)};
}

// Each line is handled by itself and faults are gathered, so the user sees them together; one
// fault is enough to withhold the weights. Factors not named keep a weight of 1.
std::variant<Weights, std::vector<WeightFault>> read_weights(std::string_view text,
                                                             std::span<const std::string> factors,
                                                             std::span<const std::string> former) {
    Weights weights = unit_weights(factors.size());
    std::vector<int> named_on(factors.size(), 0);
    int pricing_named[4] = {0, 0, 0, 0};
    std::vector<WeightFault> faults;
    int line = 0;
    // A byte order mark, as some editors begin a UTF-8 file with, is no part of the first line.
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the fault's number matches what
        // an editor shows.
        ++line;
        const size_t end = text.find('\n');
        std::string_view content = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (content.ends_with('\r')) content.remove_suffix(1);
        // The comment goes first, so an equals sign after the mark is not taken for a weight.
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
        auto found = std::find(factors.begin(), factors.end(), name);
        // Former names stand for the factor at the same place, so they are tried only when the two
        // lists are equally long. Current names win, and using both names for one factor is caught
        // below as a repeat.
        if (found == factors.end() && former.size() == factors.size() && !name.empty()) {
            const auto was = std::find(former.begin(), former.end(), name);
            if (was != former.end()) found = factors.begin() + (was - former.begin());
        }
        if (found == factors.end()) {
            const auto* named = std::find(std::begin(kPricingNames), std::end(kPricingNames), name);
            if (named != std::end(kPricingNames)) {
                const size_t k = static_cast<size_t>(named - std::begin(kPricingNames));
                if (pricing_named[k]) {
                    faults.push_back({line, pc::quoted(name) + " is given already on line " +
                                                std::to_string(pricing_named[k])});
                    continue;
                }
                // Noted before the number is read, so a repeat is reported even if the first value
                // was bad; factors do the same.
                pricing_named[k] = line;
                // A discount must be above 0, so "0" and "-0.5" are refused, while the blend's two
                // weights may be zero or negative.
                const bool discount = name == kSecondName || name == kThirdName;
                const auto value = thousandths_of(number);
                if (!value || (discount && *value <= 0)) {
                    faults.push_back({line, pc::quoted(number) +
                                                (discount ? " is not a discount: a number above 0 "
                                                            "and at most 10 with at most three "
                                                            "decimals, such as 0.85"
                                                          : " is not a weight: a number from -10 "
                                                            "to 10 with at most three decimals, "
                                                            "such as 0.75")});
                    continue;
                }
                pricing_at(weights, k) = *value;
                continue;
            }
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
    // Checked only when all else was read: a bad number also leaves its weight unset, and would
    // bring a second, misleading fault. The fault goes to the line of the one that was given.
    if (faults.empty() && weights.model.has_value() != weights.public_odds.has_value())
        faults.push_back({pricing_named[2] ? pricing_named[2] : pricing_named[3],
                          "the blend needs both weights, model and public: one alone is no "
                          "blend"});
    if (!faults.empty()) return faults;
    return weights;
}

std::string weights_text(const Weights& weights, std::span<const std::string> factors,
                         std::span<const std::string> comments) {
    std::string out;
    // A comment should be a single line, since only its beginning gets the mark that the reader
    // skips.
    for (const std::string& c : comments) out += "# " + c + '\n';
    for (size_t k = 0; k < factors.size() && k < weights.thousandths.size(); ++k)
        out += factors[k] + " = " + thousandths_text(weights.thousandths[k]) + '\n';
    const std::pair<std::string_view, const std::optional<int32_t>*> pricing[] = {
        {kSecondName, &weights.second},
        {kThirdName, &weights.third},
        {kModelName, &weights.model},
        {kPublicName, &weights.public_odds}};
    // Unset values are left out, so reading the text back leaves them unset.
    for (const auto& [name, value] : pricing)
        if (*value) out += std::string(name) + " = " + thousandths_text(**value) + '\n';
    return out;
}

// Whole-number arithmetic throughout, so the rating is exact and the same on each platform. Points
// beyond the weights given count at a weight of 1.
int64_t weighted_rating(std::span<const int16_t> points, const Weights& weights) {
    int64_t sum = 0;
    for (size_t k = 0; k < points.size(); ++k)
        sum += static_cast<int64_t>(k < weights.thousandths.size() ? weights.thousandths[k]
                                                                   : kWeightUnit) *
               points[k];
    const int64_t whole = sum / kWeightUnit, rest = sum % kWeightUnit;
    // Halves round away from zero, with the direction taken from the sum because the whole part
    // may be 0: -500 has whole 0 and rest -500, and gives -1, while 2499 gives 2.
    if (2 * (rest < 0 ? -rest : rest) >= kWeightUnit) return whole + (sum < 0 ? -1 : 1);
    return whole;
}

std::optional<WeightFit> fit_weights(const Races& races, size_t factors, double scale, double ridge,
                                     Part part, const std::vector<double>* start) {
    bool any = false;
    for (size_t r = 0; r < races.size() && !any; ++r) any = part.has(r);
    // With no race the penalty alone would put each weight at 1, which would look like a fit, so
    // none is returned.
    if (!any || factors == 0) return std::nullopt;
    Matrix information;
    const auto w = fitted(races, factors, scale, ridge, part, start, &information);
    if (!w) return std::nullopt;
    // The inverse of the information at the maximum estimates the weights' covariance, and the
    // roots of its diagonal are the errors. The ridge is part of it, so they are smaller than the
    // results alone would give.
    const Matrix inverse = information.ldlt().solve(Matrix::Identity(w->size(), w->size()));
    WeightFit fit;
    // A factor equal for all starters of each race cancels out of the chances. Its weight then
    // rests at 1 with an error of 1 / sqrt(ridge), 0.5 for a ridge of 4, which tells of the
    // penalty and not of the races.
    std::vector<bool> varies(factors, false);
    for (size_t r = 0; r < races.size(); ++r) {
        if (!part.has(r)) continue;
        const Races::Race race = races[r];
        for (size_t j = 0; j < factors && j < races.factors(); ++j)
            for (size_t i = 1; i < race.size() && !varies[j]; ++i)
                varies[j] = race.point(i, j) != race.point(0, j);
    }
    for (Eigen::Index k = 0; k < w->size(); ++k) {
        fit.weights.push_back((*w)(k));
        fit.standard_errors.push_back(std::sqrt(std::max(0.0, inverse(k, k))));
        fit.informative.push_back(varies[static_cast<size_t>(k)]);
    }
    return fit;
}

double weighted_log_likelihood(const Races& races, std::span<const double> weights, double scale,
                               Part part) {
    Vector w(static_cast<Eigen::Index>(weights.size()));
    for (size_t k = 0; k < weights.size(); ++k) w(static_cast<Eigen::Index>(k)) = weights[k];
    // Without a ridge the objective is the log-likelihood itself.
    Objective objective(races, weights.size(), scale, 0, part);
    return objective(w);
}

std::vector<double> weighted_losses(const Races& races, std::span<const double> weights,
                                    double scale) {
    std::vector<double> losses(races.size());
    Vector w(static_cast<Eigen::Index>(weights.size()));
    for (size_t k = 0; k < weights.size(); ++k) w(static_cast<Eigen::Index>(k)) = weights[k];
    // Called for the losses it writes; the returned sum is not needed.
    Objective(races, weights.size(), scale, 0, Part::all())(w, nullptr, nullptr, &losses);
    return losses;
}

CrossValidation cross_validate_weights(const Races& races, size_t factors, double scale,
                                       double ridge, const std::vector<double>* start) {
    CrossValidation cv;
    // Unknown until a fold scores them, so the races of a fold without a fit stay that way.
    cv.losses.assign(races.size(), kUnknown);
    if (races.size() < 2) return cv;
    const size_t folds = std::min<size_t>(kFolds, races.size());
    // Chars rather than bools, since a vector of bool packs its flags into shared words and
    // threads setting neighbours would collide.
    std::vector<char> failed(folds, 0);
    // The folds fitted side by side: each writes its own races' losses alone.
    side_by_side(folds, [&](size_t f) {
        const int fold = static_cast<int>(f);
        const auto w = fitted(races, factors, scale, ridge, Part::training(fold), start, nullptr);
        if (!w) {
            failed[f] = 1;
            return;
        }
        // The penalty serves the fit only; the held-out races are scored at ridge 0, by their
        // plain loss.
        Objective(races, factors, scale, 0, Part::held_out(fold))(*w, nullptr, nullptr, &cv.losses);
    });
    // Gathered after the threads have finished, so the list is in fold order whichever ended
    // first.
    for (size_t f = 0; f < folds; ++f)
        if (failed[f]) cv.separable.push_back(static_cast<int>(f));
    return cv;
}

std::optional<double> cross_validated_weights_log_loss(const Races& races, size_t factors,
                                                       double scale, double ridge) {
    // From the whole history's fit, as the report starts each fold's.
    const auto whole = fit_weights(races, factors, scale, ridge);
    const CrossValidation cv =
        cross_validate_weights(races, factors, scale, ridge, whole ? &whole->weights : nullptr);
    // One fold without a fit leaves unknown losses, and a mean over the rest would not compare
    // with the other models' means.
    if (races.size() < 2 || !cv.separable.empty()) return std::nullopt;
    double sum = 0;
    for (double l : cv.losses) sum += l;
    return sum / static_cast<double>(races.size());
}

// Moves the weights' common size into the scale and leaves their products as they were. At scale
// 0.1, informative weights of 2 and 4 have mean size 3, so the scale becomes 0.3 and the weights
// 0.667 and 1.333, with products still 0.2 and 0.4.
PerPoint per_point(const WeightFit& fit, double scale) {
    double size = 0;
    int told = 0;
    for (size_t k = 0; k < fit.weights.size(); ++k)
        if (fit.informative[k]) {
            size += std::fabs(fit.weights[k]);
            ++told;
        }
    // With no informative factor, or all of them at 0, there is no size to divide by, and 1 leaves
    // the scale unchanged.
    const double mean = told > 0 && size > 0 ? size / told : 1;
    PerPoint out;
    out.scale = scale * mean;
    // Uninformative factors go to exactly 1, which changes no chance in the fitted races, where
    // they cancel.
    for (size_t k = 0; k < fit.weights.size(); ++k)
        out.weights.push_back(fit.informative[k] ? fit.weights[k] / mean : 1.0);
    return out;
}

Weights rounded_weights(std::span<const double> weights) {
    Weights w;
    for (double x : weights) {
        // Held to the range a file accepts before the rounding, so the result can be written and
        // read back: 1.2346 becomes 1235, and 12.5 is cut to 10000.
        const double held = std::clamp(x * kWeightUnit, -static_cast<double>(kLargestWeight),
                                       static_cast<double>(kLargestWeight));
        w.thousandths.push_back(static_cast<int32_t>(std::lround(held)));
    }
    return w;
}

}  // namespace odds
