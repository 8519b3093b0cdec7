// The report over a history as a value and in its three forms: JSON with the names outside
// checks read, CSV a row per figure, text within 80 columns; the sample histories are what the
// simulator makes, and each program's default scale is the one its rule gives.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "card/csv_table.h"
#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "odds/report.h"
#include "odds/report_output.h"
#include "shell/all_programs.h"
#include "support/every_program.h"
#include "support/program_files.h"
#include "tests/support/program_kit.h"
#include "tests/support/race_night.h"
#include "tests/support/text_files.h"

namespace {

// The night is drawn at the program's own default scale. ReportText calls this twice with the same
// arguments and compares the two results, so the simulation may depend on nothing but its
// settings.
odds::History simulated(const card::CardRules& rules, unsigned seed, int races) {
    testing_support::NightSettings s;
    s.seed = seed;
    s.races = races;
    s.scale = rules.default_scale;
    return testing_support::night_history(testing_support::simulate_night(rules, s));
}

// Gives the report the same default scale that simulated() draws with. With `weights` true the
// report also fits the factors' own weights, which the weights sections below are read from.
odds::ReportSettings settings(const card::CardRules& rules, bool weights) {
    odds::ReportSettings s;
    s.program = std::string(rules.program);
    s.default_scale = rules.default_scale;
    s.fit_weights = weights;
    return s;
}

// Columns a line takes in a terminal: its UTF-8 characters.
size_t columns(const std::string& line) {
    // A byte whose top two bits are 10 continues a character and adds nothing; any other starts
    // one. "é" is C3 A9: C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, so it takes one
    // column.
    size_t n = 0;
    for (unsigned char c : line) n += (c & 0xC0) != 0x80;
    return n;
}

// The figures are compared with EXPECT_EQ, not within a tolerance: the JSON has to carry enough
// digits for each double to read back as the very value the function gives.
TEST(ReportJson, HasTheNamesOutsideChecksReadWithTheFiguresOfTheFunctions) {
    const card::CardRules& rules = hound::dog_card_rules();
    const odds::History history = simulated(rules, 51, 300);
    const odds::Report report = odds::make_report(history, settings(rules, true));
    const auto doc = nlohmann::json::parse(odds::report_json(report));
    const auto races = odds::counted_races(history);
    EXPECT_EQ(doc.at("program"), "houndcap");
    EXPECT_EQ(doc.at("races"), 300);
    // Counted from the races that count, where `ratings` holds one entry per starter.
    int starters = 0;
    for (const auto& c : races) starters += c.ratings.size();
    EXPECT_EQ(doc.at("starters"), starters);
    const auto fit = odds::fit_scale(races);
    EXPECT_EQ(doc.at("scale").at("fitted").get<double>(), fit->scale);
    EXPECT_EQ(doc.at("scale").at("standard_error").get<double>(), fit->standard_error);
    // Written out rather than taken from the rules, so a change of the greyhound default scale has
    // to be made here and in the default log-loss below.
    EXPECT_EQ(doc.at("scale").at("default").get<double>(), 0.05);
    const auto& loss = doc.at("log_loss");
    EXPECT_EQ(loss.at("fitted").get<double>(), *odds::log_loss(races, fit->scale));
    EXPECT_EQ(loss.at("cross_validated").get<double>(), *odds::cross_validated_log_loss(races));
    EXPECT_EQ(loss.at("default").get<double>(), *odds::log_loss(races, 0.05));
    EXPECT_EQ(loss.at("uniform").get<double>(), *odds::uniform_log_loss(races));
    EXPECT_EQ(loss.at("morning_line").get<double>(), *odds::morning_line_log_loss(races).log_loss);
    // contains() is true of a null as well, so a row may leave a figure untold but may not drop
    // its key.
    for (const auto& row : doc.at("by_rank"))
        for (const char* key : {"rank", "starters", "wins", "roi", "roi_standard_error"})
            EXPECT_TRUE(row.contains(key)) << key;
    for (const auto& row : doc.at("calibration"))
        for (const char* key : {"from", "to", "starters", "predicted", "observed"})
            EXPECT_TRUE(row.contains(key)) << key;
    // One row for each factor of the rules, whether or not it tells anything about the winners.
    ASSERT_EQ(doc.at("impact").size(), rules.factors.size());
    for (const auto& row : doc.at("impact"))
        for (const char* key : {"factor", "starters", "wins", "impact_value"})
            EXPECT_TRUE(row.contains(key)) << key;
    const auto& weights = doc.at("weights");
    EXPECT_EQ(weights.at("factors").size(), rules.factors.size());
    EXPECT_TRUE(weights.at("log_loss").at("cross_validated").is_number());
}

// Averages over no races have no value and come out as null, even the uniform loss, which needs no
// fit. The default scale stays a number because it comes from the settings, and the tables are
// empty arrays rather than null.
TEST(ReportJson, OfNoRacesHasNullsWhereNothingCanBeTold) {
    const card::CardRules& rules = harness::horse_card_rules();
    const auto doc = nlohmann::json::parse(
        odds::report_json(odds::make_report(odds::History{}, settings(rules, true))));
    EXPECT_EQ(doc.at("races"), 0);
    EXPECT_TRUE(doc.at("scale").at("fitted").is_null());
    EXPECT_EQ(doc.at("scale").at("default").get<double>(), 0.035);
    for (const char* key : {"fitted", "cross_validated", "default", "uniform", "morning_line"})
        EXPECT_TRUE(doc.at("log_loss").at(key).is_null()) << key;
    EXPECT_TRUE(doc.at("by_rank").empty());
    EXPECT_TRUE(doc.at("calibration").empty());
}

TEST(ReportText, FitsEightyColumnsAndNamesEverySection) {
    for (const card::CardRules* rules : testing_support::every_card_rules()) {
        for (int races : {300, 25}) {
            const std::string text = odds::report_text(
                odds::make_report(simulated(*rules, 52, races), settings(*rules, true)));
            // The walk counts on the text ending in a newline: without one, find() gives npos, and
            // npos + 1 is 0, which would send it back to the start.
            size_t start = 0;
            while (start < text.size()) {
                const size_t end = text.find('\n', start);
                const std::string line = text.substr(start, end - start);
                EXPECT_LE(columns(line), 80u) << line;
                // A tab would count as one column and take more, so control characters are ruled
                // out. The char is unsigned so that the bytes of a UTF-8 character, 0x80 and up,
                // pass.
                for (unsigned char c : line) EXPECT_GE(c, 0x20) << line;
                start = end + 1;
            }
            for (const char* heading :
                 {"Verdict", "The scale", "Log-loss per race", "Compared on the same races",
                  "By rank", "Calibration", "Impact values", "Your own weights"})
                EXPECT_NE(text.find(heading), std::string::npos) << heading;
            // A command line to change the scale only where the advice is to change it.
            const odds::Report report =
                odds::make_report(simulated(*rules, 52, races), settings(*rules, true));
            // Comparing two truths checks both ways: a command line without the advice fails, and
            // so does the advice without a command line. The weights' advice is read unasked
            // because settings() asked for weights.
            EXPECT_EQ(text.find("--scale ") != std::string::npos,
                      report.advice.scale.verdict == odds::Verdict::use ||
                          report.advice.weights->verdict == odds::Verdict::use)
                << text;
            // Expected at both 300 and 25 races.
            EXPECT_NE(text.find("too few to tell from luck"), std::string::npos);
            // 25 races are too few for seven or eight weights.
            EXPECT_EQ(text.find("Warning:") != std::string::npos, races == 25) << text;
        }
    }
}

// The report is read back with the program's own CSV reader, so quoting and line ends are checked
// along with the figures.
TEST(ReportCsv, IsARowPerFigureInItsSection) {
    const card::CardRules& rules = harness::horse_card_rules();
    const odds::Report report = odds::make_report(simulated(rules, 53, 200), settings(rules, true));
    const auto table = card::read_csv(odds::report_csv(report));
    // read_csv gives either records or something else; std::get throws on the latter and fails the
    // test here.
    const auto& records = std::get<std::vector<card::CsvRecord>>(table);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].fields,
              (std::vector<std::string>{"section", "group", "figure", "value", "sample"}));
    std::set<std::string> sections;
    for (size_t i = 1; i < records.size(); ++i) {
        // Has to stop the test, since the lines below index the fields up to the fourth.
        ASSERT_EQ(records[i].fields.size(), 5u) << records[i].line;
        sections.insert(records[i].fields[0]);
        // The group of a by_rank row is the rank itself, so group "1" is by_rank[0]. Its value has
        // to read back to the same double.
        if (records[i].fields[0] == "by_rank" && records[i].fields[1] == "1" &&
            records[i].fields[2] == "roi") {
            EXPECT_EQ(std::stod(records[i].fields[3]), *report.by_rank[0].roi);
        }
    }
    // A set, so the order of the sections is free, but a section added to or dropped from the
    // report has to be changed here. There is no "bets" section: simulated() sets no bankroll.
    EXPECT_EQ(sections, (std::set<std::string>{"summary", "advice", "scale", "log_loss",
                                               "comparisons", "by_rank", "by_value", "by_post",
                                               "calibration", "impact", "order", "weights"}));
}

