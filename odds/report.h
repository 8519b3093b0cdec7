#pragma once
// The report over a history of races: what the rating's ranks, probabilities and factors did
// against the results, every figure with the sample it rests on, every comparison made on the
// races both sides can score with its paired error, and advice only where that error allows.
#include <optional>
#include <string>
#include <vector>

#include "odds/blend_fit.h"
#include "odds/calibration.h"
#include "odds/comparison.h"
#include "odds/exotics.h"
#include "odds/history.h"
#include "odds/impact.h"
#include "odds/order_fit.h"
#include "odds/races.h"
#include "odds/rank_returns.h"
#include "odds/scale_fit.h"
#include "odds/season.h"
#include "odds/weights.h"

namespace odds {

struct ReportSettings {
    std::string program;
    double default_scale = 0;
    // The scale the user rates with (--scale), where given; else the default is. The fitted
    // scale is held against it, the weights are fitted at it, and calibration shows it.
    std::optional<double> scale;
    bool fit_weights = false;
    double ridge = kRidge;
    double largest_scale = 10;  // the largest scale the programs rate with
    std::string post_heading = "Post";  // what the program calls a post: "Post", "Box"
};

// The scorers' names, as the comparisons and the JSON give them.
namespace scorer {
inline constexpr const char* kFitted = "fitted";                      // the fitted scale, in sample
inline constexpr const char* kCrossValidated = "cross_validated";     // the same out of sample
inline constexpr const char* kDefault = "default";                    // the program's own scale
inline constexpr const char* kInUse = "in_use";                       // the --scale given
inline constexpr const char* kUniform = "uniform";                    // 1/n
inline constexpr const char* kMorningLine = "morning_line";           // its chances, proportional
inline constexpr const char* kMorningLineShin = "morning_line_shin";  // by Shin's method
inline constexpr const char* kWeights = "weights";  // the fitted weights, out of sample
// The finishing order: exactas and trifectas at the discounts fitted, out of sample, and by
// Harville's formula (every discount 1).
inline constexpr const char* kExactaDiscounted = "exacta_discounted";
inline constexpr const char* kExactaHarville = "exacta_harville";
inline constexpr const char* kTrifectaDiscounted = "trifecta_discounted";
inline constexpr const char* kTrifectaHarville = "trifecta_harville";
// The public's odds alone, the model alone, and the blend of the two out of sample, on the
// races where every starter has the tote's odds.
inline constexpr const char* kPublic = "public";
inline constexpr const char* kModel = "model";
inline constexpr const char* kBlend = "blend";
}  // namespace scorer

// The largest discount of a place the programs price with, as a weights file holds it.
inline constexpr double kLargestDiscountWritten = 10;

// Advice: change to what was fitted ("use"), or keep what is rated with, and why.
enum class Verdict { keep, use };
struct Advice {
    Verdict verdict = Verdict::keep;
    std::string reason;  // one sentence, for the text, the JSON and the weights file
};

struct WeightsReport {
    double scale = 0;  // the scale they were fitted at: the one in use
    double ridge = 0;
    std::vector<std::string> factors;
    std::vector<double> weights, standard_errors;
    std::vector<bool> informative;
    PerPoint per_point;  // as the file holds them, and the scale they go with there
    Weights rounded;     // per point, rounded as the file holds them
    // Log-loss per race: the weights in sample and out of sample (10-fold by race), beside the
    // one scale out of sample and the uniform.
    std::optional<double> fitted_log_loss, cross_validated_log_loss, one_scale_log_loss,
        uniform_log_loss;
    int cross_validated_races = 0;
    std::vector<int> failed_folds;  // folds whose fit on the other nine did not converge
    int races = 0;
    int informative_weights = 0;
    bool too_short = false;  // fewer than kRacesPerWeight races per informative weight
    bool held = false;       // a weight was held to +-10 in the file
    std::string file;        // where they were written, as the text shows it; empty: nowhere
};

// The discounts of second and third place, each fitted to the races whose finisher there is
// known, and the exactas and trifectas scored with them.
struct OrderReport {
    struct Place {
        std::optional<DiscountFit> fit;
        int races = 0;  // that tell of the place
        PlaceSeparation separation = PlaceSeparation::none;
        std::vector<int> failed_folds;  // no fit on the other nine
    };
    Place second, third;
    // The discounts a weights file gets where the advice is to use them; 1 where not.
    Discounts written;
};

// The second stage: the blend of the model's chances and the public's fitted on the races
// where every starter has the tote's final odds.
struct BlendReport {
    int races = 0;
    std::optional<BlendFit> fit;
    std::vector<int> failed_folds;
    // Mean log-loss over those races: the public alone, the model alone, the blend in and out
    // of sample.
    std::optional<double> public_log_loss, model_log_loss, fitted_log_loss,
        cross_validated_log_loss;
    int cross_validated_races = 0;
};

struct Report {
    std::string program;
    std::string post_heading = "Post";
    int races = 0, starters = 0;
    // The races that do not count: two or more starters finished first (a dead heat, or a
    // slip), none did (no result yet), or fewer than two started.
    int several_winners = 0, no_winner = 0, one_starter = 0;
    struct Scale {
        std::optional<double> fitted, standard_error;
        double default_scale = 0;
        std::optional<double> in_use;  // --scale, where given
        Separation separation = Separation::none;
    } scale;
    // Each scorer's mean log-loss over the races it can score, and their number.
    struct LogLoss {
        std::optional<double> fitted, cross_validated, default_scale, in_use, uniform, morning_line,
            morning_line_shin;
        int fitted_races = 0, cross_validated_races = 0, default_races = 0, in_use_races = 0,
            uniform_races = 0, morning_line_races = 0;
    } log_loss;
    // The folds whose other nine are separable: no scale out of sample for their races.
    std::vector<int> separable_folds;
    std::vector<Comparison> comparisons;
    struct {
        Advice scale;
        std::optional<Advice> weights;  // with fit_weights
        std::optional<Advice> order;    // where a race tells of second place
        std::optional<Advice> blend;    // where a race has the tote's odds for every starter
    } advice;
    std::vector<RankReturn> by_rank;
    double calibration_scale = 0;
    std::vector<CalibrationGroup> calibration;
    std::optional<CalibrationLine> calibration_line;
    std::vector<Impact> impact;
    std::optional<WeightsReport> weights;
    std::optional<OrderReport> order;
    std::optional<BlendReport> blend;
    // The user's bets, where a starter has one; flat bets by value, where a starter has a
    // price; wins by post at each track, where the starters have posts.
    std::optional<BetsReport> bets;
    std::vector<ValueBand> by_value;
    std::vector<PostRow> by_post;
    // The scale the order, the blend, the values and the posts' expected wins are drawn at:
    // the one rated with.
    double pricing_scale = 0;
    // What the history left out or could not fit, for the text.
    std::vector<std::string> notes;

    // The comparison of a with b, where the report made one.
    const Comparison* comparison(std::string_view a, std::string_view b) const;
};

// The report over the counted races (those left out counted in `left_out`), the points in
// the order of `factors`.
Report make_report(const Races& races, const LeftOut& left_out,
                   const std::vector<std::string>& factors, const ReportSettings& settings);
// The same from a history as the tests build one.
Report make_report(const History& history, const ReportSettings& settings);

// A scale as the report writes it in a command line: six significant digits.
std::string scale_text(double scale);
// A difference and its standard error, "+0.014 +- 0.007": three decimals, more where the
// error needs them to show two of its digits (a long history's are small).
std::string difference_text(double difference, std::optional<double> standard_error);
// The decimals that shows them with: the difference alone, "+0.0142".
int difference_decimals(std::optional<double> standard_error);

}  // namespace odds
