// The card fuzz targets' runs: the seed corpus and the sample cards replayed through both
// programs' rules, and the checks themselves shown to catch the faults they are there for.
#include "fuzz/card_fuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/program_files.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

// Opened in binary so that line ends reach the checks exactly as stored; a file that cannot be
// opened gives an empty vector, not an error.
std::vector<uint8_t> file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every seed, and any regression input kept beside them, passes the checks; a seed named
// rated-* or refused-* is still rated or refused, so the corpus cannot go shallow unnoticed.
TEST(CardSeedCorpus, EveryInputPassesAndEachSeedIsRatedOrRefusedAsItsNameSays) {
    for (const card::CardRules* rules : fuzz::card_rules()) {
        const fs::path dir = testing_support::card_seeds(rules->program);
        std::vector<fs::path> seeds;
        for (const auto& entry : fs::directory_iterator(dir)) seeds.push_back(entry.path());
        // Directory order is unspecified, so sorting makes the seeds run, and fail, in the same
        // order everywhere.
        std::sort(seeds.begin(), seeds.end());
        // Without this, an empty folder, or one holding only refused seeds, would pass the loop
        // below without a single card being rated.
        EXPECT_TRUE(std::any_of(seeds.begin(), seeds.end(), [](const fs::path& p) {
            return p.filename().string().starts_with("rated-");
        })) << dir;
        for (const fs::path& seed : seeds) {
            const std::string name = seed.filename().string();
            SCOPED_TRACE(std::string(rules->program) + "-card/" + name);
            const auto run = fuzz::run_card(*rules, file_bytes(seed));
            // Asked of every input whatever its name; a file with neither prefix may end with any
            // status as long as no check finds a fault.
            EXPECT_EQ(run.fault, "");
            if (name.starts_with("rated-")) {
                EXPECT_EQ(run.status, 0);
            }
            if (name.starts_with("refused-")) {
                EXPECT_EQ(run.status, 65);
            }
        }
    }
}

// The fuzz targets start from the samples too: each program rates its own and refuses
// another's by its columns (a program whose cards have the same columns rates it too).
TEST(CardSeedCorpus, TheSamplesAreRatedByTheirOwnProgramAndRefusedByTheOther) {
    for (const card::CardRules* rules : fuzz::card_rules())
        for (const card::CardRules* sample : fuzz::card_rules()) {
            const fs::path file = testing_support::sample_card(sample->program);
            SCOPED_TRACE(std::string(rules->program) + " --rate " + file.string());
            const auto run = fuzz::run_card(*rules, file_bytes(file));
            // The four-iterator form compares lengths as well, so a column list that is merely the
            // beginning of the other does not count as the same.
            const bool its_columns = std::equal(rules->columns.begin(), rules->columns.end(),
                                                sample->columns.begin(), sample->columns.end());
            EXPECT_EQ(run.fault, "");
            EXPECT_EQ(run.status, its_columns ? 0 : 65);
            if (its_columns) {
                EXPECT_EQ(run.races, 2);
            }
        }
}

