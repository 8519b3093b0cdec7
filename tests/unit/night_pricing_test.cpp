// --rate priced for the night: the exotics of every race held to Harville's formula from the
// entrants' own chances as the JSON gives them, the daily doubles of races in a row, the Kelly
// stakes of a race of two overlays, the blend of a weights file, and the tote's exacta
// probables; what each format says of them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/csv_table.h"
#include "card/exacta_pays.h"
#include "card/money.h"
#include "card/rate_file.h"
#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "odds/weights.h"
#include "support/text_files.h"

namespace {

struct Rated {
    int status;
    std::string out, err;
};

std::string contents(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    return text;
}

Rated rate(const std::string& card, const card::RateSettings& settings,
           const card::CardRules& rules = harness::horse_card_rules()) {
    std::FILE* in = testing_support::temporary_file();
    std::fwrite(card.data(), 1, card.size(), in);
    std::rewind(in);
    std::FILE* out = testing_support::temporary_file();
    std::FILE* err = testing_support::temporary_file();
    Rated r{card::rate_file("-", settings, rules, in, out, err), {}, {}};
    r.out = contents(out);
    r.err = contents(err);
    for (std::FILE* f : {in, out, err}) std::fclose(f);
    return r;
}

card::RateSettings settings(card::Format format) {
    card::RateSettings s;
    s.format = format;
    return s;
}

// Races 3 and 4 of the sample card, with prices: race 4's tote odds for every starter.
const std::string kCard =
    "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
    "lengths_gained,parked_out,driver_last,driver_this,class_move,morning_line,odds\n"
    "3,SILVER STAR,9,2,2,,1:02:3,2:03:1,3,2,N,Y,D,6-1,7-5\n"
    "3,\"LUCKY, THE LAD\",4,,5,,1:01:0,2:01:2,1,0,Y,Y,S,5-1,\n"
    "3,MISTY MEADOW,1,,10,1,1:03:4,2:05:0,0,1,N,N,U,30-1,\n"
    "3,BIG TIME BOB,7,,3,,0:59:2,2:00:1,5,3,N,Y,S,1-2,\n"
    "4,NORTHERN GLORY,2,,6,,1:00:2,1:59:4,2,1,Y,N,D,3-1,5-2\n"
    "4,PACER PETE,12,1,1,,1:04:0,2:06:2,0,0,N,N,S,9-2,9-1\n"
    "4,QUICK QUINN,3,,9,2,1:01:3,2:02:0,4,2,Y,Y,S,2-1,8-5\n";

// Each entrant's chance by its program number, as the JSON gives it.
std::map<int, double> chances_of(const nlohmann::json& race) {
    std::map<int, double> p;
    for (const auto& e : race["entrants"])
        if (!e["scratched"].get<bool>()) p[e["post"].get<int>()] = e["probability"].get<double>();
    return p;
}

double sum(const nlohmann::json& list) {
    double s = 0;
    for (const auto& e : list) s += e["probability"].get<double>();
    return s;
}

TEST(NightPricing, ExoticsAreHarvillesFromTheChancesAndListThemAllWhenAskedForAll) {
    card::RateSettings s = settings(card::Format::json);
    s.exotics = 1000000;
    const Rated r = rate(kCard, s);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    // Written by hand in the layout of nlohmann's dump(2), as the rest of the document is.
    EXPECT_EQ(r.out, nlohmann::ordered_json::parse(r.out).dump(2) + "\n");
    EXPECT_EQ(doc["exotics"], 1000000);
    EXPECT_EQ(doc["discounts"]["second"], 1.0);
    const auto& races = doc["races"];
    ASSERT_EQ(races.size(), 2u);
    for (size_t k = 0; k < races.size(); ++k) {
        const auto& race = races[k];
        EXPECT_EQ(race["chance_from"], "model");
        const std::map<int, double> p = chances_of(race);
        const size_t n = p.size();
        ASSERT_EQ(race["exactas"].size(), n * (n - 1));
        for (const auto& e : race["exactas"]) {
            const int i = e["numbers"][0], j = e["numbers"][1];
            EXPECT_NEAR(e["probability"].get<double>(), p.at(i) * p.at(j) / (1 - p.at(i)), 1e-12);
            EXPECT_DOUBLE_EQ(e["fair_odds"].get<double>(), 1 / e["probability"].get<double>());
        }
        EXPECT_NEAR(sum(race["exactas"]), 1, 1e-12);
        EXPECT_EQ(race["quinellas"].size(), n * (n - 1) / 2);
        EXPECT_NEAR(sum(race["quinellas"]), 1, 1e-12);
        EXPECT_EQ(race["trifectas"].size(), n * (n - 1) * (n - 2));
        EXPECT_NEAR(sum(race["trifectas"]), 1, 1e-12);
        // Best first.
        for (size_t i = 1; i < race["exactas"].size(); ++i)
            EXPECT_GE(race["exactas"][i - 1]["probability"], race["exactas"][i]["probability"]);
        // The daily double on the first of two races in a row: its winner, then the next's.
        if (k + 1 < races.size()) {
            const std::map<int, double> q = chances_of(races[k + 1]);
            ASSERT_EQ(race["doubles"].size(), n * q.size());
            for (const auto& d : race["doubles"])
                EXPECT_NEAR(d["probability"].get<double>(),
                            p.at(d["numbers"][0]) * q.at(d["numbers"][1]), 1e-15);
        } else {
            EXPECT_TRUE(race["doubles"].empty());
        }
    }
    // The same races without --exotics have no exotics.
    const auto plain = nlohmann::json::parse(rate(kCard, settings(card::Format::json)).out);
    EXPECT_FALSE(plain["races"][0].contains("exactas"));
    EXPECT_FALSE(plain.contains("exotics"));
}

TEST(NightPricing, TheTextListsTheLikeliestWithTheirFairTwoDollarPrices) {
    card::RateSettings s = settings(card::Format::text);
    s.exotics = 3;
    const Rated r = rate(kCard, s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Exacta   Chance  $2 fair  Quinella Chance  $2 fair  Trifecta Chance"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Daily double of race 3 and race 4, this race's winner first:"),
              std::string::npos);
    // Big Time Bob (3) over Silver Star (2) is the likeliest exacta of race 3.
    const auto doc = [&] {
        card::RateSettings j = s;
        j.format = card::Format::json;
        return nlohmann::json::parse(rate(kCard, j).out);
    }();
    const auto& top = doc["races"][0]["exactas"][0];
    EXPECT_EQ(top["numbers"], (std::vector<int>{3, 2}));
    char line[64];
    std::snprintf(line, sizeof line, "3-2      %6.1f %8.2f", 100 * top["probability"].get<double>(),
                  2 / top["probability"].get<double>());
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    for (size_t at = 0; at < r.out.size();) {
        const size_t end = r.out.find('\n', at);
        EXPECT_LE(end - at, 80u) << r.out.substr(at, end - at);
        at = end + 1;
    }
}