TEST(SampleHistories, AreWhatTheSimulatorMakesOfTheirSeeds) {
    // As tests/tools/make_history.cpp makes them: 300 races of 6 to the program's most
    // starters, from its kit's seed, at its default scale, with the tote's odds, bets, dates
    // and tracks.
    for (const shell::Deliverable* program : shell::all_programs()) {
        // A program without card rules has no sample history to compare.
        if (!program->card_rules) continue;
        const card::CardRules& rules = *program->card_rules;
        const testing_support::NightSettings settings =
            testing_support::sample_history_settings(rules);
        const std::string file = testing_support::sample_history(rules.program).string();
        // Compared as whole texts, so any change to the simulator's draws, to a kit's settings or
        // to the CSV's layout means making the sample files again.
        EXPECT_EQ(testing_support::slurp(file),
                  testing_support::night_csv(testing_support::simulate_night(rules, settings)))
            << file;
    }
}

TEST(DefaultScale, GivesTheTopRatedOfEightStartersTheFavouritesWinRate) {
    using namespace testing_support;
    for (const shell::Deliverable* program : shell::all_programs()) {
        if (!program->card_rules) continue;
        const card::CardRules* rules = program->card_rules;
        const double target = kit_of(rules->program).favourite_win_rate;
        const double chosen = rules->default_scale;
        // Drawn once from a fixed seed and used by both checks below, so they look at the same
        // fields and a failure repeats.
        const auto fields =
            random_fields(*rules, kDefaultScaleStarters, kDefaultScaleRaces, kDefaultScaleSeed);
        // From scale to win rate, within half a percentage point: a target of 0.350 would accept
        // 0.345 to 0.355.
        EXPECT_NEAR(top_rated_win_rate(fields, chosen), target, 0.005) << rules->program;
        // The same relation the other way, from win rate to scale. For a default of 0.035 the
        // scale found has to lie between 0.0345 and 0.0355, so a default merely near the rule's
        // does not pass.
        EXPECT_NEAR(scale_for_top_rated(fields, target), chosen, 0.0005) << rules->program;
    }
}

}  // namespace