// Builds a small JSON result by hand, shows that the sound one passes, then spoils one thing at a
// time and expects the matching fault.
TEST(CardFuzzChecks, ARankingThatDoesNotHoldIsCaught) {
    const auto& rules = *fuzz::card_rules_named("houndcap");
    // These add up to 50 + 7 + 10 + 5 + 26 + 18 + 5 + 0 = 121, the rating the sound entrants
    // carry; change a figure here and the ratings below must change with it.
    const std::string points =
        R"("points":{"base":50,"speed":7,"class_change":10,"box_points":5,"running_style":26,)"
        R"("early_speed":18,"beaten_favourite":5,"top_kennel":0})";
    const std::string factors =
        R"("factors":["base","speed","class_change","box_points","running_style",)"
        R"("early_speed",)"
        R"("beaten_favourite","top_kennel"])";
    auto card = [&](const std::string& entrants) {
        return R"({"program":"houndcap","scale":0.05,)" + factors +
               R"(,"races":[{"race":"1","entrants":[)" + entrants + "]}]}";
    };
    // The fair odds are derived from the chance, 0.5 giving 2, so a case that alters the chance
    // does not also break the odds. Both numbers go through the JSON library's dump, which keeps
    // the precision that std::to_string would cut to six decimals.
    auto entrant = [&](int rank, int rating, int behind, double chance = 1) {
        return R"({"rank":)" + std::to_string(rank) + R"(,"name":"A","box":1,"rating":)" +
               std::to_string(rating) + R"(,"behind":)" + std::to_string(behind) + "," + points +
               R"(,"probability":)" + nlohmann::json(chance).dump() + R"(,"fair_odds":)" +
               nlohmann::json(1 / chance).dump() +
               R"(,"morning_line":null,"odds":null,"value":null,"value_against":null,)"
               R"("scratched":false})";
    };
    // A scratched entrant keeps its rating and points, but its rank, distance behind, chance and
    // odds are null.
    const std::string scratched =
        R"({"rank":null,"name":"S","box":2,"rating":121,"behind":null,)" + points +
        R"(,"probability":null,"fair_odds":null,"morning_line":null,"odds":null,"value":null,)"
        R"("value_against":null,"scratched":true})";
    // The sound card: two starters tied at 121 share rank 1, are 0 behind and have half the chance
    // each, with the scratched entrant after them. It has to pass, or the faults below could come
    // from the helpers rather than from what each case spoils.
    EXPECT_EQ(fuzz::json_fault(rules, card(entrant(1, 121, 0, 0.5) + "," + entrant(1, 121, 0, 0.5) +
                                           "," + scratched)),
              "");
    // Each case departs from the sound card in one respect. A rating of 120 disagrees with points
    // worth 121; a tied second starter must share rank 1, so rank 2 is wrong; chances of 0.5 and
    // 0.4 make only 0.9; 0.6 and 0.4 do make 1, but equal ratings call for equal chances.
    struct Case {
        std::string json, fault;
    } cases[] = {
        {"{", "the JSON does not parse"},
        {card(""), "race \"1\": no entrants"},
        {card(entrant(2, 121, 0)), "race \"1\": entrant 1: rank 2, not 1"},
        {card(entrant(1, 121, 3)), "race \"1\": entrant 1: 3 behind, not 0"},
        {card(entrant(1, 121, 0, 0.5) + "," + entrant(2, 121, 0, 0.5)),
         "race \"1\": entrant 2: rank 2, not 1"},
        {card(entrant(1, 120, 0)), "race \"1\": entrant 1: its points do not add up"},
        {card(entrant(1, 121, 0)).replace(card("").find("houndcap"), 8, "harncap"),
         "the JSON names another program"},
        {card(entrant(1, 121, 0, 0.5) + "," + entrant(1, 121, 0, 0.4)),
         "race \"1\": chances that do not add up to 1"},
        {card(entrant(1, 121, 0, 0.6) + "," + entrant(1, 121, 0, 0.4)),
         "race \"1\": a chance that is not the logit's"},
        {card(scratched + "," + entrant(1, 121, 0)),
         "race \"1\": entrant 2: a starter after a scratched entrant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Only the beginning is compared, so a fault may go on to give further detail without
        // breaking the case.
        EXPECT_TRUE(fuzz::json_fault(rules, c.json).starts_with(c.fault))
            << fuzz::json_fault(rules, c.json);
    }
}

TEST(CardFuzzChecks, ARefusalMustNameALineOfTheFile) {
    const auto file = bytes_of("a\nb\nc");  // three lines, the last without its end
    EXPECT_EQ(fuzz::refusal_fault("(standard input):3: bad\n(standard input):1: bad\n", file), "");
    EXPECT_EQ(fuzz::refusal_fault("(standard input):1: no header\n", {}), "");
    // Each text breaks one rule: something must be said, the line must lie between 1 and 3, the
    // input must be named as standard input, the message must not be blank and must end its line,
    // and no control character may reach the terminal, be it a raw escape or U+009B in UTF-8. That
    // last literal is split because a hex escape would otherwise take in the 2 that follows.
    for (const char* err : {"", "(standard input):4: past the end\n", "(standard input):0: x\n",
                            "(standard input): no line\n", "c.csv:1: another name\n",
                            "(standard input):1: no line end", "(standard input):2: \n",
                            "(standard input):2: \x1b[2J\n",
                            "(standard input):2: \xc2\x9b"
                            "2J\n"}) {
        SCOPED_TRACE(err);
        EXPECT_NE(fuzz::refusal_fault(err, file), "");
    }
    EXPECT_NE(fuzz::refusal_fault("(standard input):3: x\n", bytes_of("a\nb\n")), "");
}

}  // namespace
