// The report's comparisons and advice on histories whose truth is known: each comparison the
// paired difference of the scorers' own race-by-race losses; a change advised only where the
// evidence clears two errors; no scale advised for ratings that pick losers, for a separable
// history or a separable fold; the marks of luck, the calibration line and impact's luck
// against direct computations.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "odds/probability.h"
#include "odds/report.h"
#include "odds/report_output.h"
#include "tests/support/race_night.h"

namespace {

// The scale given here is the truth the winners are drawn at. The report is not told it, so a test
// can set it apart from the program's default and see what the report makes of the gap.
odds::History simulated(const card::CardRules& rules, unsigned seed, int races, double scale) {
    testing_support::NightSettings s;
    s.seed = seed;
    s.races = races;
    s.scale = scale;
    return testing_support::night_history(testing_support::simulate_night(rules, s));
}

// The default scale comes from the rules, whatever scale the history was drawn at. It is the one
// the report holds its own fit against. Weights are fitted only where a test asks for them.
odds::ReportSettings settings_for(const card::CardRules& rules, bool weights = false) {
    odds::ReportSettings s;
    s.program = std::string(rules.program);
    s.default_scale = rules.default_scale;
    s.fit_weights = weights;
    return s;
}

// Builds a race by hand with one factor, whose points are the rating itself. The winner is an
// index from 0 into the ratings and gets finish 1; the other starters keep their default finish,
// and no starter has win odds until a test sets them.
odds::HistoryRace race_of(std::vector<double> ratings, int winner) {
    odds::HistoryRace race;
    for (size_t i = 0; i < ratings.size(); ++i) {
        odds::Starter s;
        s.rating = ratings[i];
        s.points = {ratings[i]};
        if (static_cast<int>(i) == winner) s.finish = 1;
        race.starters.push_back(s);
    }
    return race;
}

TEST(Comparisons, AreThePairedDifferencesOfEachScorersOwnLosses) {
    const card::CardRules& rules = harness::horse_card_rules();
    const odds::History history = simulated(rules, 61, 400, rules.default_scale);
    // The losses below are lists with one entry for each of these counted races, in the same
    // order, so index r means the same race for every scorer.
    const odds::Races races(odds::counted_races(history));
    const odds::Report report = odds::make_report(history, settings_for(rules));
    const auto fit = odds::fit_scale(races);
    ASSERT_TRUE(fit);
    // This scorer is judged on the very races its scale was fitted to, while the next one takes
    // its losses from cross-validation. The report keeps the two apart by name.
    const odds::Scorer fitted{"fitted", odds::losses_at(races, fit->scale)};
    const odds::Scorer held{"cross_validated",
                            odds::cross_validate_scale(races, fit->scale).losses};
    const odds::Scorer fixed{"default", odds::losses_at(races, rules.default_scale)};
    const odds::Scorer line{"morning_line", odds::morning_line_losses(races)};
    // The entries hold references, so the scorers must be named variables that outlive the table,
    // as the four above do.
    const struct {
        const odds::Scorer& a;
        const odds::Scorer& b;
    } expected[] = {{fitted, fixed}, {held, fixed}, {held, line}};
    for (const auto& e : expected) {
        const odds::Comparison* c = report.comparison(e.a.name, e.b.name);
        ASSERT_TRUE(c) << e.a.name << " - " << e.b.name;
        // Written out: the races both score, their mean difference and its error.
        int n = 0;
        double sum = 0;
        std::vector<double> d;
        // A loss that is not a number marks a race the scorer could not score. A race counts only
        // if both have a loss; otherwise the two would be averaged over different races and the
        // difference would no longer be paired.
        for (size_t r = 0; r < races.size(); ++r)
            if (!std::isnan(e.a.losses[r]) && !std::isnan(e.b.losses[r])) {
                d.push_back(e.a.losses[r] - e.b.losses[r]);
                sum += d.back();
                ++n;
            }
        const double mean = sum / n;
        double squares = 0;
        for (double x : d) squares += (x - mean) * (x - mean);
        EXPECT_EQ(c->races, n);
        EXPECT_NEAR(c->difference, mean, 1e-12);
        // The sample variance of the differences over n, under the root. Differences of 1, 2 and 3
        // have mean 2 and squares 2, so a variance of 2 / 2 = 1 and an error of sqrt(1 / 3), about
        // 0.577. It needs at least two races.
        EXPECT_NEAR(*c->standard_error, std::sqrt(squares / (n - 1) / n), 1e-12);
    }
    // The morning line is held against the model on its own races only.
    EXPECT_EQ(report.comparison("cross_validated", "morning_line")->races,
              report.log_loss.morning_line_races);
    // Makes sure the history really has races without a morning line, so that the skipping of
    // unscored races above is put to use.
    EXPECT_LT(report.log_loss.morning_line_races, report.races);
}

TEST(Advice, ChangesTheScaleOnlyWhereOutOfSampleItWinsByTwoErrors) {
    // The rules are held as functions and called inside the loop. Each case gives the scale the
    // winners are drawn at, the number of races and the verdict expected.
    const struct {
        const card::CardRules& (*rules)();
        double truth;
        int races;
        odds::Verdict verdict;
    } cases[] = {
        // The truth is the default: nothing to change.
        {harness::horse_card_rules, 0.035, 300, odds::Verdict::keep},
        {hound::dog_card_rules, 0.05, 300, odds::Verdict::keep},
        // Three times the default, plainly.
        {harness::horse_card_rules, 0.105, 300, odds::Verdict::use},
        {hound::dog_card_rules, 0.15, 300, odds::Verdict::use},
    };
    for (const auto& c : cases) {
        const card::CardRules& rules = c.rules();
        SCOPED_TRACE(std::string(rules.program) + " at " + std::to_string(c.truth));
        const odds::Report report =
            odds::make_report(simulated(rules, 62, c.races, c.truth), settings_for(rules));
        EXPECT_EQ(report.advice.scale.verdict, c.verdict) << report.advice.scale.reason;
        const odds::Comparison* held = report.comparison("cross_validated", "default");
        ASSERT_TRUE(held);
        // The verdict must follow the cross-validated losses against the default's. The fitted
        // scale's own losses would flatter it, since it was chosen on the same races.
        EXPECT_EQ(report.advice.scale.verdict == odds::Verdict::use, held->a_better());
        const std::string text = odds::report_text(report);
        // The flag may stand in the text exactly when the verdict is to use it. The same verdict
        // is then read from the JSON, so the two outputs cannot drift apart from the advice
        // itself.
        EXPECT_EQ(text.find("--scale ") != std::string::npos, c.verdict == odds::Verdict::use)
            << text;
        const auto doc = nlohmann::json::parse(odds::report_json(report));
        EXPECT_EQ(doc.at("advice").at("scale").at("advice"),
                  c.verdict == odds::Verdict::use ? "use" : "keep");
        EXPECT_FALSE(doc.at("advice").at("scale").at("reason").get<std::string>().empty());
    }
}

TEST(Advice, NamesRatingsThatPickLosersAndAdvisesNoScaleForThem) {
    // Winners drawn against the rating: the fitted scale is below 0.
    const card::CardRules& rules = hound::dog_card_rules();
    const odds::Report report =
        odds::make_report(simulated(rules, 63, 300, -0.03), settings_for(rules));
    // A scale below 0 is still a proper fit with a maximum, unlike the separable case, where there
    // is no fitted scale at all. The advice has to refuse it for its sign.
    ASSERT_TRUE(report.scale.fitted);
    EXPECT_LE(*report.scale.fitted, 0);
    EXPECT_EQ(report.advice.scale.verdict, odds::Verdict::keep);
    EXPECT_NE(report.advice.scale.reason.find("do not pick winners"), std::string::npos)
        << report.advice.scale.reason;
    const std::string text = odds::report_text(report);
    EXPECT_EQ(text.find("--scale"), std::string::npos) << text;
    // Ratings that tell nothing: a scale near 0 either side, never advised.
    for (unsigned seed : {73u, 74u, 75u, 76u}) {
        const odds::Report random =
            odds::make_report(simulated(rules, seed, 300, 0), settings_for(rules));
        ASSERT_TRUE(random.scale.fitted);
        // Only the verdict is checked here and not the sign of the fitted scale, since chance
        // alone decides on which side of 0 it falls. Several seeds keep the result from resting on
        // one draw.
        EXPECT_EQ(random.advice.scale.verdict, odds::Verdict::keep) << random.advice.scale.reason;
        EXPECT_EQ(odds::report_text(random).find("--scale"), std::string::npos);
    }
}

TEST(Advice, NamesASeparableHistoryOrFoldAndAdvisesNoScale) {
    // Every winner the top-rated: no scale is the best.
    odds::History top{{"rating"}, {}};
    // The second rating runs through 40, 41 and 42, always under the winner's 50. Raising the
    // scale therefore brings every winner's chance nearer to 1 without end, and the likelihood has
    // no maximum to find.
    for (int r = 0; r < 30; ++r) top.races.push_back(race_of({50, 40.0 + r % 3, 30}, 0));
    const odds::Report separable = odds::make_report(top, {"harncap", 0.035, {}, false});
    EXPECT_FALSE(separable.scale.fitted);
    EXPECT_EQ(separable.scale.separation, odds::Separation::winners_top);
    EXPECT_EQ(separable.advice.scale.verdict, odds::Verdict::keep);
    EXPECT_NE(separable.advice.scale.reason.find("separable"), std::string::npos);
    const auto doc = nlohmann::json::parse(odds::report_json(separable));
    EXPECT_TRUE(doc.at("scale").at("separable").get<bool>());
    EXPECT_EQ(odds::report_text(separable).find("--scale"), std::string::npos);

    // One upset, in race 4: fitted on the other nine folds, fold 4's scale has no top.
    odds::History one_upset = top;
    // The lowest rated wins this one, so a larger scale now costs something and the whole history
    // has a finite best scale. Only a fit that leaves this race out is still separable.
    one_upset.races[3] = race_of({50, 40, 30}, 2);
    const odds::Report fold = odds::make_report(one_upset, {"harncap", 0.035, {}, false});
    ASSERT_TRUE(fold.scale.fitted);
    // Folds count from 0 here and from 1 in the reason and the JSON, so this 3 is the 4 looked for
    // below. The fold's three races have no scale to be scored at, which leaves 30 - 3 = 27
    // cross-validated.
    EXPECT_EQ(fold.separable_folds, std::vector<int>{3});
    EXPECT_EQ(fold.log_loss.cross_validated_races, 27);  // races 4, 14 and 24 left out
    EXPECT_EQ(fold.advice.scale.verdict, odds::Verdict::keep);
    EXPECT_NE(fold.advice.scale.reason.find("fold 4 "), std::string::npos)
        << fold.advice.scale.reason;
    const std::string text = odds::report_text(fold);
    EXPECT_NE(text.find("separable"), std::string::npos);
    EXPECT_EQ(text.find("--scale"), std::string::npos) << text;
    const auto fold_doc = nlohmann::json::parse(odds::report_json(fold));
    EXPECT_EQ(fold_doc.at("separable_folds"), nlohmann::json::array({4}));
}

TEST(Advice, KeepsTheRatingWhereTheFittedWeightsDoNotWinOutOfSample) {
    // Every true weight 1: the fitted ones only add noise.
    for (const card::CardRules* rules : {&harness::horse_card_rules(), &hound::dog_card_rules()}) {
        SCOPED_TRACE(std::string(rules->program));
        // A fit to 200 races always finds weights that suit those races somewhat better than 1
        // does. The advice must see through that for each seed, and the text must not offer the
        // flag.
        for (unsigned seed : {64u, 65u, 66u}) {
            const odds::Report report = odds::make_report(
                simulated(*rules, seed, 200, rules->default_scale), settings_for(*rules, true));
            ASSERT_TRUE(report.advice.weights);
            EXPECT_EQ(report.advice.weights->verdict, odds::Verdict::keep)
                << report.advice.weights->reason;
            const std::string text = odds::report_text(report);
            EXPECT_EQ(text.find("--weights"), std::string::npos) << text;
        }
    }
}

TEST(Advice, UsesWeightsThatWinOutOfSampleAndWritesThemPerPoint) {
    const card::CardRules& rules = harness::horse_card_rules();
    testing_support::NightSettings s;
    s.seed = 67;
    s.races = 1500;
    s.scale = 0.035;
    // One weight for each of the horse card's factors, far enough from 1 and from one another that
    // no single scale on the plain rating can stand in for them.
    s.weights = {2, 0.3, 1, 2.5, 1, 0.3, 1.5};
    const odds::History history =
        testing_support::night_history(testing_support::simulate_night(rules, s));
    const odds::Report report = odds::make_report(history, settings_for(rules, true));
    ASSERT_TRUE(report.advice.weights && report.weights);
    EXPECT_EQ(report.advice.weights->verdict, odds::Verdict::use) << report.advice.weights->reason;
    EXPECT_TRUE(report.comparison("weights", "default")->a_better());
    // Beating the default alone could come from a better scale. Beating the cross-validated scale
    // as well shows that the weights themselves add something.
    EXPECT_TRUE(report.comparison("weights", "cross_validated")->a_better());
    // Per point: the same model, the weights' mean size 1.
    const odds::WeightsReport& w = *report.weights;
    double size = 0;
    for (size_t k = 0; k < w.weights.size(); ++k) {
        // Only the product of scale and weight reaches the chances, so the two can be traded
        // against each other. Weights 2 and 4 at scale 0.03 have mean size 3; per point they
        // become 2/3 and 4/3 at scale 0.09, and the products stay 0.06 and 0.12.
        EXPECT_NEAR(w.per_point.scale * w.per_point.weights[k], w.scale * w.weights[k], 1e-12);
        size += std::fabs(w.per_point.weights[k]);
    }
    EXPECT_NEAR(size / w.weights.size(), 1, 1e-12);
    // The scale printed must be the per-point one, because it belongs with the per-point weights.
    // Paired with the other scale they would make a different model.
    EXPECT_NE(odds::report_text(report).find("--weights FILE --scale " +
                                             odds::scale_text(w.per_point.scale)),
              std::string::npos);
}

TEST(Luck, MarksRanksWithinTwoErrorsOfBreakingEvenAndBoundsARankNoneOfWhoseBetsWon) {
    const card::CardRules& rules = harness::horse_card_rules();
    const odds::History history = simulated(rules, 68, 3000, 0.035);
    const odds::Races races(odds::counted_races(history));
    for (const odds::RankReturn& row : odds::returns_by_rank(races)) {
        SCOPED_TRACE("rank " + std::to_string(row.rank));
        ASSERT_TRUE(row.roi);
        // A rank without a standard error counts as within luck, since there is nothing to measure
        // its return against.
        const bool within =
            !row.roi_standard_error || std::fabs(*row.roi) <= 2 * *row.roi_standard_error;
        EXPECT_EQ(row.luck, row.small_sample || within);
        EXPECT_EQ(row.win_rate_bound.has_value(), row.bet_wins == 0);
        if (row.win_rate_bound) {
            // The bound is the win rate at which losing every bet still has a chance of 5 %: (1 -
            // b)^n = 0.05. For 10 bets that is 1 - 0.05^0.1, about 0.259; for the two bets below
            // it is 1 - sqrt(0.05) = 0.776, printed as <77.6%.
            EXPECT_NEAR(*row.win_rate_bound, 1 - std::pow(0.05, 1.0 / row.bets), 1e-12);
        }
    }
    // Two races the top-rated won at 2.50 and 1.50: rank 2 lost every bet.
    odds::History h{{}, {race_of({30, 20}, 0), race_of({30, 20}, 0)}};
    h.races[0].starters[0].win_odds = 2.5;
    h.races[1].starters[0].win_odds = 1.5;
    const auto rows = odds::returns_by_rank(odds::Races(odds::counted_races(h)));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].win_rate_bound);
    ASSERT_TRUE(rows[1].win_rate_bound);
    EXPECT_NEAR(*rows[1].win_rate_bound, 1 - std::sqrt(0.05), 1e-12);
    EXPECT_TRUE(rows[1].luck);
    const std::string text = odds::report_text(odds::make_report(h, {"harncap", 0.035, {}, false}));
    EXPECT_NE(text.find("<77.6%"), std::string::npos) << text;
    EXPECT_EQ(text.find("0.000 *"), std::string::npos) << text;
}

