// The real programs' --report on simulated histories: the JSON's keys as outside checks read
// them, its counts, returns and log-losses against a count and a fit of the test's own, and
// the fitted scale near the truth; and the run's streams and exit statuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "support/child_process.h"
#include "support/race_night.h"
#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Ran;
using testing_support::run;

// Holds a test's files in a folder of its own. The folder goes with the object, so the paths that
// file() returns are good only while the Scratch lives.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string tmpl = testing_support::scratch_template("handicap-report-run-");
        // mkdtemp writes the chosen name over the template in place, which is why it gets the
        // string's own writable buffer. The path copies that name before tmpl goes away.
        dir = mkdtemp(tmpl.data());
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::string& text) const {
        testing_support::spit(dir / name, text);
        return (dir / name).string();
    }
};

// A counted race as the test sees it: the starters' ratings, the winner, the odds it paid.
struct Race {
    std::vector<double> ratings;
    // An index into ratings, so it counts the starters alone and not the scratched entrants.
    size_t winner = 0;
    // Empty when the winner has no odds: the race then counts for ranks and wins but not for bets.
    std::optional<double> paid;
};

// Reduces the simulated night to what the report should count. The expected figures below are
// worked out from this list, not from the program's output.
std::vector<Race> counted(const testing_support::Night& night) {
    std::vector<Race> races;
    for (const auto& sim : night.races) {
        Race race;
        int winners = 0;
        for (const auto& e : sim.entrants) {
            if (e.scratched) continue;
            if (e.finish == 1) {
                ++winners;
                // The size before the push is the place the winner's rating is about to take. With
                // the first entrant scratched and the third one winning, ratings holds one value
                // here and winner becomes 1.
                race.winner = race.ratings.size();
                race.paid = e.win_odds;
            }
            race.ratings.push_back(static_cast<double>(e.rated.rating()));
        }
        // A race with no winner or with a dead heat for first is dropped whole, its starters
        // included, since the likelihood below needs exactly one winner.
        if (winners == 1) races.push_back(race);
    }
    return races;
}

// ln of the sum of exp(scale * rating), and the ratings' mean under those chances.
std::pair<double, double> log_sum_and_mean(const std::vector<double>& ratings, double scale) {
    // The list must not be empty, or the iterators here have nothing to point at. A race from
    // counted() has at least its winner.
    const double top = scale * *std::max_element(ratings.begin(), ratings.end());
    const double bottom = scale * *std::min_element(ratings.begin(), ratings.end());
    // With a negative scale the lowest rating gives the largest exponent, so both ends are tried.
    const double shift = std::max(top, bottom);
    // Taking the largest exponent off first makes the largest term exp(0) = 1, so the sum neither
    // overflows nor comes to 0. Ratings 150 and 152 at scale 1: shift 152, terms 0.135 and 1, sum
    // 1.135.
    double sum = 0, weighted = 0;
    for (double r : ratings) {
        const double e = std::exp(scale * r - shift);
        sum += e;
        weighted += e * r;
    }
    // The shift goes back into the logarithm but cancels out of the mean. In the same example
    // these are 152 + 0.127 = 152.127 and 172.30 / 1.135 = 151.76.
    return {shift + std::log(sum), weighted / sum};
}

// The maximum-likelihood scale by bisection on the score, which only falls as the scale grows.
double fitted_scale(const std::vector<Race>& races) {
    // The slope of the log-likelihood: each winner's rating less the mean rating expected at scale
    // s. It is 0 at the best scale.
    auto score = [&](double s) {
        double sum = 0;
        for (const Race& r : races)
            sum += r.ratings[r.winner] - log_sum_and_mean(r.ratings, s).second;
        return sum;
    };
    // The root has to lie between these two. If the top-rated starter won each race, the score
    // would stay positive and the answer would run up to 1.
    double low = -1, high = 1;
    // The first mid is 0; a positive score there means winners rated above their fields' averages,
    // so low moves up to 0 and 0.5 is tried next. 200 halvings go past what a double can tell
    // apart, so no tolerance is needed.
    for (int i = 0; i < 200; ++i) {
        const double mid = (low + high) / 2;
        (score(mid) > 0 ? low : high) = mid;
    }
    return (low + high) / 2;
}

