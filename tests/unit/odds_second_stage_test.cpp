// The report's second stage on simulated race nights of both programs, where the truth is
// known: the discounts of second and third place drawn into the finishing orders come back
// within their errors, as do the weights of a blend the winners were drawn from; each fit is
// the top of its likelihood written out directly; and the bets, flat bets by value and wins by
// post the report gives are a direct count of the night.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "card/history_file.h"
#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "odds/blend.h"
#include "odds/blend_fit.h"
#include "odds/history.h"
#include "odds/odds_text.h"
#include "odds/order_fit.h"
#include "odds/probability.h"
#include "odds/races.h"
#include "odds/report.h"
#include "odds/report_output.h"
#include "support/text_files.h"
#include "tests/support/race_night.h"

namespace {

using testing_support::NightSettings;

// The rules are held as a function and fetched when a test asks for them, so building the table
// below does not depend on the order in which static objects are set up.
struct Program {
    const char* name;
    const card::CardRules& (*rules)();
    unsigned seed;
};
// The horse program has to stay first: FitWeights takes kPrograms[0] together with the horse
// rules. The seeds are fixed so that the estimates, and whether they fall within their errors,
// repeat from run to run.
const Program kPrograms[] = {
    {"harncap", harness::horse_card_rules, 41},
    {"houndcap", hound::dog_card_rules, 42},
};

// The scale the winners are drawn at is also the one the tests hand to the fits, so what a fit
// finds is the discount or blend alone and not an error in the scale.
NightSettings night_settings(const Program& p, int races) {
    NightSettings s;
    s.seed = p.seed;
    s.races = races;
    s.scale = p.rules().default_scale;
    return s;
}

// --report of the file at `path`: its exit status, what it wrote and what it said.
struct Reported {
    // Starts at a value that no check for success accepts, until report_files has given its own.
    int status = -1;
    std::string out, said;
};
// Takes over the file: the caller may not use or close it afterwards. It rewinds first because the
// report has left the position at the end of what it wrote.
std::string read_and_closed(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buffer[4096];
    // Appends the count read rather than a C string, so a short last block adds no stale bytes
    // from the buffer.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}
// Runs the report as the command line would, but with its output and messages caught in temporary
// files, each read and closed once the report has returned. Without `fit_weights` no weights file
// is asked for.
Reported report_of(const std::string& path, const card::CardRules& rules, card::Format format,
                   std::optional<std::string> fit_weights = std::nullopt) {
    std::FILE* out = testing_support::temporary_file();
    std::FILE* err = testing_support::temporary_file();
    const std::vector<std::string> paths = {path};
    Reported r;
    r.status = card::report_files(paths, {format, std::nullopt, std::move(fit_weights)}, rules,
                                  stdin, out, err);
    r.out = read_and_closed(out);
    r.said = read_and_closed(err);
    return r;
}

odds::Races races_of(const odds::History& h) {
    return odds::Races(odds::counted_races(h));
}

// The log-likelihood of the seconds at a discount, from its definition: each race's second's
// win chance to the power, over those of all but the winner.
double direct_second_likelihood(const odds::History& h, double scale, double l) {
    double sum = 0;
    // The index i means the same starter in `p`, in c.race->starters and in c.winner; the sum is
    // wrong if ratings ever leave a starter out or change the order.
    for (const auto& c : odds::counted_races(h)) {
        const std::vector<double> p = odds::win_probabilities(c.ratings, scale);
        size_t second = SIZE_MAX;
        int seconds = 0;
        for (size_t i = 0; i < c.race->starters.size(); ++i)
            if (c.race->starters[i].finish == 2) {
                second = i;
                ++seconds;
            }
        // A missing or shared second has no single chance to take. With two starters the second is
        // the only one left, so its term is ln 1 = 0 at any discount.
        if (seconds != 1 || p.size() < 3) continue;
        double rest = 0;
        for (size_t i = 0; i < p.size(); ++i)
            if (i != c.winner) rest += std::pow(p[i], l);
        // With chances 0.5, 0.3 and 0.2, the first winning and 0.3 second, a discount of 1 gives
        // 0.3 / 0.5 = 0.6. A discount of 0 makes both powers 1 and gives 1/2: the nearer 0, the
        // more evenly second place is spread.
        sum += std::log(std::pow(p[second], l) / rest);
    }
    return sum;
}

TEST(OrderFit, RecoversTheDiscountsTheFinishingOrdersWereDrawnWith) {
    for (const Program& p : kPrograms) {
        // The second pair draws the orders with no discount at all, where the fit has to come back
        // to 1 and not find a discount that is not there.
        for (const auto& [second, third] : {std::pair{0.8, 0.7}, std::pair{1.0, 1.0}}) {
            NightSettings s = night_settings(p, 600);
            s.second_discount = second;
            s.third_discount = third;
            const odds::History h =
                testing_support::night_history(testing_support::simulate_night(p.rules(), s));
            const odds::Races races = races_of(h);
            // The same races and scale, asked once about second place and once about third.
            const odds::PlaceHistory two(races, s.scale, 2), three(races, s.scale, 3);
            // All 600 have to count: one second each and at least three starters.
            EXPECT_EQ(two.races(), 600);
            const auto fit2 = two.fit(), fit3 = three.fit();
            ASSERT_TRUE(fit2 && fit3) << p.name;
            // Three standard errors either way: with an error of 0.05, a drawn discount of 0.8
            // accepts fits between 0.65 and 0.95.
            EXPECT_LT(std::fabs(fit2->discount - second), 3 * fit2->standard_error)
                << p.name << ": " << fit2->discount << " +- " << fit2->standard_error;
            EXPECT_LT(std::fabs(fit3->discount - third), 3 * fit3->standard_error)
                << p.name << ": " << fit3->discount << " +- " << fit3->standard_error;
            // Bounds the error itself; otherwise a fit with a very large error would pass the
            // checks above whatever it found.
            EXPECT_LT(fit2->standard_error, 0.15);
            // The top of the likelihood as its definition gives it: no step either way is
            // higher, and the curvature there is one over the error squared.
            const double at = direct_second_likelihood(h, s.scale, fit2->discount);
            for (double step : {-1e-3, 1e-3})
                EXPECT_LT(direct_second_likelihood(h, s.scale, fit2->discount + step), at);
            const double e = 1e-3;
            // The second difference of the likelihood, turned positive since it curves down at a
            // top. A curvature of 400 means an error of 1 / 20 = 0.05, and the fit's own has to
            // agree within 1 percent. A much smaller step would leave the difference to rounding,
            // as it is divided by the step squared.
            const double curvature =
                -(direct_second_likelihood(h, s.scale, fit2->discount + e) - 2 * at +
                  direct_second_likelihood(h, s.scale, fit2->discount - e)) /
                (e * e);
            EXPECT_NEAR(1 / std::sqrt(curvature), fit2->standard_error,
                        0.01 * fit2->standard_error);
        }
    }
}

TEST(OrderFit, SaysWhereThePlacesTellNothingOrEverything) {
    odds::History h;
    h.factors = {"x"};
    // Every second the likeliest of those left: the discount runs to infinity.
    for (int r = 0; r < 20; ++r) {
        // Ratings 0, 10, 20 and 30 finish fourth, third, second and first. Once the winner is out,
        // the second is rated highest of those left in all 20 races, so a larger discount always
        // raises the likelihood and it has no top.
        odds::HistoryRace race{std::to_string(r), {}};
        for (int i = 0; i < 4; ++i) {
            odds::Starter s;
            s.rating = 10.0 * i;
            s.points = {s.rating};
            s.finish = 4 - i;
            race.starters.push_back(s);
        }
        h.races.push_back(race);
    }
    const odds::Races races = races_of(h);
    const odds::PlaceHistory two(races, 0.05, 2);
    EXPECT_EQ(two.separation(), odds::PlaceSeparation::always_likeliest);
    // No fit rather than a very large number; separation() says why.
    EXPECT_FALSE(two.fit());
    // A race of two starters, or without its second, tells nothing of second place.
    auto starter = [](double rating, std::optional<int> finish) {
        odds::Starter s;
        s.rating = rating;
        s.points = {rating};
        s.finish = finish;
        return s;
    };
    odds::History small;
    small.factors = {"x"};
    // The first race has a second but nobody else it could have been; the second has three
    // starters but no second recorded. Either way no race is left to fit.
    small.races.push_back({"1", {starter(10, 1), starter(0, 2)}});
    small.races.push_back({"2", {starter(10, 1), starter(0, {}), starter(5, {})}});
    EXPECT_EQ(odds::PlaceHistory(races_of(small), 0.05, 2).races(), 0);
}

// -ln p of each race's winner under a blend, from its definition.
double direct_blend_likelihood(const odds::History& h, double scale, double a, double b) {
    // Sums ln p itself, which is at most 0, so the best blend is its highest point; the caller
    // turns the sign where it wants a loss.
    double sum = 0;
    for (const auto& c : odds::counted_races(h)) {
        const std::vector<double> m = odds::win_probabilities(c.ratings, scale);
        std::vector<double> q;
        double book = 0;
        // One over the odds, divided by their sum, gives chances that add up to 1. Odds of 2 and 4
        // give 0.5 and 0.25, a book of 0.75, and chances of 2/3 and 1/3. Each starter must have
        // odds, which is why the test sets tote_odds.
        for (const odds::Starter& s : c.race->starters) book += 1 / *s.odds;
        for (const odds::Starter& s : c.race->starters) q.push_back(1 / *s.odds / book);
        double total = 0;
        // The weighted products do not add up to 1 by themselves, so the winner's is divided by
        // the total. Weights (1, 0) give back the model's chances and (0, 1) the public's.
        for (size_t i = 0; i < m.size(); ++i) total += std::pow(m[i], a) * std::pow(q[i], b);
        sum += std::log(std::pow(m[c.winner], a) * std::pow(q[c.winner], b) / total);
    }
    return sum;
}

TEST(BlendFit, RecoversTheWeightsTheWinnersWereDrawnWith) {
    for (const Program& p : kPrograms) {
        NightSettings s = night_settings(p, 1500);
        // Needed by both sides: the blend mixes in the public's chances, and the direct count
        // reads the odds of each starter.
        s.tote_odds = true;
        s.blend = {0.7, 0.6};
        const odds::History h =
            testing_support::night_history(testing_support::simulate_night(p.rules(), s));
        const odds::Races races = races_of(h);
        const odds::BlendHistory blend(races, s.scale);
        // A race left out of the blend's history would show here, before the weights are compared.
        EXPECT_EQ(blend.races(), 1500);
        const auto fit = blend.fit();
        ASSERT_TRUE(fit) << p.name;
        // The two weights are checked apart, each against its own error. The bound on model_error
        // below keeps this from passing on a loose fit.
        EXPECT_LT(std::fabs(fit->blend.model - 0.7), 3 * fit->model_error)
            << p.name << ": " << fit->blend.model << " +- " << fit->model_error;
        EXPECT_LT(std::fabs(fit->blend.public_odds - 0.6), 3 * fit->public_error)
            << p.name << ": " << fit->blend.public_odds << " +- " << fit->public_error;
        EXPECT_LT(fit->model_error, 0.2);
        // The top of the likelihood written out: no step in either weight is higher.
        const double at =
            direct_blend_likelihood(h, s.scale, fit->blend.model, fit->blend.public_odds);
        // One weight moves while the other stays, in both directions, so all four neighbours have
        // to be lower than the fit.
        for (const auto& [da, db] : {std::pair{1e-3, 0.0}, {-1e-3, 0.0}, {0.0, 1e-3}, {0.0, -1e-3}})
            EXPECT_LT(direct_blend_likelihood(h, s.scale, fit->blend.model + da,
                                              fit->blend.public_odds + db),
                      at);
        // The public's and the model's own log-losses are those of their chances alone.
        const std::vector<double> pub = blend.public_losses(races.size());
        // A history of the first race alone, at weights (0, 1), is the public's chance of that one
        // winner. The sign is turned because public_losses gives losses. Nothing is fitted here,
        // so the tolerance need only cover rounding.
        EXPECT_NEAR(pub[0], -direct_blend_likelihood({h.factors, {h.races[0]}}, s.scale, 0, 1),
                    1e-12);
    }
}

// --- The season, through the card path: a history file's report against a count of it ----

struct Counted {
    // Starts at zero, which the maps below rely on: naming a new date or track makes an empty
    // tally ready to add to.
    double staked = 0, returned = 0;
    int bets = 0;
};

TEST(SeasonReport, BetsValueBandsAndPostsAreADirectCountOfTheHistory) {
    for (const Program& p : kPrograms) {
        const card::CardRules& rules = p.rules();
        NightSettings s = night_settings(p, 400);
        s.tote_odds = true;
        s.races_a_night = 8;
        // The comma in the second name has to survive being written to the CSV and read back;
        // split in two, it would not be found by by_track.at() below.
        s.tracks = {"North", "South, by the river"};
        s.bankroll = 2000;
        const testing_support::Night night = testing_support::simulate_night(rules, s);
        // The program's name is in the file's name so that the two rounds of the loop do not share
        // a file.
        const std::string path =
            (std::filesystem::temp_directory_path() / (std::string("season-") + p.name + ".csv"))
                .string();
        testing_support::spit(path, testing_support::night_csv(night));
        const Reported reported = report_of(path, rules, card::Format::json);
        // Removed before the checks, as a failed ASSERT leaves the test at once.
        std::filesystem::remove(path);
        ASSERT_EQ(reported.status, 0);
        const auto doc = nlohmann::json::parse(reported.out);

        // The count: each race with one winner whose payout is known; its bets, and every
        // starter with a price in its band; the starters of every race by track and post.
        Counted all;
        std::map<std::string, Counted> by_date, by_track;
        std::map<size_t, std::pair<int, int>> bands;                       // band: (bets, wins)
        std::map<std::pair<std::string, int>, std::pair<int, int>> posts;  // (starters, wins)
        std::map<std::pair<std::string, int>, double> expected;
        // The lower ends of the seven value bands, each included in its band. The first has to be
        // 0, the lowest a value can be.
        constexpr double kLows[] = {0, 0.5, 0.8, 1.0, 1.25, 1.6, 2.5};
        for (const testing_support::SimRace& race : night.races) {
            std::vector<const testing_support::SimEntrant*> running;
            // Scratched entrants go before the chances are worked out, as the chances of a race
            // are shared among the starters given.
            for (const auto& e : race.entrants)
                if (!e.scratched) running.push_back(&e);
            std::vector<double> ratings;
            for (const auto* e : running) ratings.push_back(e->rated.breakdown.rating());
            const std::vector<double> chance = odds::win_probabilities(ratings, s.scale);
            // Stays NAN if the winner's payout is not known. It has to be asked with isnan, since
            // comparing with NAN is false even for NAN itself.
            double paid = NAN;
            for (const auto* e : running)
                if (e->finish == 1 && e->win_odds) paid = *e->win_odds;
            for (size_t i = 0; i < running.size(); ++i) {
                const auto& e = *running[i];
                const bool won = e.finish == 1;
                // The post is found by the column the rules name, so one loop serves horses and
                // greyhounds alike.
                int post = 0;
                for (const auto& [column, value] : e.values)
                    if (column == rules.post_column) post = std::stoi(value);
                // Posts are counted before any look at the payout: a race with no known payout
                // still says who started where and who won.
                auto& at = posts[{race.track, post}];
                ++at.first;
                at.second += won;
                // The wins the model expects are the sum of the chances: starters at 0.2, 0.3 and
                // 0.1 from one post make 0.6 of a win.
                expected[{race.track, post}] += chance[i];
                const double price = std::get<double>(odds::read_odds(e.odds));
                const double v = chance[i] * price;
                // Searches down from the top band. A chance of 0.25 at a price of 5 is a value of
                // 1.25: below 2.5 and 1.6 but not below 1.25, so it stops at band 4.
                size_t band = 6;
                while (band > 0 && v < kLows[band]) --band;
                if (!std::isnan(paid)) {
                    ++bands[band].first;
                    bands[band].second += won;
                }
                // Comes after the posts and bands, which take in starters nobody bet on; skipping
                // earlier would lose them.
                if (!e.bet || std::isnan(paid)) continue;
                // The payout includes the stake: 10 on a winner paying 3.00 brings back 30, a
                // profit of 20.
                const double back = won ? *e.bet * paid : 0;
                // One bet goes into the whole, its date and its track. The date and track tallies
                // are made here, past the check for a bet, so days without one get none and the
                // sizes below can be compared.
                for (Counted* c : {&all, &by_date[race.date], &by_track[race.track]}) {
                    c->staked += *e.bet;
                    c->returned += back;
                    ++c->bets;
                }
            }
        }
        const auto& bets = doc["bets"];
        EXPECT_EQ(bets["bets"], all.bets);
        // A small tolerance, because the report and this count may add up the same stakes with
        // different rounding.
        EXPECT_NEAR(bets["staked"].get<double>(), all.staked, 1e-6);
        EXPECT_NEAR(bets["returned"].get<double>(), all.returned, 1e-6);
        EXPECT_NEAR(bets["profit"].get<double>(), all.returned - all.staked, 1e-6);
        EXPECT_NEAR(bets["roi"].get<double>(), (all.returned - all.staked) / all.staked, 1e-12);
        ASSERT_EQ(bets["by_date"].size(), by_date.size());
        for (const auto& d : bets["by_date"]) {
            // at() throws on a date the count does not have, and so fails the test, where [] would
            // quietly add an empty tally.
            const Counted& c = by_date.at(d["date"].get<std::string>());
            EXPECT_EQ(d["bets"], c.bets);
            EXPECT_NEAR(d["staked"].get<double>(), c.staked, 1e-6);
            EXPECT_NEAR(d["returned"].get<double>(), c.returned, 1e-6);
        }
        ASSERT_EQ(bets["by_track"].size(), 2u);
        for (const auto& t : bets["by_track"]) {
            const Counted& c = by_track.at(t["track"].get<std::string>());
            EXPECT_EQ(t["bets"], c.bets);
            EXPECT_NEAR(t["profit"].get<double>(), c.returned - c.staked, 1e-6);
        }
        // All seven bands are given even if nothing fell in one; bands[b] then makes a pair of
        // zeros to compare with.
        ASSERT_EQ(doc["by_value"].size(), 7u);
        for (size_t b = 0; b < 7; ++b) {
            const auto& row = doc["by_value"][b];
            EXPECT_EQ(row["low"].get<double>(), kLows[b]);
            EXPECT_EQ(row["bets"], bands[b].first) << b;
            EXPECT_EQ(row["wins"], bands[b].second) << b;
        }
        // at() below shows that each row is a known post; the number of rows shows that no post
        // was left out.
        size_t rows = 0;
        for (const auto& row : doc["by_post"]) {
            const auto& c = posts.at({row["track"].get<std::string>(), row["number"].get<int>()});
            EXPECT_EQ(row["starters"], c.first);
            EXPECT_EQ(row["wins"], c.second);
            EXPECT_NEAR(row["expected"].get<double>(),
                        expected.at({row["track"].get<std::string>(), row["number"].get<int>()}),
                        1e-9);
            ++rows;
        }
        EXPECT_EQ(rows, posts.size());
    }
}

}  // namespace

namespace {

// --fit-weights writes the pricing the report advises: the discounts where the history's
// orders were drawn with them, the blend where its winners were, and a weights file made so
// prices --rate's races as the report found.
TEST(FitWeights, WritesTheDiscountsAndTheBlendWhereTheHistoryShowsThemBetter) {
    const card::CardRules& rules = harness::horse_card_rules();
    // The seed and scale of kPrograms[0] go with the horse rules above; both have to name the same
    // program.
    NightSettings s = night_settings(kPrograms[0], 1500);
    s.tote_odds = true;
    s.blend = {0.7, 0.6};
    s.second_discount = 0.6;
    s.third_discount = 0.6;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string history = (dir / "fit-pricing-history.csv").string();
    const std::string weights = (dir / "fit-pricing.weights").string();
    testing_support::spit(history,
                          testing_support::night_csv(testing_support::simulate_night(rules, s)));
    ASSERT_EQ(report_of(history, rules, card::Format::json, weights).status, 0);
    const std::string text = testing_support::slurp(weights);
    // Both files are gone before the text is checked, so the messages below print the copy in
    // memory.
    std::filesystem::remove(history);
    std::filesystem::remove(weights);
    // The file is read back by the program's own reader against the rules' factor names, so it
    // must be one the program accepts, not merely one that looks right.
    auto read = odds::read_weights(text, card::factor_names(rules));
    ASSERT_EQ(read.index(), 0u) << text;
    const odds::Weights& w = std::get<odds::Weights>(read);
    // Has to stop the test: the discount and the model's weight are optional, and are read just
    // below.
    ASSERT_TRUE(w.second && w.blends()) << text;
    // The file holds thousandths, so 600 is a discount of 0.6, and 450 to 750 is accepted. The
    // model's weight may lie between 400 and 1000.
    EXPECT_NEAR(*w.second / 1000.0, 0.6, 0.15) << text;
    EXPECT_NEAR(*w.model / 1000.0, 0.7, 0.3) << text;
    EXPECT_NE(text.find("# model and public: a race with the tote's odds for every starter is "
                        "priced"),
              std::string::npos)
        << text;
}

}  // namespace

namespace {

TEST(SeasonReport, ARaceIsDatedByItsFirstRowAndARowThatDiffersIsNamed) {
    const card::CardRules& rules = hound::dog_card_rules();
    const std::string head =
        "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,outside_remarks,"
        "first_turn_1,first_turn_2,first_turn_3,first_turn_4,beaten_favourite,top_kennel,finish,"
        "win_odds,bet,date,track\n";
    const std::string card = head +
                             "1,A,31.00,3,3,1,0,0,1,2,3,4,N,N,1,3.00,10,2024-05-03,Wheeling\n" +
                             "1,B,31.50,3,3,2,0,0,1,2,3,4,N,N,2,,10,2024-05-04,Wheeling\n" +
                             "2,C,31.00,3,3,1,0,0,1,2,3,4,N,N,2,,5,2024-05-04,Wheeling\n" +
                             "2,D,31.50,3,3,2,0,0,1,2,3,4,N,N,1,4.00,,2024-05-04,Wheeling\n";
    const std::string path = (std::filesystem::temp_directory_path() / "season-dated.csv").string();
    testing_support::spit(path, card);
    const Reported json = report_of(path, rules, card::Format::json);
    std::filesystem::remove(path);
    ASSERT_EQ(json.status, 0);
    const std::string& said = json.said;
    EXPECT_NE(said.find(":3: warning: race \"1\": date \"2024-05-04\" where its first row, line 2, "
                        "has \"2024-05-03\": the report takes the first row's"),
              std::string::npos)
        << said;
    const auto doc = nlohmann::json::parse(json.out);
    // Race 1's two bets on 2024-05-03, won 30 on 20; race 2's lost 5 the day after.
    ASSERT_EQ(doc["bets"]["by_date"].size(), 2u);
    EXPECT_EQ(doc["bets"]["by_date"][0]["date"], "2024-05-03");
    // Both of race 1's stakes, though the second row says the next day: 10 and 10 make 20, and A's
    // 10 at 3.00 brings back 30.
    EXPECT_EQ(doc["bets"]["by_date"][0]["staked"], 20.0);
    EXPECT_EQ(doc["bets"]["by_date"][0]["returned"], 30.0);
    // C's stake of 5 lost. D won at 4.00 but has no bet, so its payout adds nothing.
    EXPECT_EQ(doc["bets"]["by_date"][1]["profit"], -5.0);
    EXPECT_EQ(doc["bets"]["profit"], 5.0);

    // In text, a greyhound's wins go by its box, as the program calls it.
    testing_support::spit(path, card);
    const Reported reported = report_of(path, rules, card::Format::text);
    std::filesystem::remove(path);
    ASSERT_EQ(reported.status, 0);
    const std::string& text = reported.out;
    EXPECT_NE(text.find("\nWins by box at each track"), std::string::npos) << text;
    // The newline in front ties the heading to the start of a line, and the spacing holds the
    // columns in place: a change in their widths has to be made here too.
    EXPECT_NE(text.find("\nTrack            Box Starters  Wins Expected"), std::string::npos)
        << text;
}

// Stakes of 10 and 20 cents make 0.30000000000000004 in binary: the money is said in cents.
TEST(SeasonReport, MoneyIsSaidInCents) {
    const card::CardRules& rules = hound::dog_card_rules();
    // No date or track column, which the report has to do without. The stakes are 0.10 lost and
    // 0.20 won at 3.00.
    const std::string card =
        "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,outside_remarks,"
        "first_turn_1,first_turn_2,first_turn_3,first_turn_4,beaten_favourite,top_kennel,finish,"
        "win_odds,bet\n"
        "1,A,31.00,3,3,1,0,0,1,2,3,4,N,N,2,,0.10\n"
        "1,B,31.50,3,3,2,0,0,1,2,3,4,N,N,1,3.00,0.20\n";
    const std::string path =
        (std::filesystem::temp_directory_path() / "season-in-cents.csv").string();
    testing_support::spit(path, card);
    const Reported json = report_of(path, rules, card::Format::json);
    const Reported csv_report = report_of(path, rules, card::Format::csv);
    std::filesystem::remove(path);
    ASSERT_EQ(json.status, 0);
    ASSERT_EQ(csv_report.status, 0);
    const auto doc = nlohmann::json::parse(json.out);
    const std::string& csv = csv_report.out;
    // The text of the number is compared, not its value: dump() writes as many digits as the
    // double needs, so an unrounded sum would show as 0.30000000000000004. The 0.20 at 3.00 is no
    // better in binary, coming to 0.6000000000000001.
    EXPECT_EQ(doc["bets"]["staked"].dump(), "0.3");
    EXPECT_EQ(doc["bets"]["returned"].dump(), "0.6");
    EXPECT_EQ(doc["bets"]["profit"].dump(), "0.3");
    // The CSV keeps two decimals, 0.30 where the JSON has 0.3. The last field is the sample, here
    // the two bets.
    EXPECT_NE(csv.find("\nbets,all,staked,0.30,2\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\nbets,all,profit,0.30,2\n"), std::string::npos) << csv;
}

}  // namespace