TEST(NightPricing, StakesAreTheSimultaneousKellySolutionOfTwoOverlays) {
    // Priced at the public's own chances (a blend of the tote's odds alone), no starter is
    // an overlay, and no stake is given.
    const std::string card =
        "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
        "lengths_gained,parked_out,driver_last,driver_this,class_move,odds\n"
        "1,A,5,,5,,1:05:0,2:05:0,0,0,N,N,S,2-1\n"
        "1,B,5,,5,,1:05:0,2:05:0,0,0,N,N,S,3-1\n"
        "1,C,5,,5,,1:05:0,2:05:0,0,0,N,N,S,EVEN\n";
    card::RateSettings s = settings(card::Format::json);
    s.scale = 0;
    s.staking = card::Staking{1000, 1, 1};
    odds::Weights w = odds::unit_weights(7);
    w.model = 0;
    w.public_odds = 1000;  // the public's chances: 1/3, 1/4, 1/2 over 13/12
    s.weights = w;
    const Rated r = rate(card, s);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    const auto& race = doc["races"][0];
    EXPECT_EQ(race["chance_from"], "blend");
    // The public's chances, each 1/odds over the book 13/12, are no overlay anywhere: no
    // stake in a race without one.
    for (const auto& e : race["entrants"]) EXPECT_EQ(e["stake"].get<double>(), 0);
    EXPECT_EQ(race["staked"].get<double>(), 0);

    // Now chances of our own: the model's at a scale that spreads the ratings of three horses
    // whose final times differ, against prices that make the two best overlays.
    const std::string three =
        "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
        "lengths_gained,parked_out,driver_last,driver_this,class_move,odds\n"
        "1,A,5,,1,,1:05:0,2:01:0,0,0,N,N,S,5-2\n"
        "1,B,5,,2,,1:05:0,2:02:0,0,0,N,N,S,4-1\n"
        "1,C,5,,3,,1:05:0,2:04:0,0,0,N,N,S,1-2\n";
    card::RateSettings k = settings(card::Format::json);
    k.staking = card::Staking{1000, 0.25, 1};
    const std::string staked = rate(three, k).out;
    EXPECT_EQ(staked, nlohmann::ordered_json::parse(staked).dump(2) + "\n");
    const auto priced = nlohmann::json::parse(staked)["races"][0];
    std::vector<double> p, o;
    for (const auto& e : priced["entrants"]) {
        p.push_back(e["probability"].get<double>());
        o.push_back(e["odds"].get<double>());
    }
    ASSERT_GT(p[0] * o[0], 1);
    ASSERT_GT(p[1] * o[1], 1);
    ASSERT_LT(p[2] * o[2], 1);
    // Kelly's construction written out: both in, R = (1 - p1 - p2) / (1 - 1/o1 - 1/o2), and the
    // third's return below it.
    const double kept = (1 - p[0] - p[1]) / (1 - 1 / o[0] - 1 / o[1]);
    ASSERT_LT(p[2] * o[2], kept);
    for (int i = 0; i < 2; ++i) {
        const double stake = std::floor((p[i] - kept / o[i]) * 0.25 * 1000);
        EXPECT_EQ(priced["entrants"][i]["stake"].get<double>(), stake) << i;
        EXPECT_FALSE(priced["entrants"][i]["hedge"].get<bool>());
    }
    EXPECT_EQ(priced["entrants"][2]["stake"].get<double>(), 0);
    EXPECT_EQ(priced["staked"].get<double>(), priced["entrants"][0]["stake"].get<double>() +
                                                  priced["entrants"][1]["stake"].get<double>());
    // The CSV has the stake and hedge columns; the text a Stake column and the race's total.
    k.format = card::Format::csv;
    const auto table = card::read_csv(rate(three, k).out);
    const auto& rows = std::get<std::vector<card::CsvRecord>>(table);
    const auto& head = rows[0].fields;
    const size_t stake_at = std::find(head.begin(), head.end(), "stake") - head.begin();
    ASSERT_LT(stake_at, head.size());
    EXPECT_EQ(head[stake_at + 1], "hedge");
    EXPECT_EQ(std::stod(rows[1].fields[stake_at]), priced["entrants"][0]["stake"].get<double>());
    k.format = card::Format::text;
    const std::string text = rate(three, k).out;
    EXPECT_NE(text.find("Stake"), std::string::npos);
    EXPECT_NE(text.find("Stakes: " + card::amount_text(priced["staked"].get<double>()) +
                        " on this race, of 1000."),
              std::string::npos)
        << text;
}

