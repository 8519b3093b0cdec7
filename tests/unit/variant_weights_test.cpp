// Track variants and the user's own weights: a variant rates exactly as the time it stands
// for, weights of 1 rate exactly as none, a weights file's faults are named with their line,
// and with --card the variant is asked below the entry screen and kept on the card.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "board/board_printout.h"
#include "board/race_board.h"
#include "card/card_output.h"
#include "card/card_session.h"
#include "card/rate_file.h"
#include "harness/deliverable.h"
#include "harness/horse_card.h"
#include "hound/deliverable.h"
#include "hound/dog_card.h"
#include "shell/options.h"
#include "support/every_program.h"
#include "support/keys.h"
#include "support/memory_card.h"
#include "support/race_night.h"
#include "support/session.h"
#include "support/text_files.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// The entrant a program rates from the values, the variant among them where given.
card::Entrant rated(const card::CardRules& rules, Values values, const std::string& variant = "") {
    // An empty variant adds no value at all, which is not the same input as a variant of "0".
    if (!variant.empty()) values.emplace_back("variant", variant);
    return testing_support::rate_values(rules, values);
}

// All but the final time is fixed, so two entrants differ by that alone. It must stay the fifth
// value, since a failure message further down picks it by its index, 4.
Values horse(const std::string& final_time) {
    return {{"horse_name", "A"},     {"post_last", "3"},         {"post_this", "4"},
            {"half_time", "1:00:4"}, {"final_time", final_time}, {"lengths_gained", "3"},
            {"parked_out", "2"},     {"driver_last", "N"},       {"driver_this", "Y"},
            {"class_move", "D"}};
}

// The last speed must stay the second value, as it too is picked by index in a failure message.
Values dog(const std::string& speed) {
    return {{"dog_name", "1 A"},      {"last_speed", speed}, {"last_class", "3"},
            {"tonight_class", "4"},   {"box", "2"},          {"inside_remarks", "2"},
            {"outside_remarks", "0"}, {"first_turn_1", "1"}, {"first_turn_2", "3"},
            {"first_turn_3", "2"},    {"first_turn_4", "5"}, {"beaten_favourite", "N"},
            {"top_kennel", "Y"}};
}

// m:ss:f from fifths of a second, and back: the test's own arithmetic of times.
std::string time_of(int fifths) {
    char text[16];
    // A minute is 300 fifths: 616 gives 616 / 300 = 2 minutes, 123 % 60 = 3 seconds and 616 % 5 =
    // 1 fifth, so "2:03:1".
    std::snprintf(text, sizeof text, "%d:%02d:%d", fifths / 300, fifths / 5 % 60, fifths % 5);
    return text;
}

// Rates the same horse twice, once with the variant and once with the time already adjusted by the
// test's own arithmetic, for the whole range of times and variants.
TEST(TrackVariant, AHarncapVariantRatesAsTheFinalTimeThatManyFifthsFaster) {
    const auto& rules = harness::horse_card_rules();
    const int fastest = 102 * 5, slowest = 144 * 5;  // 1:42:0 and 2:24:0
    for (int t = fastest; t <= slowest; ++t)
        for (int v = -25; v <= 25; ++v) {
            // A positive variant stands for a slow surface and is taken off the time; a negative
            // one makes the time longer.
            const int adjusted = t - v;
            // Adjusted times outside the range are held to its ends, which a test of their own
            // covers, so here they are passed over.
            if (adjusted < fastest || adjusted > slowest) continue;
            const card::Entrant with = rated(rules, horse(time_of(t)), std::to_string(v));
            const card::Entrant plain = rated(rules, horse(time_of(adjusted)));
            // The points are compared factor by factor, since two equal ratings could hide
            // differences that cancel out.
            ASSERT_EQ(with.breakdown.points, plain.breakdown.points)
                << time_of(t) << " with a variant of " << v;
            ASSERT_EQ(with.variant, v);
        }
    // The case, spelled out: +5 on 2:03:1 is 2:02:1, ten points more; the half-mile
    // time is left alone.
    const card::Entrant slow = rated(rules, horse("2:03:1"), "+5");
    // 2:03:1 is 616 fifths, and 5 less is 611, or 2:02:1.
    EXPECT_EQ(slow.breakdown.points, rated(rules, horse("2:02:1")).breakdown.points);
    EXPECT_EQ(slow.rating(), rated(rules, horse("2:03:1")).rating() + 10);
    // The second factor is the half-mile term, which the variant must not touch.
    EXPECT_EQ(slow.breakdown.points[1], rated(rules, horse("2:03:1")).breakdown.points[1]);
}

