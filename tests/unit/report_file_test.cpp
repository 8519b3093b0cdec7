// --report in-process: card files made into one history as the simulator holds it, the races
// that do not count, the faults of --rate, the fitted weights' file, and the scale recovered
// on the whole path from CSV files to the JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "card/history_file.h"
#include "card/rate_file.h"
#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "odds/weights.h"
#include "support/every_program.h"
#include "support/text_files.h"
#include "tests/support/race_night.h"

namespace {

namespace fs = std::filesystem;
using testing_support::slurp;
using testing_support::spit;

// A folder of the test's own, made new as mkdtemp makes one (which Windows has not) in the
// run's scratch folder.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::random_device random;
        do {
            dir = fs::temp_directory_path() / ("handicap-report-" + std::to_string(random()));
        } while (!fs::create_directory(dir));
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::string& text) const {
        spit(dir / name, text);
        return (dir / name).string();
    }
};

std::string contents(std::FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

struct Reported {
    int status;
    std::string out, err;
};

Reported report(const std::vector<std::string>& paths, const card::ReportSettings& settings,
                const card::CardRules& rules, const std::string& input = "") {
    std::FILE* in = testing_support::temporary_file();
    std::FILE* out = testing_support::temporary_file();
    std::FILE* err = testing_support::temporary_file();
    std::fputs(input.c_str(), in);
    std::rewind(in);
    Reported r;
    r.status = card::report_files(paths, settings, rules, in, out, err);
    r.out = contents(out);
    r.err = contents(err);
    for (std::FILE* f : {in, out, err}) std::fclose(f);
    return r;
}

card::ReportSettings as(card::Format format) {
    return {format, std::nullopt, std::nullopt};
}

testing_support::Night night(const card::CardRules& rules, unsigned seed, int races, double scale) {
    testing_support::NightSettings s;
    s.seed = seed;
    s.races = races;
    s.scale = scale;
    return testing_support::simulate_night(rules, s);
}

// The seeds and scales below were tried on these two.
const card::CardRules* const kRules[] = {&harness::horse_card_rules(), &hound::dog_card_rules()};

TEST(ReportHistory, ACardFileReadsBackAsTheSimulatorsOwnHistory) {
    for (const card::CardRules* rules : testing_support::every_card_rules()) {
        SCOPED_TRACE(std::string(rules->program));
        const testing_support::Night n = night(*rules, 7, 40, rules->default_scale);
        const auto card = card::read_card(testing_support::night_csv(n), "night.csv", *rules);
        ASSERT_EQ(card.index(), 0u) << std::get<1>(card).front();
        const odds::History read = card::history_of(std::get<0>(card), rules->factors);
        const odds::History made = testing_support::night_history(n);
        EXPECT_EQ(read.factors, made.factors);
        ASSERT_EQ(read.races.size(), made.races.size());
        int scratched = 0;
        for (const auto& race : n.races)
            for (const auto& e : race.entrants) scratched += e.scratched;
        EXPECT_GT(scratched, 0);  // so that leaving them out is tested
        for (size_t r = 0; r < made.races.size(); ++r) {
            const auto& a = read.races[r].starters;
            const auto& b = made.races[r].starters;
            EXPECT_EQ(read.races[r].name, made.races[r].name);
            ASSERT_EQ(a.size(), b.size()) << "race " << r + 1;
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].rating, b[i].rating);
                EXPECT_EQ(a[i].points, b[i].points);
                EXPECT_EQ(a[i].finish, b[i].finish);
                EXPECT_EQ(a[i].morning_line, b[i].morning_line);
                EXPECT_EQ(a[i].win_odds, b[i].win_odds);
            }
        }
    }
}

constexpr const char* kDogHeader =
    "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,outside_remarks,"
    "first_turn_1,first_turn_2,first_turn_3,first_turn_4,beaten_favourite,top_kennel,"
    "scratched,finish,win_odds\n";

// A race of greyhounds rated in the order of their boxes (82, 79, 71, 70 for four), each row's
// "scratched,finish,win_odds" given.
std::string dogs(const std::string& race, const std::vector<std::string>& results) {
    std::string rows;
    for (size_t i = 0; i < results.size(); ++i) {
        const std::string box = std::to_string(i + 1);
        rows += race + "," + box + " DOG," + std::to_string(27 + 2 * i) + ".00,3,3," + box +
                ",1,1,2,2,2,2,N,N," + results[i] + "\n";
    }
    return rows;
}