TEST(NightPricing, AWeightsFilesBlendPricesTheRacesWithTheTotesOddsForEveryStarter) {
    card::RateSettings s = settings(card::Format::json);
    auto read = odds::read_weights("model = 0.6\npublic = 0.9\n",
                                   card::factor_names(harness::horse_card_rules()));
    ASSERT_EQ(read.index(), 0u);
    s.weights = std::get<odds::Weights>(read);
    const auto doc = nlohmann::json::parse(rate(kCard, s).out);
    EXPECT_EQ(doc["blend"]["model"], 0.6);
    EXPECT_EQ(doc["blend"]["public"], 0.9);
    // Race 3 lacks the tote's odds for three starters: the model's chances.
    EXPECT_EQ(doc["races"][0]["chance_from"], "model");
    const auto& race = doc["races"][1];
    EXPECT_EQ(race["chance_from"], "blend");
    const auto plain = nlohmann::json::parse(rate(kCard, settings(card::Format::json)).out);
    const auto& model = plain["races"][1]["entrants"];
    double book = 0, total = 0;
    for (const auto& e : model) book += 1 / e["odds"].get<double>();
    std::vector<double> u;
    for (const auto& e : model) {
        const double q = 1 / e["odds"].get<double>() / book;
        u.push_back(std::pow(e["probability"].get<double>(), 0.6) * std::pow(q, 0.9));
        total += u.back();
    }
    for (size_t i = 0; i < u.size(); ++i) {
        EXPECT_NEAR(race["entrants"][i]["probability"].get<double>(), u[i] / total, 1e-12);
        // The value is held against the tote's odds at the blend's chance.
        EXPECT_NEAR(race["entrants"][i]["value"].get<double>(),
                    u[i] / total * race["entrants"][i]["odds"].get<double>(), 1e-12);
    }
    // The CSV names where each chance came from; the text says so under the race.
    s.format = card::Format::csv;
    EXPECT_NE(rate(kCard, s).out.find(",chance_from\n"), std::string::npos);
    s.format = card::Format::text;
    EXPECT_NE(rate(kCard, s).out.find("Win % is the blend of the model's chances and the tote's "
                                      "odds' (model 0.6, public 0.9)."),
              std::string::npos);
}