TEST(TrackVariant, AHoundcapVariantRatesAsTheLastSpeedThatManyHundredthsFaster) {
    const auto& rules = hound::dog_card_rules();
    // Steps of 7 hundredths keep the number of ratings down and still reach varied last digits.
    // The time 60.00 is left to the two tests that follow.
    for (int t = 2600; t <= 5999; t += 7)
        for (int v : {-99, -37, -5, -1, 1, 5, 50, 99}) {
            const int adjusted = t - v;
            if (adjusted < 2600 || adjusted > 5999) continue;
            char with_text[16], plain_text[16];
            // The hundredths need both digits: 3205 must be written "32.05", as "32.5" would be
            // another time.
            std::snprintf(with_text, sizeof with_text, "%d.%02d", t / 100, t % 100);
            std::snprintf(plain_text, sizeof plain_text, "%d.%02d", adjusted / 100, adjusted % 100);
            ASSERT_EQ(rated(rules, dog(with_text), std::to_string(v)).breakdown.points,
                      rated(rules, dog(plain_text)).breakdown.points)
                << with_text << " with a variant of " << v;
        }
    // 31.50 is 7 speed points, 31.45 too; 32.00 with +5 is 31.95: from 7 to 7, and 32.10 with
    // +15 crosses to 31.95's.
    EXPECT_EQ(rated(rules, dog("32.10"), "15").rating(), rated(rules, dog("31.95")).rating());
}

// A variant of none, however it is written, rates every time the entry screen takes as it is,
// its ends included (houndcap held 60.00 to 59.99 once, which rates a point apart).
TEST(TrackVariant, AVariantOfNoneRatesAsNoVariantOverTheScreensWholeRange) {
    const auto& horses = harness::horse_card_rules();
    for (int t = 102 * 5; t <= 144 * 5; ++t)
        for (const char* none : {"0", "+0", "-0"})
            ASSERT_EQ(rated(horses, horse(time_of(t)), none).breakdown.points,
                      rated(horses, horse(time_of(t))).breakdown.points)
                << time_of(t) << " " << none;
    const auto& dogs = hound::dog_card_rules();
    // Unlike the loop in the test before, this one includes 6000, the top of the range, where
    // holding the time to 59.99 would show as a point's difference.
    for (int t = 2600; t <= 6000; ++t) {
        char text[16];
        std::snprintf(text, sizeof text, "%d.%02d", t / 100, t % 100);
        ASSERT_EQ(rated(dogs, dog(text), "0").breakdown.points,
                  rated(dogs, dog(text)).breakdown.points)
            << text;
    }
}

// Beyond the entry screen's range the adjusted time is held to its end: the fastest or
// slowest time the rating knows.
TEST(TrackVariant, AnAdjustedTimeBeyondTheScreensRangeCountsAsItsEnd) {
    const auto& horses = harness::horse_card_rules();
    const auto& dogs = hound::dog_card_rules();
    struct Case {
        const card::CardRules* rules;
        Values given;
        std::string variant;
        Values same_as;
    } cases[] = {
        {&horses, horse("1:42:3"), "25", horse("1:42:0")},
        {&horses, horse("1:43:0"), "+6", horse("1:42:0")},
        {&horses, horse("2:23:0"), "-25", horse("2:24:0")},
        {&dogs, dog("26.10"), "99", dog("26.00")},
        // The speed field takes 60.00 (its top, "59.99", is held as a whole 60).
        {&dogs, dog("59.50"), "-99", dog("60.00")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rated(*c.rules, c.given, c.variant).breakdown.points,
                  rated(*c.rules, c.same_as).breakdown.points)
            << c.rules->program << " " << c.given[c.rules == &horses ? 4 : 1].second << " "
            << c.variant;
}

TEST(TrackVariant, AValueOutsideTheRangeOrNotAWholeNumberIsRefusedWithItsLineAndColumn) {
    const std::string horse_head =
        "horse_name,post_last,post_this,half_time,final_time,lengths_gained,parked_out,"
        "driver_last,driver_this,class_move,variant\n";
    const std::string horse_row = "A,3,4,1:00:4,2:03:1,3,2,N,Y,D,";
    const std::string dog_head =
        "dog_name,last_speed,last_class,tonight_class,box,inside_remarks,outside_remarks,"
        "first_turn_1,first_turn_2,first_turn_3,first_turn_4,beaten_favourite,top_kennel,"
        "variant\n";
    const std::string dog_row = "1 A,31.50,3,4,2,2,0,1,3,2,5,N,Y,";
    const std::string fifths = "a track variant is a whole number of fifths of a second, -25 to 25";
    const std::string hundredths =
        "a track variant is a whole number of hundredths of a second, -99 to 99";
    struct Case {
        const card::CardRules* rules;
        std::string card;
        std::vector<std::string> faults;
    } cases[] = {
        {&harness::horse_card_rules(),
         horse_head + horse_row + "26\n" + horse_row + "-26\n" + horse_row + "1.5\n" + horse_row +
             "5x\n" + horse_row + "+-5\n" + horse_row + "+\n" + horse_row + "25\n" + horse_row +
             "\n",
         {"c.csv:2: variant \"26\": " + fifths, "c.csv:3: variant \"-26\": " + fifths,
          "c.csv:4: variant \"1.5\": " + fifths, "c.csv:5: variant \"5x\": " + fifths,
          "c.csv:6: variant \"+-5\": " + fifths, "c.csv:7: variant \"+\": " + fifths}},
        {&hound::dog_card_rules(),
         dog_head + dog_row + "100\n" + dog_row + "-99\n" + dog_row + "0.05\n",
         {"c.csv:2: variant \"100\": " + hundredths, "c.csv:4: variant \"0.05\": " + hundredths}},
        // Beside another fault of the same row, each with its column.
        {&harness::horse_card_rules(),
         horse_head + "A,3,4,0:49:4,2:03:1,3,2,N,Y,D,x\n",
         {"c.csv:2: half_time \"0:49:4\": Half-mile time must be between 0:50:0 and 1:20:0",
          "c.csv:2: variant \"x\": " + fifths}},
    };
    for (const Case& c : cases) {
        const auto read = card::read_card(c.card, "c.csv", *c.rules);
        // Checked before the list is taken out, so that a card wrongly accepted is shown as a
        // failure with its text and not as an exception.
        ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(read)) << c.card;
        EXPECT_EQ(std::get<std::vector<std::string>>(read), c.faults);
    }
}