TEST(Luck, ImpactIsHeldAgainstWhatAFactorThatTellsNothingGets) {
    const card::CardRules& rules = hound::dog_card_rules();
    const odds::History history = simulated(rules, 69, 600, 0.05);
    const odds::Races races(odds::counted_races(history));
    const auto rows = odds::impact_values(races, history.factors);
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].factor);
        double mean = 0, variance = 0;
        for (size_t r = 0; r < races.size(); ++r) {
            const odds::Races::Race race = races[r];
            // Starts from the first starter's points and not from 0, so a factor whose points are
            // all negative still has a true top. Starters level on the top all count.
            int top = race.point(0, k), tops = 0;
            for (size_t i = 0; i < race.size(); ++i) top = std::max<int>(top, race.point(i, k));
            for (size_t i = 0; i < race.size(); ++i) tops += race.point(i, k) == top;
            // The chance that a winner drawn blindly is among the top. With 2 of 8 sharing it, q =
            // 0.25 and the race adds 0.25 * 0.75 = 0.1875 to the variance. Races are independent,
            // so variances add.
            const double q = static_cast<double>(tops) / race.size();
            mean += q;
            variance += q * (1 - q);
        }
        // The wins the top starters would have by their share of all starters. Expected impact
        // need not be 1: with one top in a field of 4 and one in a field of 8, the mean is 0.375
        // and the share 2 * 2/12 = 0.333, giving 1.125.
        const double share =
            races.size() * (static_cast<double>(rows[k].starters) / races.starters());
        ASSERT_TRUE(rows[k].expected && rows[k].standard_error);
        EXPECT_NEAR(*rows[k].expected, mean / share, 1e-12);
        EXPECT_NEAR(*rows[k].standard_error, std::sqrt(variance) / share, 1e-12);
        // The order matters: the impact value is read only once there are enough wins to judge it
        // by.
        EXPECT_EQ(rows[k].luck, rows[k].wins < odds::kFewestTellingWins ||
                                    std::fabs(*rows[k].impact_value - *rows[k].expected) <=
                                        2 * *rows[k].standard_error);
    }
    // houndcap's base is 50 for every dog: all share the top, and luck gives it 1 exactly.
    EXPECT_NEAR(*rows[0].expected, 1.0, 1e-12);
    // With every dog at the top, q is 1 and the error is 0, so luck holds only because a distance
    // equal to two errors still counts as within them.
    EXPECT_TRUE(rows[0].luck);
}

