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
#include "odds/report.h"
#include "odds/report_output.h"
#include "odds/weights.h"
#include "support/every_program.h"
#include "support/program_files.h"
#include "support/text_files.h"
#include "tests/support/race_night.h"

namespace {

namespace fs = std::filesystem;
using testing_support::slurp;
using testing_support::spit;

// A folder of the test's own, made new as mkdtemp makes one (which Windows has not) in the
// run's scratch folder.
struct Scratch {
    // Owned by this struct: the constructor makes the folder and the destructor removes it with
    // all it holds, so paths handed out by file() are good only while the Scratch lives.
    fs::path dir;
    Scratch() {
        // create_directory returns false where the name is already taken, so the loop draws
        // another number until the folder is one it made itself. Other failures, such as a
        // temporary directory that cannot be written, throw and end the loop.
        std::random_device random;
        do {
            dir = fs::temp_directory_path() / ("handicap-report-" + std::to_string(random()));
        } while (!fs::create_directory(dir));
    }
    // Runs also when an ASSERT returns early from a test, so a failed test leaves no folder
    // behind.
    ~Scratch() { fs::remove_all(dir); }
    // Gives back the path as a string because the tests compare it, letter for letter, with the
    // path the report prints in its messages.
    std::string file(const std::string& name, const std::string& text) const {
        spit(dir / name, text);
        return (dir / name).string();
    }
};

// Rewinds first, since a stream just written stands at its end and would read as empty. The byte
// is held in an int so that 0xFF is told apart from EOF. The stream is left open for the caller to
// close.
std::string contents(std::FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

// One run of the report: its exit status and all it wrote to its two output streams, read back
// after it ended.
struct Reported {
    int status;
    std::string out, err;
};

// Runs the report in this process with three temporary files in place of the standard streams. The
// text in `input` matters only where `paths` holds "-"; left at its default, standard input is an
// empty file.
Reported report(const std::vector<std::string>& paths, const card::ReportSettings& settings,
                const card::CardRules& rules, const std::string& input = "") {
    std::FILE* in = testing_support::temporary_file();
    std::FILE* out = testing_support::temporary_file();
    std::FILE* err = testing_support::temporary_file();
    std::fputs(input.c_str(), in);
    // Puts the stream back at its start, so that the report reads the text from its first byte; C
    // also asks for a repositioning between writing a stream and reading it.
    std::rewind(in);
    Reported r;
    r.status = card::report_files(paths, settings, rules, in, out, err);
    r.out = contents(out);
    r.err = contents(err);
    for (std::FILE* f : {in, out, err}) std::fclose(f);
    return r;
}

// Settings with a format alone: no scale given, so the program's own default stands, and no file
// to write fitted weights to.
card::ReportSettings as(card::Format format) {
    return {format, std::nullopt, std::nullopt};
}

// A simulated night that is the same for the same arguments: the seed is fixed and the settings
// not named here keep their defaults. `scale` is the true scale the winners are drawn with, which
// the fit is later asked to find.
testing_support::Night night(const card::CardRules& rules, unsigned seed, int races, double scale) {
    testing_support::NightSettings s;
    s.seed = seed;
    s.races = races;
    s.scale = scale;
    return testing_support::simulate_night(rules, s);
}

// The seeds and scales below were tried on these two.
const card::CardRules* const kRules[] = {&harness::horse_card_rules(), &hound::dog_card_rules()};

// Takes one night by two roads, through its CSV text and card::history_of, and straight from the
// simulator, and compares them starter by starter. A column lost or rounded in writing or reading
// the card shows up here.
TEST(ReportHistory, ACardFileReadsBackAsTheSimulatorsOwnHistory) {
    for (const card::CardRules* rules : testing_support::every_card_rules()) {
        SCOPED_TRACE(std::string(rules->program));
        const testing_support::Night n = night(*rules, 7, 40, rules->default_scale);
        const auto card = card::read_card(testing_support::night_csv(n), "night.csv", *rules);
        // Index 0 is the card read and index 1 the list of faults. The message after << is
        // evaluated only when the assertion fails, so the faults are not asked for when there are
        // none.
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
            // An ASSERT and not an EXPECT, as the loop below indexes both lists by the length of
            // the first.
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

// Seventeen columns. dogs() writes the first fourteen, and the caller's result string fills the
// last three, so a change to the order here has to be made there too.
constexpr const char* kDogHeader =
    "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,outside_remarks,"
    "first_turn_1,first_turn_2,first_turn_3,first_turn_4,beaten_favourite,top_kennel,"
    "scratched,finish,win_odds\n";

// A race of greyhounds rated in the order of their boxes (82, 79, 71, 70 for four), each row's
// "scratched,finish,win_odds" given.
std::string dogs(const std::string& race, const std::vector<std::string>& results) {
    std::string rows;
    // The dogs differ only in name, box and last speed, which goes up by 2 seconds a box: 27.00,
    // 29.00, 31.00, 33.00. That makes a dog's rank its box number while nobody is scratched, which
    // the by_rank checks below count on.
    for (size_t i = 0; i < results.size(); ++i) {
        const std::string box = std::to_string(i + 1);
        rows += race + "," + box + " DOG," + std::to_string(27 + 2 * i) + ".00,3,3," + box +
                ",1,1,2,2,2,2,N,N," + results[i] + "\n";
    }
    return rows;
}

// Race numbers are told apart by file, so the three races called 1 do not merge; with race 2 of
// the second file that makes four. Standard input, named "-", is the third file.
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
    // Box 1 has rank 1 in all four races but finishes first only in the first file; boxes 2, 3 and
    // 4 take the others.
    EXPECT_EQ(top.at("wins"), 1);
    EXPECT_EQ(top.at("bets"), 2);  // the races whose winner's odds are known
    // Odds are decimal, the stake included. One unit goes on rank 1 in each of the two races with
    // known odds: 2 staked, 4.20 back, so 2.20 gained over 2, or 1.10.
    EXPECT_DOUBLE_EQ(top.at("roi").get<double>(), (4.20 - 2) / 2);
    EXPECT_EQ(doc.at("by_rank").at(3).at("wins"), 1);  // the slowest won the last
    // The same two bets on rank 4: it loses the first file's race and wins the last at 9.00, so
    // (9.00 - 2) / 2 = 3.50.
    EXPECT_DOUBLE_EQ(doc.at("by_rank").at(3).at("roi").get<double>(), (9.00 - 2) / 2);
}

// Three heats, one of each kind: a single winner, a dead heat for first, and no result. Only the
// first is counted, and the other two are tallied under separate reasons, in the JSON and in the
// text alike.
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

// A card not yet run is no error: the status is 0 and the report is made with noughts. The text
// run also asks for fitted weights, to show that the file is not made when there is nothing to
// fit.
TEST(ReportFiles, WithNoRaceToCountThereIsNothingToFitAndEveryCountIsNought) {
    const card::CardRules& rules = hound::dog_card_rules();
    Scratch s;
    const std::string card = s.file("unrun.csv", kDogHeader + dogs("1", {",,", ",,", ",,", ",,"}));
    const std::string weights = (s.dir / "weights.txt").string();
    const Reported text = report({card}, {card::Format::text, std::nullopt, weights}, rules);
    EXPECT_EQ(text.status, 0) << text.err;
    // rfind with a start of 0 can match at the start only, so the result is 0 exactly when the
    // text begins with this line.
    EXPECT_EQ(text.out.rfind("houndcap: 0 races with their winner, 0 starters\n", 0), 0u)
        << text.out;
    EXPECT_NE(text.out.find("Nothing to fit"), std::string::npos) << text.out;
    // The note names the file, which is not made; where its lines break depends on the
    // length of the file's name.
    std::string note = text.out;
    // Joins the wrapped lines again: a newline and six spaces, seven characters, become one space.
    // Each pass takes out one break and the loop ends when none is left.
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
    // The ranks and the calibration are empty lists, but the impact table keeps one row for each
    // factor of the program, with counts of nought.
    ASSERT_EQ(doc.at("impact").size(), rules.factors.size());
    for (const auto& row : doc.at("impact")) {
        EXPECT_EQ(row.at("starters"), 0);
        EXPECT_EQ(row.at("wins"), 0);
    }
}

// The expected text is taken from card::rate_file on the same file, so the report is held to the
// very words rating a card gives. Beside faults nothing goes to standard output, even where
// another file named with the bad one is good.
TEST(ReportFiles, EveryFaultOfEveryFileAsRateGivesItAndNothingOnStandardOutput) {
    const card::CardRules& rules = hound::dog_card_rules();
    Scratch s;
    const std::string good =
        s.file("good.csv", kDogHeader + dogs("1", {",1,", ",2,", ",3,", ",4,"}));
    const std::string bad =
        s.file("bad.csv", kDogHeader + dogs("1", {",1,", "Y,2,", ",3,1.00", ",x,"}));
    const std::string missing = (s.dir / "missing.csv").string();
    // What rating this one file says on its error stream. Its output stream is needed for the call
    // and thrown away.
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
    // The messages come in the order the files are named, with the warning of a repeated file
    // after them. Where one file is missing and another has faults, both are told and the status
    // is that of the missing file. In the last case "-" reads an empty standard input, which lacks
    // even a header.
    const struct {
        std::vector<std::string> paths;
        int status;
        std::string err;
    } cases[] = {
        {{good, bad}, card::kExitDataError, bad_said},
        // The same file named again is read once.
        {{bad, good, bad},
         card::kExitDataError,
         bad_said + "houndcap: warning: --report " + bad + " is --report " + bad +
             " again (one file by two names): it is read once\n"},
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

// Runs the report three times on one history: as JSON over an old weights file, as text over the
// file just written, and with a folder in the file's place. What is in the file is checked against
// what the JSON says was written.
TEST(ReportFiles, FittedWeightsReplaceTheirFileWholeOrAreNotWrittenAtAll) {
    const card::CardRules& rules = harness::horse_card_rules();
    Scratch s;
    // Winners drawn with weights far from 1, in races enough that the fit shows it out of
    // sample: the advice is to use them, and the file says how.
    testing_support::NightSettings drawn;
    drawn.seed = 11;
    drawn.races = 1500;
    drawn.scale = 0.035;
    // One weight for each factor of the horse card, in the order of rules.factors. They run from
    // 0.3 to 2.5, so a single scale over equal weights cannot account for the winners as well.
    drawn.weights = {2, 0.3, 1, 2.5, 1, 0.3, 1.5};
    const std::string history = s.file(
        "history.csv", testing_support::night_csv(testing_support::simulate_night(rules, drawn)));
    const std::string weights = s.file("weights.txt", "an old file\n");
    const Reported r = report({history}, {card::Format::json, 0.035, weights}, rules);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc.at("weights").at("file"), weights);
    // read_weights is given the factor names in the program's order, and the comparison below goes
    // by position in that same order.
    std::vector<std::string> factors;
    for (const card::Factor& f : rules.factors) factors.emplace_back(f.name);
    const auto read = odds::read_weights(slurp(weights), factors);
    ASSERT_EQ(read.index(), 0u) << slurp(weights);
    // The file's weights are held as whole thousandths, so 1.234 in the JSON must be 1234 here.
    // lround is needed because 1000 times a decimal fraction may fall just short of the whole
    // number.
    const auto& written = std::get<odds::Weights>(read).thousandths;
    ASSERT_EQ(written.size(), factors.size());
    for (size_t k = 0; k < factors.size(); ++k)
        EXPECT_EQ(
            written[k],
            std::lround(1000 * doc.at("weights").at("factors").at(k).at("written").get<double>()))
            << factors[k];
    EXPECT_EQ(doc.at("advice").at("weights").at("advice"), "use") << r.out;
    // Formats the scale from the JSON to six significant digits, as the command line in the file
    // has it. The newline searched for after it proves that no further digits follow.
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.6g", doc.at("weights").at("written_scale").get<double>());
    EXPECT_NE(slurp(weights).find(std::string("--weights FILE --scale ") + scale + "\n"),
              std::string::npos)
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

// Simulates winners at a known scale and asks the whole path to find it again. The seeds are
// fixed, so the three standard errors are a bound on four known draws and not a test that fails
// now and then by chance.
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
        // Finds the newline before the first row of race 201. Cutting at half + 1 leaves that
        // newline with the first part and starts the second with "201,", so the 400 races fall
        // into two lots of 200 with no race divided.
        const size_t half = csv.find("\n201,");
        ASSERT_NE(half, std::string::npos);
        // Taken with its newline, as the second file needs a header row of its own.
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

namespace {

// The other side of the test where the advice is to use the weights: here the sample history gives
// no ground for a change. The weights are still written, but neither the file nor the text offers
// options to paste.
TEST(ReportFiles, TheHarncapSampleSaysToKeepTheRatingAndItsWeightsFileSaysWhy) {
    const card::CardRules& rules = harness::horse_card_rules();
    Scratch s;
    const std::string sample = testing_support::sample_history("harncap").string();
    const std::string weights = (s.dir / "harncap.weights").string();
    const Reported json = report({sample}, {card::Format::json, std::nullopt, weights}, rules);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc.at("advice").at("weights").at("advice"), "keep");
    EXPECT_EQ(doc.at("advice").at("scale").at("advice"), "keep");
    // Out of sample the weights scored worse than one scale on the same races.
    bool held = false;
    // A comparison's difference is the log loss of a less that of b, and a lower loss is better,
    // so a figure above nought means the weights did worse. The flag makes the test fail if this
    // pair is missing from the list, when the checks inside would not run at all.
    for (const auto& c : doc.at("comparisons"))
        if (c.at("a") == "weights" && c.at("b") == "cross_validated") {
            held = true;
            EXPECT_EQ(c.at("races"), 300);
            EXPECT_GT(c.at("difference").get<double>(), 0);
            EXPECT_NEAR(c.at("difference").get<double>(),
                        c.at("a_log_loss").get<double>() - c.at("b_log_loss").get<double>(), 1e-12);
        }
    EXPECT_TRUE(held);
    // OUT is written all the same, the advice and its reason at its head, and no command line.
    const std::string file = slurp(weights);
    EXPECT_NE(file.find("# advice: keep the rating as it is"), std::string::npos) << file;
    // With the advice to use them the file carries a line with --weights FILE --scale and the
    // figure; with the advice to keep the rating that line must be absent.
    EXPECT_EQ(file.find("--weights"), std::string::npos) << file;
    const Reported text = report({sample}, {card::Format::text, std::nullopt, weights}, rules);
    EXPECT_EQ(text.out.find("--weights"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("--scale"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  Weights: keep the rating as it is."), std::string::npos);
}

// Big fields have a higher log loss, as the winner is harder to pick among more starters. With
// lines missing from those fields alone, the two averages cover different races and mislead; the
// comparison over the shared races puts that right.
TEST(ReportFiles, WithMorningLinesMissingInLargeFieldsTheModelIsHeldAgainstTheLineOnItsOwnRaces) {
    const card::CardRules& rules = harness::horse_card_rules();
    testing_support::NightSettings settings;
    settings.seed = 71;
    settings.races = 800;
    settings.scale = 0.035;
    settings.fewest_starters = 5;
    settings.most_starters = 12;
    // No line is missing by chance, so the ones cleared below, in races with nine entrants or
    // more, are all that is missing.
    settings.missing_line_chance = 0;
    testing_support::Night night = testing_support::simulate_night(rules, settings);
    // The big fields' lines were never printed.
    for (auto& race : night.races)
        if (race.entrants.size() >= 9)
            for (auto& e : race.entrants) e.morning_line.clear();
    Scratch s;
    const std::string history = s.file("lines.csv", testing_support::night_csv(night));
    const Reported r = report({history}, as(card::Format::json), rules);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    // Each over its own races, the line looks the better: it was scored on small fields only.
    EXPECT_LT(doc.at("log_loss").at("morning_line").get<double>(),
              doc.at("log_loss").at("cross_validated").get<double>());
    // On the same races the model is ahead, by more than two errors.
    bool compared = false;
    // Here a is the model, so a difference below nought is in its favour. With a standard error of
    // 0.01 it would have to be under -0.02 to pass.
    for (const auto& c : doc.at("comparisons"))
        if (c.at("a") == "cross_validated" && c.at("b") == "morning_line") {
            compared = true;
            EXPECT_EQ(c.at("races"), doc.at("morning_line_races"));
            EXPECT_LT(c.at("difference").get<double>(), -2 * c.at("standard_error").get<double>());
        }
    EXPECT_TRUE(compared);
    const Reported text = report({history}, as(card::Format::text), rules);
    EXPECT_NE(text.out.find("the model did better."), std::string::npos) << text.out;
}

// Covers rows that can be read but do not count in full: a race with one starter is left out
// altogether, while a race with its odds on a loser's row still counts as a race but not as a bet.
// The second earns a warning and the status stays 0.
TEST(ReportFiles, LeavesOutARaceOfOneStarterAndNamesAPayoutOnALosersRow) {
    const card::CardRules& rules = hound::dog_card_rules();
    Scratch s;
    // Race 2: one dog ran, three were scratched. Race 3: the winner's odds on the second's row.
    const std::string card =
        s.file("night.csv", kDogHeader + dogs("1", {",1,4.20", ",2,", ",3,", ",4,"}) +
                                dogs("2", {",1,1.50", "Y,,", "Y,,", "Y,,"}) +
                                dogs("3", {",2,6.40", ",1,", ",3,", ",4,"}) +
                                dogs("4", {",1,100001.00", ",2,", ",3,", ",4,"}));
    const Reported r = report({card}, as(card::Format::json), rules);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    // Races 1, 3 and 4. Race 2 has a winner with odds, but nobody ran against it.
    EXPECT_EQ(doc.at("races"), 3);
    EXPECT_EQ(doc.at("left_out").at("one_starter"), 1);
    EXPECT_EQ(r.err,
              card +
                  ":10: warning: win_odds 6.40 is on a starter that finished 2: what the "
                  "winner paid goes on the winner's row; the report leaves it out of the bets\n");
    // Race 3 is no bet; races 1 and 4 are, the last at 100,000-1.
    const auto& top = doc.at("by_rank").at(0);
    EXPECT_EQ(top.at("bets"), 2);
    // Box 1 wins both bets, so two units staked bring back 4.20 and 100001.00. Decimal odds count
    // the stake, which is why 100,000-1 is written 100001.00 and is still accepted.
    EXPECT_DOUBLE_EQ(top.at("roi").get<double>(), (4.20 + 100001.00 - 2) / 2);
    const Reported text = report({card}, as(card::Format::text), rules);
    EXPECT_NE(text.out.find("Note: 1 race left out: one starter or none"), std::string::npos)
        << text.out;

    // Longer than 100,000-1 is refused, with the line.
    const std::string longer =
        s.file("longer.csv", kDogHeader + dogs("1", {",1,100001.01", ",2,", ",3,", ",4,"}));
    // One hundredth over that limit is a fault of the card, so the whole report is refused, unlike
    // the warning above.
    const Reported refused = report({longer}, as(card::Format::json), rules);
    EXPECT_EQ(refused.status, card::kExitDataError);
    EXPECT_NE(refused.err.find(longer + ":2: win_odds \"100001.01\": odds longer than 100,000-1"),
              std::string::npos)
        << refused.err;
}

// A greyhound history given to the horse program fails at its header. With the other program's
// rules in settings.others the report can say whose card it is, in place of a complaint for each
// column that does not fit.
TEST(ReportFiles, NamesAHistoryOfTheOtherProgramInOneLine) {
    const card::CardRules& rules = harness::horse_card_rules();
    const card::CardRules* const others[] = {&hound::dog_card_rules()};
    const std::string dogs_history = testing_support::sample_history("houndcap").string();
    card::ReportSettings settings = as(card::Format::text);
    settings.others = others;
    const Reported r = report({dogs_history}, settings, rules);
    EXPECT_EQ(r.status, card::kExitDataError);
    EXPECT_EQ(r.err,
              dogs_history + ":1: a houndcap card, not a harncap one: rate it with houndcap\n");
    EXPECT_EQ(r.out, "");
}

// Makes each report twice: by report_files from the two files, and by reading each text whole,
// adding its races to one history and calling the report functions directly. The outputs must
// agree byte for byte in all three formats.
TEST(ReportFiles, TheStreamedHistoryReportsAsTheWholeCardRead) {
    // Two files, the first with its races' rows mixed: the stream groups each race's starters
    // as the whole card's reading does, and every figure is the same.
    for (const card::CardRules* rules : kRules) {
        SCOPED_TRACE(std::string(rules->program));
        const testing_support::Night n = night(*rules, 72, 120, rules->default_scale);
        const std::string csv = testing_support::night_csv(n);
        const size_t body = csv.find('\n') + 1;
        std::vector<std::string> lines;
        // Splits the rows and keeps the newline on each, so they can be put together again in
        // another order by plain joining. The loop needs a newline after the last row as well.
        for (size_t at = body; at < csv.size();) {
            const size_t end = csv.find('\n', at);
            lines.push_back(csv.substr(at, end - at + 1));
            at = end + 1;
        }
        // Every tenth row moved to the end of the first file.
        std::string first = csv.substr(0, body), moved, second = csv.substr(0, body);
        // The cut is by rows, not races, so it may fall inside a race. Its two parts are then
        // races of two files on both sides of the comparison, which still must agree.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i < lines.size() / 2)
                (i % 10 == 3 ? moved : first) += lines[i];
            else
                second += lines[i];
        }
        first += moved;
        Scratch s;
        const std::string a = s.file("a.csv", first), b = s.file("b.csv", second);
        for (const card::Format format :
             {card::Format::json, card::Format::text, card::Format::csv}) {
            const Reported streamed = report({a, b}, {format, 0.04, std::nullopt}, *rules);
            ASSERT_EQ(streamed.status, 0) << streamed.err;
            // An empty card gives a history with the factors named and no races, for add_races to
            // fill file by file in the order the report is given them.
            odds::History whole = card::history_of({}, rules->factors);
            for (const std::string& text : {first, second}) {
                const auto card = card::read_card(text, "x", *rules);
                ASSERT_EQ(card.index(), 0u);
                card::add_races(whole, std::get<0>(card));
            }
            // What report_files has to work out from the rules and its own settings is set by hand
            // here. The scale must be the 0.04 given to the streamed run, or the figures differ
            // for that reason alone.
            odds::ReportSettings settings;
            settings.program = std::string(rules->program);
            settings.default_scale = rules->default_scale;
            settings.scale = 0.04;
            settings.post_heading = std::string(rules->post_heading);
            const odds::Report expected = odds::make_report(whole, settings);
            const std::string written = format == card::Format::json   ? odds::report_json(expected)
                                        : format == card::Format::text ? odds::report_text(expected)
                                                                       : odds::report_csv(expected);
            EXPECT_EQ(streamed.out, written);
        }
    }
}

// Only the product of scale and weight decides the chances, so a fit at a larger scale gives
// smaller weights: 0.035 times 1 is 10 times 0.0035. The file must hold weights of a useful size
// with a scale to match, and rating a card with them must keep the order of the fit.
TEST(ReportFiles, WeightsFittedAtAnyScaleRateTheCardInTheOrderOfTheFit) {
    // At --scale 10 the weights come out near 0.0035 each; written as they are they would
    // rate every horse 1. Per point they rate as the fit ranks.
    const card::CardRules& rules = harness::horse_card_rules();
    const std::string sample = testing_support::sample_history("harncap").string();
    const std::string card_text = slurp(testing_support::sample_card("harncap"));
    Scratch s;
    for (const double scale : {0.035, 1.0, 10.0}) {
        SCOPED_TRACE(scale);
        const std::string path = (s.dir / "w").string();
        const Reported r = report({sample}, {card::Format::json, scale, path}, rules);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        std::vector<double> fitted;
        for (const auto& f : doc.at("weights").at("factors"))
            fitted.push_back(f.at("weight").get<double>());
        // The tolerance used below comes from the rounding to thousandths: a written weight is off
        // by at most 0.0005, so its product with the scale is off by at most 0.0005 times the
        // scale, and 0.0006 leaves a little over for floating point.
        const double written_scale = doc.at("weights").at("written_scale").get<double>();
        // The same chances: the written scale times a written weight is the fit's.
        for (size_t k = 0; k < fitted.size(); ++k)
            EXPECT_NEAR(
                written_scale * doc.at("weights").at("factors").at(k).at("written").get<double>(),
                scale * fitted[k], 0.0006 * written_scale);
        const auto read = odds::read_weights(slurp(path), card::factor_names(rules));
        ASSERT_EQ(read.index(), 0u);
        // Passing the weights just read makes the card rate its entrants by them, as a later run
        // given this file would.
        const auto card = card::read_card(card_text, "card.csv", rules, card::Entrants::needed,
                                          &std::get<odds::Weights>(read));
        ASSERT_EQ(card.index(), 0u);
        for (const card::Race& race : std::get<0>(card)) {
            const auto& p = race.placings;
            // Compares neighbours in the ranking. Written as i + 1 < size because size() - 1 would
            // wrap round to a huge number for a race with no placings.
            for (size_t i = 0; i + 1 < p.size(); ++i) {
                // The fit's own sums, in points of the written weights' size.
                auto exact = [&](const card::Entrant& e) {
                    double sum = 0;
                    for (size_t k = 0; k < fitted.size(); ++k)
                        sum += fitted[k] * e.breakdown.points[k];
                    // Brings the sum to the size of the written weights. With a fitted weight of
                    // 0.0035 at scale 10 and a written scale of 0.035, 20 points give 0.07 * 10 /
                    // 0.035 = 20 again.
                    return sum * scale / written_scale;
                };
                const double a = exact(p[i].entrant), b = exact(p[i + 1].entrant);
                // Ranked best first, as the fit orders them; those a point or more apart
                // never tie.
                EXPECT_GE(a, b - 1.5) << race.name;
                // The 1.5 leaves room for rounding. Sums of 80.0 and 78.0 must give two different
                // ratings in the right order; 80.0 and 78.8 are too near for that to be asked.
                if (a - b > 1.5) {
                    EXPECT_GT(p[i].entrant.rating(), p[i + 1].entrant.rating());
                }
            }
        }
    }
}

// One history by two names is counted once, with a word; the weights are never written over a
// history read, by whatever name.
TEST(ReportFiles, OneFileByTwoNamesIsReadOnceAndNeverWrittenOver) {
    const card::CardRules& rules = harness::horse_card_rules();
    Scratch s;
    const std::string text = testing_support::night_csv(night(rules, 5, 60, 0.035));
    const std::string history = s.file("h.csv", text);
    const Reported once = report({history}, as(card::Format::json), rules);
    ASSERT_EQ(once.status, 0) << once.err;
    // The same file spelt with a "." in its path. Joining paths does not tidy them, so the two
    // strings differ and comparing names would not catch it.
    const std::string dotted = (s.dir / "." / "h.csv").string();
    const Reported twice = report({history, dotted}, as(card::Format::json), rules);
    EXPECT_EQ(twice.status, 0) << twice.err;
    // The whole output is the same as for the file named once, so the 60 races were not counted
    // again; the warning goes to the error stream alone.
    EXPECT_EQ(twice.out, once.out);
    EXPECT_NE(twice.err.find("harncap: warning: --report " + dotted + " is --report " + history +
                             " again (one file by two names): it is read once\n"),
              std::string::npos)
        << twice.err;
    // Standard input here is a file of the test's own with the same bytes: another file, whose
    // races count as well.
    const Reported two = report({history, "-"}, as(card::Format::json), rules, text);
    EXPECT_EQ(two.err.find("again"), std::string::npos) << two.err;
    // 60 races from the file and 60 from standard input, though the bytes are the same: equal
    // contents do not make two files one.
    EXPECT_EQ(nlohmann::json::parse(two.out).at("races"), 120);

    // The weights are to go to the history under its other spelling. The run is refused before any
    // report is printed, the message gives both names as they were typed, and the history still
    // holds its old text.
    const Reported refused = report({history}, {card::Format::text, 0.035, dotted}, rules);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "harncap: --fit-weights " + dotted + " and --report " + history +
                               " are one file, which the run would write over as it reads it; "
                               "the weights were not written\n");
    EXPECT_EQ(slurp(history), text);
}

}  // namespace