TEST(NightPricing, TheTotesProbablesMarkTheExactasThatAreOverlays) {
    card::RateSettings s = settings(card::Format::json);
    s.exotics = 2;
    auto read = card::read_exacta_pays(
        "race,exacta,pays\n3,3-2,$9.80\n3,3-5,4.20\n3,2-3,$400\n4,6-9,\"$3.60\"\n", "p.csv");
    ASSERT_EQ(read.index(), 0u);
    s.pays = std::get<card::ExactaPays>(read);
    const std::string written = rate(kCard, s).out;
    EXPECT_EQ(written, nlohmann::ordered_json::parse(written).dump(2) + "\n");
    const auto doc = nlohmann::json::parse(written);
    const auto& race = doc["races"][0];
    // 3-2 is the likeliest exacta; its pay of $9.80 against its chance.
    const auto& top = race["exactas"][0];
    EXPECT_EQ(top["pays"], 9.8);
    EXPECT_NEAR(top["value"].get<double>(), 4.9 * top["probability"].get<double>(), 1e-12);
    // Every exacta with a pay that is more than its chance is worth, best value first.
    std::vector<std::vector<int>> overlays;
    for (const auto& e : race["exacta_overlays"]) {
        EXPECT_GT(e["value"].get<double>(), 1);
        overlays.push_back(e["numbers"]);
    }
    for (const auto& e : race["exactas"])
        if (!e["pays"].is_null() && e["value"].get<double>() > 1) {
            EXPECT_NE(std::find(overlays.begin(), overlays.end(), e["numbers"]), overlays.end());
        }
    EXPECT_FALSE(overlays.empty());
    // Bad lines are named with their place.
    auto bad =
        card::read_exacta_pays("race,exacta,pays\n3,3-3,$5\n3,2-5,$1.50\n,2-5,$5\n", "p.csv");
    ASSERT_EQ(bad.index(), 1u);
    const auto& faults = std::get<1>(bad);
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0],
              "p.csv:2: exacta \"3-3\": an exacta is two posts, first and second, such as 2-5");
    EXPECT_EQ(faults[1],
              "p.csv:3: pays \"$1.50\": what a $2 ticket pays, stake included, above $2, "
              "such as $18.40");
    EXPECT_EQ(faults[2].rfind("p.csv:4: race \"\": ", 0), 0u);
    EXPECT_EQ(std::get<1>(card::read_exacta_pays("race,pays\n", "p.csv")).front(),
              "p.csv:1: the column \"exacta\" is missing");
}

TEST(NightPricing, ABetsDateAndTrackAreCheckedAsTheCardReadsThem) {
    const std::string head =
        "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,outside_remarks,"
        "first_turn_1,first_turn_2,first_turn_3,first_turn_4,beaten_favourite,top_kennel,bet,"
        "date,track\n";
    const std::string good = head + "1,A,31.00,3,3,1,0,0,1,2,3,4,N,N,$20,2024-02-29,Wheeling\n" +
                             "1,B,31.50,3,3,2,0,0,1,2,3,4,N,N,,2024-02-29,Wheeling\n";
    EXPECT_EQ(rate(good, settings(card::Format::csv), hound::dog_card_rules()).status, 0);
    const std::string bad = head + "1,A,31.00,3,3,1,0,0,1,2,3,4,N,N,0,2023-02-29,Wheel\x1b\n";
    const Rated r = rate(bad, settings(card::Format::csv), hound::dog_card_rules());
    EXPECT_EQ(r.status, 65);
    EXPECT_NE(r.err.find("(standard input):2: bet \"0\": a bet is the amount staked to win"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(standard input):2: date \"2023-02-29\": a date is written YYYY-MM-DD"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(standard input):2: track \"Wheel\\x1b\": a track's name is one line"),
              std::string::npos)
        << r.err;
}

}  // namespace