// The mean of -ln(winner's chance) over the races. At scale 0 the chances are equal, and a field
// of 8 costs ln 8 = 2.079. An empty list would divide by zero.
double log_loss(const std::vector<Race>& races, double scale) {
    double sum = 0;
    for (const Race& r : races)
        sum += log_sum_and_mean(r.ratings, scale).first - scale * r.ratings[r.winner];
    return sum / static_cast<double>(races.size());
}

struct RankCount {
    // bets can fall short of starters, because a race without the winner's odds adds to starters
    // and wins alone.
    int starters = 0, wins = 0, bets = 0;
    double returns = 0;
};

std::map<int, RankCount> by_rank(const std::vector<Race>& races) {
    std::map<int, RankCount> ranks;
    for (const Race& r : races)
        for (size_t i = 0; i < r.ratings.size(); ++i) {
            // Rank is one more than the number of strictly higher ratings, so ties share a rank
            // and the next is skipped: 150, 148, 148, 140 rank 1, 2, 2, 4.
            int rank = 1;
            for (double other : r.ratings) rank += other > r.ratings[i];
            RankCount& c = ranks[rank];
            ++c.starters;
            c.wins += i == r.winner;
            // One unit is staked on each starter of a race with known odds, and the winner's stake
            // brings back the odds paid.
            if (r.paid) {
                ++c.bets;
                if (i == r.winner) c.returns += *r.paid;
            }
        }
    return ranks;
}

struct Program {
    const char* binary;
    const card::CardRules& (*rules)();
    // The scale at which the simulated winners are drawn, which the fit should come near to.
    double truth;
};

TEST(ReportCommand, JsonFiguresAreADirectCountAndFitOfTheFilesGiven) {
    const Program programs[] = {{HARNCAP_BIN, harness::horse_card_rules, 0.045},
                                {HOUNDCAP_BIN, hound::dog_card_rules, 0.04}};
    for (const Program& p : programs) {
        const card::CardRules& rules = p.rules();
        SCOPED_TRACE(std::string(rules.program));
        testing_support::NightSettings settings;
        settings.seed = 2701;
        settings.races = 350;
        settings.scale = p.truth;
        const testing_support::Night night = testing_support::simulate_night(rules, settings);
        // The night in two files: the races of each, in turn, are the history.
        const size_t half = night.races.size() / 2;
        // The cut falls between races, so no race is spread over the two files.
        testing_support::Night first{night.rules,
                                     {night.races.begin(), night.races.begin() + half}};
        testing_support::Night second{night.rules, {night.races.begin() + half, night.races.end()}};
        Scratch s;
        const Ran ran = run(
            p.binary, {"--report", s.file("a.csv", testing_support::night_csv(first)),
                       s.file("b.csv", testing_support::night_csv(second)), "--format", "json"});
        // Stops here on failure, since the output could then not be parsed as JSON.
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        const auto doc = nlohmann::json::parse(ran.out);

        // The names outside checks read.
        for (const char* key : {"program", "races", "starters", "scale", "log_loss", "by_rank",
                                "calibration", "impact"})
            EXPECT_TRUE(doc.contains(key)) << key;
        // at() throws on a missing key, which also fails the test.
        for (const char* key : {"fitted", "standard_error", "default"})
            EXPECT_TRUE(doc.at("scale").at(key).is_number()) << key;
        for (const char* key : {"fitted", "cross_validated", "default", "uniform", "morning_line"})
            EXPECT_TRUE(doc.at("log_loss").at(key).is_number()) << key;
        for (const auto& row : doc.at("calibration"))
            for (const char* key : {"from", "to", "starters", "predicted", "observed"})
                EXPECT_TRUE(row.contains(key)) << key;
        for (const auto& row : doc.at("impact"))
            for (const char* key : {"factor", "starters", "wins", "impact_value"})
                EXPECT_TRUE(row.contains(key)) << key;
        EXPECT_EQ(doc.at("program"), rules.program);

        // Counted from the whole night, so a report that read just one of the two files would not
        // match.
        const std::vector<Race> races = counted(night);
        EXPECT_EQ(doc.at("races"), races.size());
        size_t starters = 0;
        // With equal chances a race's loss is the logarithm of its field size, whatever the
        // ratings.
        double uniform = 0;
        for (const Race& r : races) {
            starters += r.ratings.size();
            uniform += std::log(static_cast<double>(r.ratings.size()));
        }
        EXPECT_EQ(doc.at("starters"), starters);
        EXPECT_NEAR(doc.at("log_loss").at("uniform").get<double>(), uniform / races.size(), 1e-12);

        const double scale = fitted_scale(races);
        const double fitted = doc.at("scale").at("fitted").get<double>();
        const double error = doc.at("scale").at("standard_error").get<double>();
        // Two separate searches agree on the scale less closely than on the loss. The loss is flat
        // at its minimum, so a scale off by 1e-9 hardly moves it and the next check can ask for
        // 1e-12.
        EXPECT_NEAR(fitted, scale, 1e-9);
        EXPECT_NEAR(doc.at("log_loss").at("fitted").get<double>(), log_loss(races, scale), 1e-12);
        // The fit differs from the truth by the luck of the draw, hence three standard errors: an
        // error of 0.004 would allow 0.012 either way.
        EXPECT_LE(std::fabs(fitted - p.truth), 3 * error) << fitted << " +- " << error;

        const std::map<int, RankCount> ranks = by_rank(races);
        ASSERT_EQ(doc.at("by_rank").size(), ranks.size());
        for (const auto& row : doc.at("by_rank")) {
            const RankCount& c = ranks.at(row.at("rank").get<int>());
            SCOPED_TRACE("rank " + std::to_string(row.at("rank").get<int>()));
            EXPECT_EQ(row.at("starters"), c.starters);
            EXPECT_EQ(row.at("wins"), c.wins);
            // Return per unit staked, less the stake: two bets and one winner paid at 3.0 give 3.0
            // / 2 - 1 = 0.5.
            EXPECT_NEAR(row.at("roi").get<double>(), c.returns / c.bets - 1, 1e-12);
            EXPECT_TRUE(row.contains("roi_standard_error"));
        }
    }
}

