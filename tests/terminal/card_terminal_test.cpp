// --card through the real programs on a pseudo-terminal: the animals typed in land in the card
// file as rows --rate ranks as the card screen shows them, a long race scrolls, P prints the
// card, a row is on disk before the question, and a damaged file is refused untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/pty_terminal.h"
#include "support/text_files.h"

namespace {

// The board's last line, below its rows: once it shows, the whole board has been written.
constexpr const char* kBoardDrawn = "R result   P print   Esc or Q: the menu";

using testing_support::slurp;
using testing_support::spit;
using testing_support::trimmed;

namespace fs = std::filesystem;
using testing_support::PtyTerminal;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

using testing_support::Ran;
using testing_support::run;

// One program and how to type its animals: the keys for one from its entry screen up to the
// question after the rating.
struct Program {
    const char* name;
    const char* binary;
    const char* another;  // the question after the rating
    const char* columns;  // a card file's header
    std::string (*keys)(const std::string& name, int n);
    std::string (*row)(const std::string& race, int n);  // a row of a card file
    std::vector<std::string> names;                      // three animals typed in
};

// Horse n: post 1 both races, half-mile 1:0n:0 (n = 0-4 in turn), final 2:00:0; the third
// ties the first.
std::string horse_keys(const std::string& name, int n) {
    return name + "\r\r\r10" + std::to_string(n % 2 * 3) + "0\x1bY\r";
}
std::string horse_row(const std::string& race, int n) {
    char row[96];
    std::snprintf(row, sizeof row, "%s,HORSE %d,1,,1,,1:0%d:%d,2:0%d:0,0,0,N,N,S\n", race.c_str(),
                  n, n % 5, n / 5 % 5, n / 5 % 5);
    return row;
}
std::string dog_keys(const std::string& name, int n) {
    return name + "\r" + (n % 2 ? "3200" : "3050") + "\x1bY\r";
}
// Dog n: last speed 30.00 + n / 2 s.
std::string dog_row(const std::string& race, int n) {
    char row[96];
    std::snprintf(row, sizeof row, "%s,%d DOG %d,%.2f,1,1,1,0,0,1,1,1,1,N,N\n", race.c_str(),
                  n % 8 + 1, n, 30.0 + n / 2.0);
    return row;
}

const Program kPrograms[] = {
    {"harncap",
     HARNCAP_BIN,
     "Handicap another Horse? (Y/N)",
     "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
     "lengths_gained,parked_out,driver_last,driver_this,class_move\n",
     horse_keys,
     horse_row,
     {"ALPHA", "BRAVO", "CHARLIE"}},
    {"houndcap",
     HOUNDCAP_BIN,
     "Handicap another dog? (Y/N)",
     "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,outside_remarks,"
     "first_turn_1,first_turn_2,first_turn_3,first_turn_4,beaten_favourite,top_kennel\n",
     dog_keys,
     dog_row,
     {"1 ALPHA", "2 BRAVO", "3 CHARLIE"}},
};

class CardTerminal : public ::testing::TestWithParam<Program> {
  protected:
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');
        dir =
            fs::temp_directory_path() / ("card_terminal_" + std::to_string(getpid()) + "_" + test);
        fs::remove_all(dir);
        fs::create_directories(dir);
        card = dir / "card.csv";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<PtyTerminal> start(std::vector<std::string> args,
                                       std::vector<std::string> env = {}) {
        PtyTerminal::Options opt;
        opt.args = {"--no-title", "--colour", "--card", card.string()};
        opt.args.insert(opt.args.end(), args.begin(), args.end());
        opt.env.insert(opt.env.end(), env.begin(), env.end());
        opt.env.push_back("HOME=" + dir.string());
        auto t = std::make_unique<PtyTerminal>(GetParam().binary, opt);
        EXPECT_TRUE(t->wait_text("4. Quit the Program")) << t->screen_text();
        return t;
    }
    // Menu key 1 and one animal typed in, up to the question after its rating.
    void type_animal(PtyTerminal& t, const std::string& name, int n, bool first) {
        t.send(first ? "1" : "Y");
        ASSERT_TRUE(t.wait_until(
            [&] { return t.screen_text().find(GetParam().another) == std::string::npos; }));
        t.send(GetParam().keys(name, n));
        ASSERT_TRUE(t.wait_text(GetParam().another)) << t.screen_text();
    }
    // The board's lines of starters: name, rating, points behind, win %.
    std::vector<std::vector<std::string>> card_lines(const PtyTerminal& t) {
        std::vector<std::vector<std::string>> out;
        for (int r = 5; r <= 19; ++r) {
            // From the post on: the mark before it is a character of three bytes.
            const std::string line = t.cells(r, 8, 67);
            if (trimmed(line).empty()) continue;
            out.push_back({trimmed(line.substr(6, 24)), trimmed(line.substr(30, 7)),
                           trimmed(line.substr(37, 7)), trimmed(line.substr(44, 7))});
        }
        return out;
    }