TEST(ReportFiles, SeveralFilesAndStandardInputAreOneHistoryOfEveryRace) {
    const card::CardRules& rules = hound::dog_card_rules();
    Scratch s;
    // Race 1 in each: three races, as race 1 of another file is another race.
    const std::string first =
        s.file("first.csv", kDogHeader + dogs("1", {",1,4.20", ",2,", ",3,", ",4,"}));
    const std::string second =
        s.file("second.csv", kDogHeader + dogs("1", {",2,", ",1,", ",,", "Y,,"}) +
                                 dogs("2", {",,", ",,", ",1,", ",,"}));
    const std::string third = kDogHeader + dogs("1", {",,", ",,", ",,", ",1,9.00"});
    const Reported r = report({first, second, "-"}, as(card::Format::json), rules, third);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc.at("races"), 4);
    EXPECT_EQ(doc.at("starters"), 4 + 3 + 4 + 4);  // the scratched dog left out
    // Rank 1 is the fastest dog, box 1, which won the first file's race alone.
    const auto& top = doc.at("by_rank").at(0);
    EXPECT_EQ(top.at("starters"), 4);
    EXPECT_EQ(top.at("wins"), 1);
    EXPECT_EQ(top.at("bets"), 2);  // the races whose winner's odds are known
    EXPECT_DOUBLE_EQ(top.at("roi").get<double>(), (4.20 - 2) / 2);
    EXPECT_EQ(doc.at("by_rank").at(3).at("wins"), 1);  // the slowest won the last
    EXPECT_DOUBLE_EQ(doc.at("by_rank").at(3).at("roi").get<double>(), (9.00 - 2) / 2);
}

TEST(ReportFiles, RacesWithoutExactlyOneWinnerAreLeftOutAndCounted) {
    const card::CardRules& rules = hound::dog_card_rules();
    Scratch s;
    const std::string both =
        s.file("heats.csv", kDogHeader + dogs("1", {",1,3.00", ",2,", ",3,", ",4,"}) +
                                dogs("2", {",1,", ",1,", ",3,", ",4,"}) +
                                dogs("3", {",,", ",,", ",,", ",,"}));
    const Reported json = report({both}, as(card::Format::json), rules);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc.at("races"), 1);
    EXPECT_EQ(doc.at("starters"), 4);
    EXPECT_EQ(doc.at("left_out").at("several_winners"), 1);
    EXPECT_EQ(doc.at("left_out").at("no_winner"), 1);
    const Reported text = report({both}, as(card::Format::text), rules);
    EXPECT_NE(text.out.find("Note: 1 race left out: more than one starter finished first\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Note: 1 race left out: no starter finished first (no result)\n"),
              std::string::npos)
        << text.out;
}

TEST(ReportFiles, WithNoRaceToCountThereIsNothingToFitAndEveryCountIsNought) {
    const card::CardRules& rules = hound::dog_card_rules();
    Scratch s;
    const std::string card = s.file("unrun.csv", kDogHeader + dogs("1", {",,", ",,", ",,", ",,"}));
    const std::string weights = (s.dir / "weights.txt").string();
    const Reported text = report({card}, {card::Format::text, std::nullopt, weights}, rules);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind("houndcap: 0 races with their winner, 0 starters\n", 0), 0u)
        << text.out;
    EXPECT_NE(text.out.find("Nothing to fit"), std::string::npos) << text.out;
    // The note names the file, which is not made; where its lines break depends on the
    // length of the file's name.
    std::string note = text.out;
    for (size_t at; (at = note.find("\n      ")) != std::string::npos;) note.replace(at, 7, " ");
    EXPECT_NE(note.find(weights + " is left as it was"), std::string::npos) << text.out;
    EXPECT_FALSE(fs::exists(weights));

    const Reported json = report({card}, as(card::Format::json), rules);
    EXPECT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc.at("races"), 0);
    EXPECT_EQ(doc.at("starters"), 0);
    EXPECT_TRUE(doc.at("by_rank").empty());
    EXPECT_TRUE(doc.at("calibration").empty());
    ASSERT_EQ(doc.at("impact").size(), rules.factors.size());
    for (const auto& row : doc.at("impact")) {
        EXPECT_EQ(row.at("starters"), 0);
        EXPECT_EQ(row.at("wins"), 0);
    }
}