TEST(ReportCommand, SaysWhereTheWeightsWentAndAnswersFaultsOnStandardError) {
    const card::CardRules& rules = harness::horse_card_rules();
    // Winners drawn at a scale far from the default, in races enough to show it out of sample.
    testing_support::NightSettings settings;
    settings.races = 300;
    settings.scale = 3 * rules.default_scale;
    Scratch s;
    const std::string history =
        s.file("history.csv",
               testing_support::night_csv(testing_support::simulate_night(rules, settings)));
    const std::string weights = (s.dir / "my.weights").string();
    const Ran fitted = run(HARNCAP_BIN, {"--report", history, "--fit-weights", weights});
    EXPECT_EQ(fitted.status, 0) << fitted.err;
    EXPECT_NE(fitted.out.find("To rate with the fitted scale: --scale "), std::string::npos)
        << fitted.out;
    EXPECT_NE(fitted.out.find("  Written to " + weights + "\n"), std::string::npos) << fitted.out;
    EXPECT_NE(testing_support::slurp(weights).find("final_time_term = "), std::string::npos);

    const std::string bad = s.file("bad.csv", "race,horse_name\n1,A\n");
    const struct {
        std::vector<std::string> args;
        // 65 and 66 are the data error and missing input of sysexits.h; 2 is for a faulty command
        // line.
        int status;
        std::string err_starts;
    } cases[] = {
        {{"--report", bad}, 65, bad + ":1: the column "},
        {{"--report", (s.dir / "none.csv").string(), history}, 66, "harncap: cannot read "},
        // Standard input, here empty, is a file like the others.
        {{"--report", history, "-"}, 65, "(standard input):1: no header row naming the columns\n"},
        {{"--report", history, "--format", "xml"}, 2, "harncap: option '--format' takes text, "},
        {{"--fit-weights", weights}, 2, "harncap: option '--fit-weights' goes with '--report "},
        {{history, "--report", history}, 2, "harncap: unexpected argument '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Ran ran = run(HARNCAP_BIN, c.args);
        EXPECT_EQ(ran.status, c.status);
        // Some cases also name a good history, yet nothing of a report may come out before the
        // fault is found.
        EXPECT_EQ(ran.out, "");
        // rfind from position 0 can match only at the start, so this asks for a prefix; the rest
        // of the message is left free.
        EXPECT_EQ(ran.err.rfind(c.err_starts, 0), 0u) << ran.err;
    }
}

}  // namespace