TEST(CalibrationLine, IsFlatWhereTheChancesMeanWhatTheySayAndTiltsWhereTheyAreTooFarApart) {
    const card::CardRules& rules = harness::horse_card_rules();
    const odds::History history = simulated(rules, 70, 3000, 0.035);
    const odds::Races races(odds::counted_races(history));
    // The slope expected is the true scale over the one used: 0.035 / 0.07 = 0.5 and 0.035 /
    // 0.0175 = 2.
    const struct { double scale, slope; } cases[] = {{0.035, 1.0}, {0.07, 0.5}, {0.0175, 2.0}};
    for (const auto& c : cases) {
        const auto line = odds::calibration_line(races, c.scale);
        // The ratio is exact for the odds between two starters but only near for one against a
        // whole field, hence the tenth of the slope allowed on top of four errors.
        ASSERT_TRUE(line) << c.scale;
        // Chances drawn at twice the truth's scale are too far apart: a slope of about a half.
        EXPECT_NEAR(line->slope, c.slope, 4 * line->slope_standard_error + 0.1 * c.slope)
            << c.scale;
        EXPECT_GT(line->slope_standard_error, 0);
        // The maximum: the gradient of the log-likelihood is nought there.
        double g_a = 0, g_b = 0;
        for (size_t r = 0; r < races.size(); ++r) {
            const auto p = odds::win_probabilities(races[r].ratings, c.scale);
            for (size_t i = 0; i < p.size(); ++i) {
                // The line is fitted on log-odds, which need each chance strictly between 0 and 1.
                const double x = std::log(p[i] / (1 - p[i]));
                const double q = 1 / (1 + std::exp(-(line->intercept + line->slope * x)));
                const double y = i == races[r].winner;
                // What happened less what the line says, summed over every starter, is the slope
                // of the log-likelihood along the intercept; weighted by x, it is the one along
                // the line's slope. Both must vanish at a maximum, which checks the fit without
                // repeating its method.
                g_a += y - q;
                g_b += (y - q) * x;
            }
        }
        EXPECT_NEAR(g_a, 0, 1e-6);
        EXPECT_NEAR(g_b, 0, 1e-5);
    }
}

}  // namespace