// A night of random valid fields, with their results, as a card file.
std::string random_card(const card::CardRules& rules, unsigned seed) {
    testing_support::NightSettings settings;
    settings.seed = seed;
    settings.races = 40;
    return testing_support::night_csv(testing_support::simulate_night(rules, settings));
}

// For texts known to be right: if the reader reports faults instead, std::get throws and the test
// fails there.
odds::Weights weights_of(const card::CardRules& rules, const std::string& text) {
    auto read = odds::read_weights(text, card::factor_names(rules));
    return std::get<odds::Weights>(read);
}

// A null pointer for the weights means that the races are rated without any. A card with faults
// makes std::get throw.
std::vector<card::Race> races_of(const std::string& csv, const card::CardRules& rules,
                                 const odds::Weights* weights) {
    auto read = card::read_card(csv, "c.csv", rules, card::Entrants::needed, weights);
    return std::get<std::vector<card::Race>>(read);
}

// Rates one card twice, without weights and with weights of 1, and compares the three output
// formats. The CSV must be equal as it stands; the text and the JSON once their mention of the
// weights is taken out.
TEST(Weights, EveryWeightOneRatesAndWritesExactlyAsNoWeights) {
    for (const card::CardRules* rules : testing_support::every_card_rules())
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(rules->program) + " seed " + std::to_string(seed));
            const std::string csv = random_card(*rules, seed);
            // Named or left out, a weight of 1 is no weight.
            std::string all_named;
            for (const std::string& f : card::factor_names(*rules)) all_named += f + " = 1.000\n";
            // The first file holds a comment alone, the second names each factor, and both must
            // come to the same weights.
            for (const std::string& file : {std::string("# nothing\n"), all_named}) {
                const odds::Weights ones = weights_of(*rules, file);
                const auto plain = races_of(csv, *rules, nullptr);
                const auto weighed = races_of(csv, *rules, &ones);
                const double s = rules->default_scale;
                EXPECT_EQ(card::card_csv(weighed, *rules, s), card::card_csv(plain, *rules, s));
                // The text only says the weights are in use, after the factors' legend.
                std::string text = card::card_text(weighed, *rules, s, &ones);
                const size_t from = text.find("\nRated with your weights");
                // Stops here if the passage is missing, because erasing from a position not found
                // would throw.
                ASSERT_NE(from, std::string::npos);
                // Cuts from the line break before the passage up to the one before "Win % is", so
                // one of the two breaks stays and the remaining lines join as in the plain text.
                text.erase(from, text.find("\nWin % is") - from);
                EXPECT_EQ(text, card::card_text(plain, *rules, s));
                auto json = nlohmann::json::parse(card::card_json(weighed, *rules, s, &ones));
                auto plain_json = nlohmann::json::parse(card::card_json(plain, *rules, s));
                EXPECT_TRUE(plain_json.at("weights").is_null());
                // The JSON gives a weight for each factor, even where the file named none.
                for (const std::string& f : card::factor_names(*rules))
                    EXPECT_EQ(json.at("weights").at(f), 1.0) << f;
                // With the weights set to null, as in the plain document, whatever still differs
                // is a fault in the ratings or the races.
                json["weights"] = nullptr;
                EXPECT_EQ(json, plain_json);
            }
        }
}