TEST(ReportFiles, EveryFaultOfEveryFileAsRateGivesItAndNothingOnStandardOutput) {
    const card::CardRules& rules = hound::dog_card_rules();
    Scratch s;
    const std::string good =
        s.file("good.csv", kDogHeader + dogs("1", {",1,", ",2,", ",3,", ",4,"}));
    const std::string bad =
        s.file("bad.csv", kDogHeader + dogs("1", {",1,", "Y,2,", ",3,1.00", ",x,"}));
    const std::string missing = (s.dir / "missing.csv").string();
    auto rated = [&](const std::string& path) {
        std::FILE* out = testing_support::temporary_file();
        std::FILE* err = testing_support::temporary_file();
        card::rate_file(path, {}, rules, stdin, out, err);
        const std::string said = contents(err);
        std::fclose(out);
        std::fclose(err);
        return said;
    };
    const std::string bad_said = rated(bad);
    // A finish on a scratched row, odds that pay nothing, a finish that is no place.
    for (const char* why : {"bad.csv:3: finish \"2\": a scratched entrant did not run",
                            "bad.csv:4: win_odds \"1.00\": ", "bad.csv:5: finish \"x\": "})
        EXPECT_NE(bad_said.find(why), std::string::npos) << bad_said;
    const struct {
        std::vector<std::string> paths;
        int status;
        std::string err;
    } cases[] = {
        {{good, bad}, card::kExitDataError, bad_said},
        {{bad, good, bad}, card::kExitDataError, bad_said + bad_said},
        {{missing, bad}, card::kExitNoInput, rated(missing) + bad_said},
        {{good, "-"},
         card::kExitDataError,
         "(standard input):1: no header row naming the columns\n"},
    };
    for (const auto& c : cases) {
        const Reported r = report(c.paths, as(card::Format::json), rules);
        EXPECT_EQ(r.status, c.status) << c.paths.front();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(ReportFiles, FittedWeightsReplaceTheirFileWholeOrAreNotWrittenAtAll) {
    const card::CardRules& rules = harness::horse_card_rules();
    Scratch s;
    const std::string history =
        s.file("history.csv", testing_support::night_csv(night(rules, 11, 150, 0.035)));
    const std::string weights = s.file("weights.txt", "an old file\n");
    const Reported r = report({history}, {card::Format::json, 0.035, weights}, rules);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc.at("weights").at("file"), weights);
    std::vector<std::string> factors;
    for (const card::Factor& f : rules.factors) factors.emplace_back(f.name);
    const auto read = odds::read_weights(slurp(weights), factors);
    ASSERT_EQ(read.index(), 0u) << slurp(weights);
    const auto& written = std::get<odds::Weights>(read).thousandths;
    ASSERT_EQ(written.size(), factors.size());
    for (size_t k = 0; k < factors.size(); ++k)
        EXPECT_EQ(
            written[k],
            std::lround(1000 * doc.at("weights").at("factors").at(k).at("written").get<double>()))
            << factors[k];
    EXPECT_NE(slurp(weights).find("--weights FILE --scale 0.035\n"), std::string::npos)
        << slurp(weights);

    const Reported text = report({history}, {card::Format::text, 0.035, weights}, rules);
    EXPECT_NE(text.out.find("  Written to " + weights + "\n"), std::string::npos) << text.out;

    // A folder cannot take them: nothing is reported, and the run fails as a failed write.
    const Reported refused = report({history}, {card::Format::text, 0.035, s.dir.string()}, rules);
    EXPECT_EQ(refused.status, card::kExitWriteFailed);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("harncap: cannot write the weights to " + s.dir.string() + ": ", 0),
              0u)
        << refused.err;
}

TEST(ReportFiles, FromCsvToJsonTheScaleIsFoundWithinThreeStandardErrorsOfTheTruth) {
    Scratch s;
    const struct {
        const card::CardRules* rules;
        unsigned seed;
        double truth;
    } cases[] = {
        {kRules[0], 21, 0.02}, {kRules[0], 22, 0.05}, {kRules[1], 23, 0.03}, {kRules[1], 24, 0.08}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rules->program) + " at " + std::to_string(c.truth));
        const testing_support::Night n = night(*c.rules, c.seed, 400, c.truth);
        // Two files, as a season kept in two.
        const std::string csv = testing_support::night_csv(n);
        const size_t half = csv.find("\n201,");
        ASSERT_NE(half, std::string::npos);
        const std::string header = csv.substr(0, csv.find('\n') + 1);
        const std::string a = s.file("a.csv", csv.substr(0, half + 1));
        const std::string b = s.file("b.csv", header + csv.substr(half + 1));
        const Reported r = report({a, b}, as(card::Format::json), *c.rules);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc.at("races"), 400);
        const double fitted = doc.at("scale").at("fitted").get<double>();
        const double error = doc.at("scale").at("standard_error").get<double>();
        EXPECT_LE(std::fabs(fitted - c.truth), 3 * error) << fitted << " +- " << error;
        EXPECT_LT(error, c.truth / 3);  // and the error is not so wide as to prove nothing
    }
}

}  // namespace