    fs::path dir, card;
};

TEST_P(CardTerminal, ThreeAnimalsAreKeptAndRankedAsRateRanksThem) {
    auto t = start({"--race", "5"});
    const auto& names = GetParam().names;
    for (int n = 0; n < 3; ++n) type_animal(*t, names[n], n, n == 0);
    EXPECT_EQ(lines_of(slurp(card)).size(), 4u) << slurp(card);
    t->send("N");
    ASSERT_TRUE(t->wait_text("-- Race 5")) << t->screen_text();
    ASSERT_TRUE(t->wait_text(kBoardDrawn)) << t->screen_text();
    const auto shown = card_lines(*t);
    ASSERT_EQ(shown.size(), 3u) << t->screen_text();

    const Ran rated = run(GetParam().binary, {"--rate", card.string(), "--format", "csv"});
    ASSERT_EQ(rated.status, 0) << rated.err;
    const auto rows = lines_of(rated.out);
    ASSERT_EQ(rows.size(), 4u) << rated.out;
    std::vector<std::string> ranks;
    for (size_t i = 0; i < 3; ++i) {
        std::vector<std::string> f;
        std::istringstream in(rows[i + 1]);
        for (std::string v; std::getline(in, v, ',');) f.push_back(v);
        ASSERT_GE(f.size(), 10u);
        EXPECT_EQ(f[0], "5");
        // The board's win % is the chance --rate gives, to a tenth of a per cent.
        char chance[16];
        std::snprintf(chance, sizeof chance, "%.1f", 100 * std::stod(f[f.size() - 7]));
        EXPECT_EQ(shown[i], (std::vector<std::string>{f[2], f[4], f[5], chance})) << rated.out;
        ranks.push_back(f[1]);
    }
    // The first and third share first place.
    EXPECT_EQ(ranks, (std::vector<std::string>{"1", "1", "3"}));
    EXPECT_EQ(shown[0][2], "0");
    EXPECT_EQ(shown[1][2], "0");

    t->send("q");
    ASSERT_TRUE(
        t->wait_until([&] { return t->screen_text().find("-- Race 5") == std::string::npos; }));
    ASSERT_TRUE(t->wait_text("4. Quit the Program"));
    t->send("4");
    EXPECT_EQ(t->wait_exit(), 0);
}

TEST_P(CardTerminal, ARaceLongerThanTheWindowScrolls) {
    std::string text = GetParam().columns;
    for (int n = 0; n < 19; ++n) text += GetParam().row("2", n);
    spit(card, text);
    auto t = start({});  // the file's last race
    type_animal(*t, GetParam().names[0], 0, true);
    t->send("N");
    ASSERT_TRUE(t->wait_text(" 1-15 of 20 ")) << t->screen_text();
    EXPECT_EQ(card_lines(*t).size(), 15u);
    const std::string first = t->cells(5, 8, 44);
    t->send("\x1b[6~");  // PgDn: the mark a page down, the list following it
    ASSERT_TRUE(t->wait_text(" 2-16 of 20 ")) << t->screen_text();
    EXPECT_NE(t->cells(5, 8, 44), first);
    t->send("\x1b[F");  // End
    ASSERT_TRUE(t->wait_text(" 6-20 of 20 ")) << t->screen_text();
    t->send("\x1b[5~");  // PgUp
    ASSERT_TRUE(t->wait_text(" 5-19 of 20 ")) << t->screen_text();
    t->send("\x1b[5~");
    ASSERT_TRUE(t->wait_text(" 1-15 of 20 ")) << t->screen_text();
    EXPECT_EQ(t->cells(5, 8, 44), first);
    t->send("q");
    ASSERT_TRUE(t->wait_until([&] { return t->screen_text().find("of 20") == std::string::npos; }));
    ASSERT_TRUE(t->wait_text("4. Quit the Program"));
    EXPECT_EQ(lines_of(slurp(card)).size(), 21u);
}

TEST_P(CardTerminal, PPrintsTheRankedCardThroughThePrinter) {
    const fs::path paper = dir / "paper.txt";
    auto t = start({}, {"HANDICAP_PRINTER=file:" + paper.string()});
    for (int n = 0; n < 3; ++n) type_animal(*t, GetParam().names[n], n, n == 0);
    t->send("N");
    ASSERT_TRUE(t->wait_text("-- Race 1")) << t->screen_text();
    t->send("p");
    ASSERT_TRUE(t->wait_text("The race card went to ")) << t->screen_text();
    // The board says where it went, and stays.
    EXPECT_NE(t->screen_text().find("-- Race 1"), std::string::npos) << t->screen_text();
    t->send("q");
    EXPECT_TRUE(t->wait_text("4. Quit the Program"));
    const fs::path fixture =
        fs::path(CARD_FIXTURES_DIR) / (std::string(GetParam().name) + "-printed-card.txt");
    EXPECT_EQ(slurp(paper), slurp(fixture)) << "printed:\n" << slurp(paper);
    t->send("4");
    EXPECT_EQ(t->wait_exit(), 0);
}

TEST_P(CardTerminal, TheRowIsOnDiskWhenTheQuestionAppears) {
    auto t = start({"--race", "Heat 2"});
    type_animal(*t, GetParam().names[1], 1, true);
    kill(t->pid(), SIGKILL);
    t->wait_exit();
    const auto rows = lines_of(slurp(card));
    ASSERT_EQ(rows.size(), 2u) << slurp(card);
    EXPECT_EQ(rows[0] + "\n", GetParam().columns);
    EXPECT_EQ(rows[1].rfind("Heat 2," + GetParam().names[1] + ",", 0), 0u) << rows[1];
    const Ran rated = run(GetParam().binary, {"--rate", card.string()});
    EXPECT_EQ(rated.status, 0) << rated.err;
}

TEST_P(CardTerminal, ADamagedFileIsRefusedAtTheStartAndLeftAsItWas) {
    const std::string damaged =
        std::string(GetParam().columns) + GetParam().row("1", 0) + "1,\"never closed\n";
    spit(card, damaged);
    const Ran rated = run(GetParam().binary, {"--rate", card.string()});
    const Ran kept = run(GetParam().binary, {"--card", card.string()});
    EXPECT_EQ(rated.status, 65);
    EXPECT_EQ(kept.status, 65);
    EXPECT_FALSE(kept.err.empty());
    EXPECT_EQ(kept.err, rated.err);
    EXPECT_EQ(kept.out, "");
    EXPECT_EQ(slurp(card), damaged);
    // On a terminal too: nothing drawn, nothing written.
    PtyTerminal::Options opt;
    opt.args = {"--card", card.string()};
    PtyTerminal t(GetParam().binary, opt);
    EXPECT_EQ(t.wait_exit(), 65);
    EXPECT_EQ(slurp(card), damaged);
}

TEST_P(CardTerminal, RaceWithoutCardAndCardWithRateAreUsageErrors) {
    const Ran race = run(GetParam().binary, {"--race", "3"});
    EXPECT_EQ(race.status, 2);
    EXPECT_NE(race.err.find("'--race'"), std::string::npos) << race.err;
    EXPECT_EQ(std::count(race.err.begin(), race.err.end(), '\n'), 1);
    const Ran both = run(GetParam().binary, {"--card", card.string(), "--rate", card.string()});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(std::count(both.err.begin(), both.err.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(card));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CardTerminal, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The night, race by race, as a user sees it: a card of three races opened at its board with
// --board; PgDn and PgUp go from race to race, P prints and comes back to the board.
TEST_P(CardTerminal, PgDnAndPgUpGoFromRaceToRaceAndPComesBackToTheBoard) {
    std::string text = GetParam().columns;
    for (int n = 0; n < 6; ++n) text += GetParam().row(std::to_string(n / 2 + 1), n);
    spit(card, text);
    const fs::path paper = dir / "paper.txt";
    PtyTerminal::Options opt;
    opt.args = {"--no-title", "--colour", "--card", card.string(), "--race", "1", "--board"};
    opt.env.push_back("HOME=" + dir.string());
    opt.env.push_back("HANDICAP_PRINTER=file:" + paper.string());
    PtyTerminal t(GetParam().binary, opt);
    ASSERT_TRUE(t.wait_text("-- Race 1 ")) << t.screen_text();
    ASSERT_TRUE(t.wait_text(" race 1 of 3 ")) << t.screen_text();
    t.send("\x1b[6~");  // PgDn
    ASSERT_TRUE(t.wait_text(" race 2 of 3 ")) << t.screen_text();
    EXPECT_NE(t.screen_text().find("-- Race 2 "), std::string::npos);
    t.send("\x1b[6~");
    ASSERT_TRUE(t.wait_text(" race 3 of 3 ")) << t.screen_text();
    t.send("\x1b[5~");  // PgUp
    ASSERT_TRUE(t.wait_text(" race 2 of 3 ")) << t.screen_text();
    t.send("p");
    ASSERT_TRUE(t.wait_text("The race card went to ")) << t.screen_text();
    EXPECT_NE(t.screen_text().find(" race 2 of 3 "), std::string::npos) << t.screen_text();
    EXPECT_NE(slurp(paper).find("Race 2"), std::string::npos) << slurp(paper);
    t.send("q");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(slurp(card), text);
}

// A row another program appends shows on the open board by itself: no key is sent.
TEST_P(CardTerminal, ARowAppendedByAnotherProgramShowsWithoutAKey) {
    std::string text = GetParam().columns;
    for (int n = 0; n < 2; ++n) text += GetParam().row("1", n);
    spit(card, text);
    PtyTerminal::Options opt;
    opt.args = {"--no-title", "--colour", "--card", card.string(), "--board"};
    opt.env.push_back("HOME=" + dir.string());
    PtyTerminal t(GetParam().binary, opt);
    ASSERT_TRUE(t.wait_text(kBoardDrawn)) << t.screen_text();
    const std::string late = GetParam().row("1", 9);
    const std::string name = late.substr(2, late.find(',', 2) - 2);
    EXPECT_EQ(t.screen_text().find(name), std::string::npos);
    std::ofstream(card, std::ios::binary | std::ios::app) << late;
    ASSERT_TRUE(t.wait_text(name)) << t.screen_text();
    EXPECT_TRUE(t.wait_text("The card changed on disk")) << t.screen_text();
    t.send("q");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
}

// A row the card cannot take (here its folder has gone) is held in the held rows' file the
// moment it is refused, the bottom line says where, and the card's next start puts it on.
TEST_P(CardTerminal, ARowTheCardCannotTakeIsHeldAtOnceAndGoesOnAtTheNextStart) {
    const fs::path folder = dir / "night";
    fs::create_directories(folder);
    card = folder / "card.csv";
    const std::string held_name = std::string(GetParam().name) + "-held-card-rows.csv";
    const fs::path held = dir / held_name;
    const std::string animal = GetParam().names[0];
    {
        auto t = start({});
        fs::remove_all(folder);
        type_animal(*t, animal, 0, true);
        EXPECT_EQ(t->cells(25, 1, 80).find("Held in ~/" + held_name + ", not on the card: "), 0u)
            << t->screen_text();
        // On disk already: the run ends here without a word.
        EXPECT_NE(slurp(held).find("," + animal + ","), std::string::npos) << slurp(held);
        kill(t->pid(), SIGKILL);
        t->wait_exit();
    }
    struct stat st {};
    ASSERT_EQ(stat(held.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    fs::create_directories(folder);
    auto t = start({});
    EXPECT_TRUE(t->wait_text("1 row held in ~/" + held_name + " is on the card now."))
        << t->screen_text();
    const auto rows = lines_of(slurp(card));
    ASSERT_EQ(rows.size(), 2u) << slurp(card);
    EXPECT_EQ(rows[1].rfind("1," + animal + ",", 0), 0u) << rows[1];
    EXPECT_EQ(lines_of(slurp(held)).size(), 1u) << slurp(held);
    t->send("4");
    EXPECT_EQ(t->wait_exit(), 0);
}

// The README's worked example, key for key: the file it shows and the card.
TEST(CardReadme, TheWorkedExampleGivesTheFileAndTheCardShown) {
    const fs::path dir = fs::temp_directory_path() / ("card_readme_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path card = dir / "tonight.csv";
    PtyTerminal::Options opt;
    opt.args = {"--no-title", "--colour", "--card", card.string(), "--race", "3"};
    PtyTerminal t(HARNCAP_BIN, opt);
    ASSERT_TRUE(t.wait_text("4. Quit the Program"));
    t.send("1");
    ASSERT_TRUE(t.wait_text("Name of the horse"));
    t.send("SILVER STAR\r9\r");
    ASSERT_TRUE(t.wait_text("Was the horse in the second tier"));
    t.send("y2\r102320313\r2NYD\x1b");
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    t.send("Y\r");  // and no track variant
    ASSERT_TRUE(t.wait_text("Handicap another Horse? (Y/N)"));
    EXPECT_NE(t.screen_text().find("The rating of this horse is 230"), std::string::npos);
    t.send("Y");
    ASSERT_TRUE(t.wait_until(
        [&] { return t.screen_text().find("Handicap another") == std::string::npos; }));
    t.send("LUCKY, THE LAD\r4\r5\r101020121\r0YYS\x1b");
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    t.send("Y\r");  // and no track variant
    ASSERT_TRUE(t.wait_text("Handicap another Horse? (Y/N)"));
    t.send("Y");
    ASSERT_TRUE(t.wait_until(
        [&] { return t.screen_text().find("Handicap another") == std::string::npos; }));
    t.send("BIG TIME BOB\r7\r3\r059220015\r3NYS\x1b");
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    t.send("Y\r");  // and no track variant
    ASSERT_TRUE(t.wait_text("Handicap another Horse? (Y/N)"));
    EXPECT_EQ(slurp(card),
              "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
              "lengths_gained,parked_out,driver_last,driver_this,class_move\n"
              "3,SILVER STAR,9,2,2,,1:02:3,2:03:1,3,2,N,Y,D\n"
              "3,\"LUCKY, THE LAD\",4,,5,,1:01:0,2:01:2,1,0,Y,Y,S\n"
              "3,BIG TIME BOB,7,,3,,0:59:2,2:00:1,5,3,N,Y,S\n");
    t.send("N");
    ASSERT_TRUE(t.wait_text("harncap -- Race 3"));
    ASSERT_TRUE(t.wait_text(kBoardDrawn)) << t.screen_text();
    EXPECT_EQ(t.cells(3, 8, 44), "Post  Name                     Rating Behind");
    EXPECT_EQ(t.cells(5, 8, 44), "   3  BIG TIME BOB                302      0");
    EXPECT_EQ(t.cells(6, 8, 44), "   2  SILVER STAR                 230     72");
    EXPECT_EQ(t.cells(7, 8, 44), "   5  LUCKY, THE LAD              212     90");
    t.send("q");
    ASSERT_TRUE(t.wait_text("4. Quit the Program"));
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
    fs::remove_all(dir);
}

}  // namespace