// Works the weighted rating out again from the unweighted points and checks the order and the
// distances behind the first against it.
TEST(Weights, TheRacesAreRankedByTheWeightedRating) {
    const auto& rules = harness::horse_card_rules();
    const std::string csv = random_card(rules, 7);
    // The final time alone, and the post against it.
    const odds::Weights w = weights_of(
        rules,
        "half_mile_term = 0\npost_position_term = -2.5\nlengths_gained = 0\nclass_term = 0\n"
        "driver_term = 0.125\nparked_out_term = 0\n");
    const auto races = races_of(csv, rules, &w);
    int reordered = 0;
    for (const card::Race& race : races) {
        for (size_t i = 0; i < race.placings.size(); ++i) {
            const card::Entrant& e = race.placings[i].entrant;
            const auto& p = e.breakdown.points;
            // Factors 0, 2 and 5 are the final time, the post position and the driver; the rest
            // are weighed 0 and drop out.
            const double expected = p[0] - 2.5 * p[2] + 0.125 * p[5];
            // Half a point is allowed because the weighted sum may have a fraction: points of 120,
            // 7 and 10 would give 120 - 17.5 + 1.25 = 103.75, for which 104 passes and 103 does
            // not.
            EXPECT_NEAR(static_cast<double>(e.rating()), expected, 0.5);
            EXPECT_EQ(race.placings[i].behind, race.placings[0].entrant.rating() - e.rating());
            if (i > 0) {
                EXPECT_LE(e.rating(), race.placings[i - 1].entrant.rating());
                // Counts neighbours whose unweighted ratings stand the other way round. Without at
                // least one, the order checks would pass just as well for a ranking that ignored
                // the weights.
                reordered += e.breakdown.rating() > race.placings[i - 1].entrant.breakdown.rating();
            }
        }
    }
    EXPECT_GT(reordered, 0);  // the weights did change an order somewhere
    const std::string json = card::card_json(races, rules, 0.035, &w);
    const auto doc = nlohmann::json::parse(json);
    EXPECT_EQ(doc.at("weights").at("post_position_term"), -2.5);
    EXPECT_EQ(doc.at("weights").at("final_time_term"), 1.0);
    EXPECT_NE(card::card_text(races, rules, 0.035, &w).find("Post x-2.5  Len x0"),
              std::string::npos);
}

// A folder of the test's own in the run's scratch folder (TMPDIR).
struct Scratch {
    // The folder belongs to one object, whose destructor removes it with all it holds, so paths
    // from file() are good only while that object lives. It is not meant to be copied.
    std::string dir;
    Scratch() {
        // The clock's reading goes into the name to keep this folder apart from those of other
        // tests and earlier runs.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = (std::filesystem::temp_directory_path() / ("weights_test_" + std::to_string(stamp)))
                  .string();
        std::filesystem::create_directory(dir);
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
    std::string file(const std::string& name, const std::string& text) const {
        const std::string path = dir + "/" + name;
        // The stream is a temporary, closed at the end of the statement, so the text is in the
        // file before the path is returned. Binary mode keeps "\r\n" and "\n" as the cases write
        // them.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

std::string read_back(std::FILE* f) {
    // Going back to the start also allows reading after writing on the same stream, and lets a
    // test call this twice on one file.
    std::rewind(f);
    std::string out;
    // The character is held in an int so that the byte 0xFF is not taken for the end of the file.
    for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
    return out;
}

TEST(WeightsFile, FaultsAreNamedWithTheirLineAndAnUnreadableFileIsNoInput) {
    const Scratch scratch;
    const auto& rules = hound::dog_card_rules();
    struct Case {
        std::string text;
        // 0 for a file that is read; 65 for one with faults in it. A file that cannot be read
        // gives 66, checked after the loop.
        int status;
        std::vector<std::string> lines;  // after the file's name
    } cases[] = {
        {"speed = 2\n# box counts for nothing\nbox = 0\n", 0, {}},
        {"speed = 2\r\nspeed = 3\r\n", 65, {":2: \"speed\" is weighed already on line 1"}},
        {"pace = 1\n\nbox = lots\nbox\n",
         65,
         {":1: \"pace\" is not a factor; the factors are base, speed, class_change, box_points, "
          "running_style, early_speed, beaten_favourite, top_kennel",
          ":3: \"lots\" is not a weight: a number from -10 to 10 with at most three decimals, "
          "such as 1.25",
          ":4: a weight is written name = number, such as base = 1.5"}},
        {"speed = 10.5\n",
         65,
         {":1: \"10.5\" is not a weight: a number from -10 to 10 with at most three decimals, "
          "such as 1.25"}},
    };
    for (const Case& c : cases) {
        const std::string path = scratch.file("w.txt", c.text);
        std::FILE* err = testing_support::temporary_file();
        auto read = card::read_weights_file(path, rules, err);
        // Each fault a line of its own: the file, its line, the reason.
        const std::string written = read_back(err);
        std::vector<std::string> lines;
        for (size_t at = 0; at < written.size();) {
            const size_t end = written.find('\n', at);
            // Without a final line break, end is npos and the length far too large, which substr
            // takes as the rest of the text; the next line then ends the loop.
            lines.push_back(written.substr(at, end - at));
            at = end == std::string::npos ? written.size() : end + 1;
        }
        // Must hold before the loop below uses one index for both lists.
        ASSERT_EQ(lines.size(), c.lines.size()) << written;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Compares the ends of the lines alone, as the folder's name before them changes from
            // run to run.
            EXPECT_TRUE(lines[i].ends_with(c.lines[i])) << lines[i];
            EXPECT_TRUE(lines[i].find("w.txt:") != std::string::npos) << lines[i];
        }
        std::fclose(err);
        if (c.status == 0) {
            ASSERT_TRUE(std::holds_alternative<odds::Weights>(read));
            // Weights are kept in thousandths, in the order in which the fault text lists the
            // factors: "speed = 2" is 2000 in second place, the factor set to 0 is the fourth, and
            // those not named are 1000.
            EXPECT_EQ(std::get<odds::Weights>(read).thousandths,
                      (std::vector<int32_t>{1000, 2000, 1000, 0, 1000, 1000, 1000, 1000}));
        } else {
            EXPECT_EQ(std::get<int>(read), c.status) << c.text;
        }
    }
    std::FILE* err = testing_support::temporary_file();
    EXPECT_EQ(std::get<int>(card::read_weights_file(scratch.dir + "/none.txt", rules, err)), 66);
    EXPECT_TRUE(read_back(err).starts_with("houndcap: cannot read ")) << read_back(err);
    std::fclose(err);
    err = testing_support::temporary_file();
    // A folder in place of a file is refused with the same status as a file that does not exist.
    EXPECT_EQ(std::get<int>(card::read_weights_file(scratch.dir, rules, err)), 66);
    std::fclose(err);
}

TEST(WeightsFile, RateFileRanksByTheWeightsAndSaysSo) {
    const Scratch scratch;
    const auto& rules = hound::dog_card_rules();
    const std::string card = scratch.file("card.csv", random_card(rules, 11));
    std::FILE* out = testing_support::temporary_file();
    std::FILE* err = testing_support::temporary_file();
    card::RateSettings settings{
        card::Format::json, std::nullopt, {}, weights_of(rules, "box_points = 3\n")};
    // Rates the card from its file, so the stdin handed over is not what supplies the races. A
    // status of 0 means success.
    EXPECT_EQ(card::rate_file(card, settings, rules, stdin, out, err), 0);
    const auto doc = nlohmann::json::parse(read_back(out));
    EXPECT_EQ(doc.at("weights").at("box_points"), 3.0);
    for (const auto& race : doc.at("races"))
        for (const auto& e : race.at("entrants")) {
            // The points in the JSON stay unweighted while the rating has the weights in it:
            // adding the points up with box_points three times must give the rating.
            int weighted = 0;
            for (const auto& [factor, points] : e.at("points").items())
                weighted += points.get<int>() * (factor == "box_points" ? 3 : 1);
            EXPECT_EQ(e.at("rating"), weighted);
        }
    std::fclose(out);
    std::fclose(err);
}

TEST(WeightsOption, GoesWithRateOrCardAndNeedsAFile) {
    // Puts the program's name in front, as a real command line has it. The pointers lead into the
    // lambda's own copies of the arguments, which live until it returns.
    auto parse = [](std::vector<std::string> args) {
        args.insert(args.begin(), "harncap");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return shell::parse_command_line(static_cast<int>(argv.size()), argv.data());
    };
    using Action = shell::CommandLine::Action;
    EXPECT_EQ(parse({"--rate", "c.csv", "--weights", "w.txt"}).weights_file, "w.txt");
    EXPECT_EQ(parse({"--card", "c.csv", "--weights=w.txt"}).weights_file, "w.txt");
    // Weights without a card to rate are a usage error, even though the option itself is well
    // formed.
    const auto alone = parse({"--weights", "w.txt"});
    EXPECT_EQ(alone.action, Action::usage_error);
    EXPECT_EQ(alone.error, "option '--weights' goes with '--rate FILE' or '--card FILE'");
    EXPECT_EQ(parse({"--rate", "c", "--weights", ""}).error,
              "option '--weights' needs a file of weights, not ''");
    EXPECT_EQ(parse({"--rate", "c", "--weights", "a", "--weights", "b"}).error,
              "option '--weights' is given twice");
}

// A --card run on the headless PC, each stage's keys typed when the program waits with nothing
// left to read, the screen kept at each wait.
struct CardRun {
    // The card's store writes into this string by its address, so it is declared first, to outlive
    // the card and the session, and a CardRun must not be moved. Tests read it after the run as
    // the saved file.
    std::string file;
    std::unique_ptr<card::CardSession> card;
    std::unique_ptr<testing_support::Session> s;
    std::vector<pc::Display> seen;

    CardRun(const shell::Deliverable& d, std::string existing,
            std::optional<odds::Weights> weights = std::nullopt)
        : file(std::move(existing)) {
        auto started =
            card::CardSession::start("card.csv", std::nullopt, *d.card_rules,
                                     std::make_unique<testing_support::MemoryStore>(&file));
        // Takes the card out of the result, throwing if the start failed, and puts it on the heap,
        // as the session is given a plain pointer to it.
        card = std::make_unique<card::CardSession>(std::move(std::get<card::CardSession>(started)));
        // Set before the session is made, so that no entrant is rated without them.
        if (weights) card->use_weights(std::move(*weights));
        s = std::make_unique<testing_support::Session>(
            d, shell::StartChoice{false, true, card.get(), false, {}});
    }

    // Types the first stage, then one more each time the program waits with no key left. The
    // screen is kept before the next keys are typed, so seen[i] shows what stage i led to. After
    // the last stage the script ends.
    void run(std::vector<std::string> stages) {
        size_t next = 1;
        testing_support::type_keys(s->headless, stages.front());
        // The lambda is mutable and holds its own count and its own copy of the stages, so the
        // count goes on from one wait to the next.
        s->headless.on_idle = [this, stages, next](pc::Headless& h, const pc::Display& d) mutable {
            seen.push_back(d);
            if (next >= stages.size()) return false;
            testing_support::type_keys(h, stages[next++]);
            return true;
        };
        s->run();
        // A stage that was never reached, because the program ended early, shows up here as a
        // difference in number.
        EXPECT_EQ(seen.size(), stages.size());
    }
};

std::string row_of(const pc::Display& d, int row) {
    return pc::row_text(d, row);
}

// The header as it is without a variant column. Tests that want the column drop the last
// character, the line break, and add ",variant" with a new one.
const std::string kHorseHeader =
    "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
    "lengths_gained,parked_out,driver_last,driver_this,class_move\n";

TEST(VariantQuestion, AskedBelowTheEntryScreenOnceTheHorseIsConfirmedAndKeptOnTheCard) {
    // An older card: the variant column comes with the first variant given.
    CardRun r(harness::deliverable(), kHorseHeader + "1,KEPT,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n");
    // Stages 0 to 3 enter FAST: the confirmation, the question, 30 refused, then +5 taken. Stages
    // 4 to 7 enter SLOW with a blank variant, stage 8 leaves for the board and stage 9 leaves the
    // board.
    r.run({"1FAST{Esc}", "y", "30{CR}", "{BS}{BS}+5{CR}", "y", "SLOW{Esc}", "y", "{CR}", "n", "x"});
    ASSERT_EQ(r.seen.size(), 10u);
    const pc::Display& asked = r.seen[1];
    // The entry screen above the help area is as the confirmation left it.
    for (int row = 1; row <= 17; ++row) EXPECT_EQ(row_of(asked, row), row_of(r.seen[0], row));
    EXPECT_NE(row_of(asked, 18).find("Track variant of the last race, in fifths of a second"),
              std::string::npos)
        << row_of(asked, 18);
    EXPECT_NE(row_of(asked, 19).find("+ slow surface, - fast one, -25 to 25:"), std::string::npos)
        << row_of(asked, 19);
    // Out of range: refused on the bottom line, the field kept for another try.
    EXPECT_NE(row_of(r.seen[2], 25).find("A track variant is a whole number of fifths"),
              std::string::npos)
        << row_of(r.seen[2], 25);
    // The refused 30 is still in the field, which is why the next stage begins with two
    // backspaces.
    EXPECT_NE(row_of(r.seen[2], 19).find("30"), std::string::npos);
    // The default horse rates 210; five fifths off its 2:00:0 make it 1:59:0, ten more.
    EXPECT_NE(row_of(r.seen[3], 19).find("The rating of this horse is 220"), std::string::npos)
        << row_of(r.seen[3], 19);
    // SLOW was given no variant and keeps the 210 of the default horse.
    EXPECT_NE(row_of(r.seen[7], 19).find("The rating of this horse is 210"), std::string::npos)
        << row_of(r.seen[7], 19);
    // The first variant given adds the column to the whole card: the row that was there before and
    // the one left blank get an empty field, and the +5 keeps its sign.
    EXPECT_EQ(r.file, kHorseHeader.substr(0, kHorseHeader.size() - 1) +
                          ",variant\n"
                          "1,KEPT,1,,1,,1:00:0,2:00:0,0,0,N,N,S,\n"
                          "1,FAST,1,,1,,1:00:0,2:00:0,0,0,N,N,S,+5\n"
                          "1,SLOW,1,,1,,1:00:0,2:00:0,0,0,N,N,S,\n");
    // The board shows each one's variant in a column of its own.
    const pc::Display& board = r.seen[8];
    EXPECT_NE(row_of(board, 3).find("Var"), std::string::npos) << row_of(board, 3);
    // FAST is on the board's first row because 220 beats the 210 of the other two.
    EXPECT_NE(row_of(board, 5).find("FAST"), std::string::npos) << row_of(board, 5);
    EXPECT_NE(row_of(board, 5).find("  +5 "), std::string::npos) << row_of(board, 5);
    EXPECT_NE(row_of(board, 5).find(" 220 "), std::string::npos) << row_of(board, 5);
    // No weights were set for this run, so the board's title must not speak of any.
    EXPECT_EQ(row_of(board, 2).find("your weights"), std::string::npos);
}

TEST(VariantQuestion, ABlankVariantLeavesTheCardWithoutTheColumnAndHoundcapAsksInHundredths) {
    // The card starts out empty, so the header checked below was written by the program.
    CardRun r(hound::deliverable(), "");
    r.run({"11 FIRST{Esc}", "y", "{CR}", "n", "x"});
    ASSERT_EQ(r.seen.size(), 5u);
    EXPECT_NE(row_of(r.seen[1], 18).find("in hundredths of a second"), std::string::npos)
        << row_of(r.seen[1], 18);
    EXPECT_NE(row_of(r.seen[1], 19).find("-99 to 99:"), std::string::npos);
    // With no variant given, the saved header ends at top_kennel and the row has no extra field.
    EXPECT_EQ(r.file,
              "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,"
              "outside_remarks,first_turn_1,first_turn_2,first_turn_3,first_turn_4,"
              "beaten_favourite,top_kennel\n"
              "1,1 FIRST,30.00,1,1,1,0,0,1,1,1,1,N,N\n");
    EXPECT_NE(row_of(r.seen[3], 3).find("Rating"), std::string::npos) << row_of(r.seen[3], 3);
    EXPECT_EQ(row_of(r.seen[3], 3).find("Var"), std::string::npos) << row_of(r.seen[3], 3);
}

// houndcap's first line is 57 characters: centred as help is, it reached past the help area
// onto the frame's left edge. A point or a letter is refused as the card refuses it, and kept
// in the field to be seen: "1.5" is never taken as 15.
TEST(VariantQuestion, ThePromptKeepsInsideTheFrameAndRefusesWhatIsNoWholeNumber) {
    CardRun r(hound::deliverable(), "");
    // Stage 1 opens the question, stage 2 types a point, stage 3 completes "1.5" and presses
    // Enter, stage 4 clears the three characters and types a letter, and stage 5 puts -3 in its
    // place.
    r.run({"11 FIRST{Esc}", "y", "1.", "5{CR}", "{BS}{BS}{BS}x", "{BS}-3{CR}", "n", "q"});
    ASSERT_EQ(r.seen.size(), 8u);
    const pc::Display& confirmed = r.seen[0];
    // Compares columns 1 and 61 of the help area's rows, from the question's first screen to the
    // one after the good answer, with the screen before it was asked.
    for (size_t at = 1; at <= 5; ++at)
        for (int row = 18; row <= 21; ++row) {
            EXPECT_EQ(r.seen[at].ch(row, 1), confirmed.ch(row, 1)) << at << " " << row;
            EXPECT_EQ(r.seen[at].ch(row, 61), confirmed.ch(row, 61)) << at << " " << row;
        }
    const std::string refused =
        "A track variant is a whole number of hundredths of a second, -99 "
        "to 99";
    // The point is refused as soon as it is typed, with no Enter yet, and stays in the field.
    EXPECT_NE(row_of(r.seen[2], 25).find(refused), std::string::npos) << row_of(r.seen[2], 25);
    EXPECT_NE(row_of(r.seen[2], 19).find(" 1. "), std::string::npos) << row_of(r.seen[2], 19);
    // Enter on "1.5" is refused as well, the field as it was typed.
    EXPECT_NE(row_of(r.seen[3], 19).find(" 1.5"), std::string::npos) << row_of(r.seen[3], 19);
    EXPECT_NE(row_of(r.seen[3], 25).find(refused), std::string::npos);
    EXPECT_NE(row_of(r.seen[4], 25).find(refused), std::string::npos);  // a letter
    // Looks past the header at the row alone: the refused answers left nothing behind, and -3 is
    // what was kept.
    EXPECT_EQ(r.file.substr(r.file.find('\n') + 1), "1,1 FIRST,30.00,1,1,1,0,0,1,1,1,1,N,N,-3\n");
}

TEST(VariantQuestion, WithWeightsTheScreenTheBoardAndThePrintoutRateWithThem) {
    const auto& rules = harness::horse_card_rules();
    // The other factors are not named and count once: 120 x 1.5 = 180 for the final time and the
    // remaining 90 as they are, 270 together.
    CardRun r(harness::deliverable(), "", weights_of(rules, "final_time_term = 1.5\n"));
    r.run({"1WEIGHED{Esc}", "y", "{CR}", "n", "p"});
    ASSERT_EQ(r.seen.size(), 5u);
    // The default horse rates 210, 120 of it the final time's: weighed, 60 more.
    const card::Race race = r.card->race();
    ASSERT_EQ(race.placings.size(), 1u);
    // The breakdown keeps the unweighted 120; the weights come in when the rating is asked for.
    EXPECT_EQ(race.placings[0].entrant.breakdown.points[0], 120);
    EXPECT_EQ(race.placings[0].entrant.rating(), 270);
    EXPECT_NE(row_of(r.seen[2], 19).find("The rating of this horse is 270"), std::string::npos)
        << row_of(r.seen[2], 19);
    EXPECT_NE(row_of(r.seen[3], 2).find("harncap -- Race 1 -- your weights"), std::string::npos)
        << row_of(r.seen[3], 2);
    EXPECT_NE(row_of(r.seen[3], 5).find(" 270 "), std::string::npos) << row_of(r.seen[3], 5);
    // Stage "p" on the board prints the race, so the text is there once the run is over.
    const std::string printed = r.s->headless.printed();
    EXPECT_NE(printed.find("harncap -- race card, rated with your weights"), std::string::npos)
        << printed;
    // The printed legend also lists the factors that still have a weight of 1.
    EXPECT_NE(printed.find("Fin x1.5  Half x1"), std::string::npos) << printed;
}

// The board's Enter: the entrant back on the entry screen, its variant asked again with the
// one the card holds, and the row changed to the new one.
TEST(VariantQuestion, EditingAnEntrantFromTheBoardAsksItsVariantAgain) {
    const std::string header = kHorseHeader.substr(0, kHorseHeader.size() - 1) + ",variant\n";
    CardRun r(harness::deliverable(), header + "1,KEPT,1,,1,,1:00:0,2:00:0,0,0,N,N,S,+5\n");
    // Stages 0 to 3 enter NEW without a variant and open the board. Enter there takes the entrant
    // on the first row, KEPT with 220 against 210, back to the entry screen; stage 6 confirms it
    // and stage 7 changes +5 to -3.
    r.run({"1NEW{Esc}", "y", "{CR}", "n", "{CR}", "{Esc}", "y", "{BS}{BS}-3{CR}", "x"});
    ASSERT_EQ(r.seen.size(), 9u);
    EXPECT_NE(row_of(r.seen[3], 5).find("KEPT                 +5     220"), std::string::npos)
        << row_of(r.seen[3], 5);
    // The question starts with the variant the card holds, so two backspaces are needed to clear
    // it.
    EXPECT_NE(row_of(r.seen[6], 19).find(":   +5 "), std::string::npos) << row_of(r.seen[6], 19);
    // 2:00:0 on a fast surface, 3 fifths: rated as 2:00:3, six points less than NEW.
    EXPECT_NE(row_of(r.seen[7], 6).find("KEPT                 -3     204"), std::string::npos)
        << row_of(r.seen[7], 6);
    // The row is changed in its place: KEPT stays first in the file although the board now ranks
    // it second.
    EXPECT_EQ(r.file, header +
                          "1,KEPT,1,,1,,1:00:0,2:00:0,0,0,N,N,S,-3\n"
                          "1,NEW,1,,1,,1:00:0,2:00:0,0,0,N,N,S,\n");
}

}  // namespace
