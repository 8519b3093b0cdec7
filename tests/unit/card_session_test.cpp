// The race kept by --card: which race the rows go under, how they are written so that the file
// still reads as a card, what is refused at the start, and a row never left half written.
#include "card/card_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "card/rate_file.h"
#include "harness/horse_card.h"
#include "hound/dog_card.h"
#include "support/memory_card.h"
#include "support/unlocked_appender.h"

namespace {

namespace fs = std::filesystem;

using testing_support::MemoryStore;

const std::string kHeader =
    "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
    "lengths_gained,parked_out,driver_last,driver_this,class_move";

// A horse as the entry screen gives it: its name and the defaults but for the fields given.
card::CardRow horse(std::string name, std::vector<card::CardValue> change = {}) {
    card::CardRow row = {{"horse_name", std::move(name)},
                         {"post_last", "1"},
                         {"post_this", "1"},
                         {"half_time", "1:00:0"},
                         {"final_time", "2:00:0"},
                         {"lengths_gained", "0"},
                         {"parked_out", "0"},
                         {"driver_last", "N"},
                         {"driver_this", "N"},
                         {"class_move", "S"},
                         {"tier_last", ""},
                         {"tier_this", ""}};
    for (const card::CardValue& c : change)
        for (card::CardValue& v : row)
            if (v.column == c.column) v.value = c.value;
    return row;
}

std::vector<std::string> names(const card::Race& race) {
    std::vector<std::string> out;
    for (const card::Placing& p : race.placings) out.push_back(p.entrant.name);
    return out;
}

TEST(CardSession, RowsGoUnderTheRaceInTheFilesOwnShape) {
    struct Case {
        const char* what;
        std::string existing;
        std::optional<std::string> race;
        card::CardRow row;
        std::string appended;  // what the file gains, header included for a new one
        std::string race_name;
        std::vector<std::string> entrants;
    };
    const std::string a = "3,OLD,1,,1,,1:01:0,2:00:0,0,0,N,N,S";
    const std::string b = "4,LATER,1,,1,,1:02:0,2:00:0,0,0,N,N,S";
    const Case cases[] = {
        {"a new file: its header, race 1",
         "",
         std::nullopt,
         horse("NEW"),
         kHeader + "\n1,NEW,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n",
         "1",
         {"NEW"}},
        {"the file's last race, with its entrants",
         kHeader + "\n" + a + "\n" + b + "\n",
         std::nullopt,
         horse("NEW"),
         "4,NEW,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n",
         "4",
         {"NEW", "LATER"}},
        {"the race asked for",
         kHeader + "\n" + a + "\n" + b + "\n",
         "3",
         horse("NEW"),
         "3,NEW,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n",
         "3",
         {"NEW", "OLD"}},
        {"a race not yet in the file, quoted where CSV needs it",
         kHeader + "\n" + a + "\n",
         "Heat 2, \"B\"",
         horse("LUCKY, THE LAD", {{"post_last", "9"}, {"tier_last", "2"}}),
         "\"Heat 2, \"\"B\"\"\",\"LUCKY, THE LAD\",9,2,1,,1:00:0,2:00:0,0,0,N,N,S\n",
         "Heat 2, \"B\"",
         {"LUCKY, THE LAD"}},
        {"CRLF line ends kept",
         kHeader + "\r\n" + a + "\r\n",
         std::nullopt,
         horse("NEW"),
         "3,NEW,1,,1,,1:00:0,2:00:0,0,0,N,N,S\r\n",
         "3",
         {"NEW", "OLD"}},
        {"a last line without its end gets one first",
         kHeader + "\n" + a,
         std::nullopt,
         horse("NEW"),
         "\n3,NEW,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n",
         "3",
         {"NEW", "OLD"}},
        {"a header alone: race 1",
         kHeader + "\n",
         std::nullopt,
         horse("NEW"),
         "1,NEW,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n",
         "1",
         {"NEW"}},
        {"the file's column order, no race column, no tier columns",
         "class_move,horse_name,final_time,half_time,post_this,post_last,lengths_gained,"
         "parked_out,driver_last,driver_this\nU,OLD,2:00:0,1:04:0,1,1,0,0,N,N\n",
         std::nullopt,
         horse("NEW"),
         "S,NEW,2:00:0,1:00:0,1,1,0,0,N,N\n",
         "1",
         {"NEW", "OLD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = c.existing;
        auto started = card::CardSession::start("c.csv", c.race, harness::horse_card_rules(),
                                                std::make_unique<MemoryStore>(&file));
        ASSERT_TRUE(std::holds_alternative<card::CardSession>(started));
        auto& session = std::get<card::CardSession>(started);
        EXPECT_EQ(session.keep(c.row), "");
        EXPECT_EQ(file.substr(0, c.existing.size()), c.existing);
        EXPECT_EQ(file.substr(c.existing.size()), c.appended);
        EXPECT_EQ(session.race_name(), c.race_name);
        EXPECT_EQ(names(session.race()), c.entrants);
        EXPECT_EQ(session.kept(), 1);
        // What is written reads back as a card, the new entrant in its race.
        auto read = card::read_card(file, "c.csv", harness::horse_card_rules());
        ASSERT_TRUE(std::holds_alternative<std::vector<card::Race>>(read)) << file;
    }
}

TEST(CardSession, ANewHorseCardNamesEveryColumnOnce) {
    const auto& rules = harness::horse_card_rules();
    std::vector<std::string_view> all(rules.columns.begin(), rules.columns.end());
    all.insert(all.end(), rules.optional.begin(), rules.optional.end());
    std::vector<std::string_view> header(rules.header.begin(), rules.header.end());
    std::sort(all.begin(), all.end());
    std::sort(header.begin(), header.end());
    EXPECT_EQ(header, all);
}

TEST(CardSession, WhatCannotBeKeptIsRefusedAtTheStart) {
    struct Case {
        const char* what;
        std::string existing;
        std::optional<std::string> race;
        int exit_code;
    };
    const Case cases[] = {
        {"malformed CSV", kHeader + "\n3,\"OPEN\n", std::nullopt, card::kExitDataError},
        {"a refused value", kHeader + "\n3,X,1,,1,,0:10:0,2:00:0,0,0,N,N,S\n", std::nullopt,
         card::kExitDataError},
        // A column of the user's own is read past, but not one in the place of a missing one.
        {"a misspelt column", kHeader.substr(0, kHeader.size() - 4) + "mve\n", std::nullopt,
         card::kExitDataError},
        {"another race without a race column",
         "horse_name,post_last,post_this,half_time,final_time,lengths_gained,parked_out,"
         "driver_last,driver_this,class_move\n",
         "2", card::kExitDataError},
        {"an empty race name", "", "", 2},
        {"a race name with a control character", "", "3\x1b[2J", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = c.existing;
        auto started = card::CardSession::start("c.csv", c.race, harness::horse_card_rules(),
                                                std::make_unique<MemoryStore>(&file));
        ASSERT_TRUE(std::holds_alternative<card::CardRefusal>(started));
        const auto& refused = std::get<card::CardRefusal>(started);
        EXPECT_EQ(refused.exit_code, c.exit_code);
        EXPECT_FALSE(refused.lines.empty());
        EXPECT_EQ(file, c.existing);
        // The messages of --rate, word for word.
        if (c.exit_code == card::kExitDataError && c.race == std::nullopt) {
            auto read = card::read_card(c.existing, "c.csv", harness::horse_card_rules());
            EXPECT_EQ(refused.lines, std::get<std::vector<std::string>>(read));
        }
    }
}

TEST(CardSession, ARowTheCardWouldRefuseIsNotWritten) {
    std::string file;
    auto started = card::CardSession::start("c.csv", std::nullopt, hound::dog_card_rules(),
                                            std::make_unique<MemoryStore>(&file));
    auto& session = std::get<card::CardSession>(started);
    const std::string header = file;
    // A name with a symbol in it, which no name holds.
    const card::CardRow row = {{"dog_name",
                                "1 \xE2\x99\xA5"
                                "CLAIR"},
                               {"last_speed", "30.00"},
                               {"last_class", "1"},
                               {"tonight_class", "1"},
                               {"box", "1"},
                               {"inside_remarks", "0"},
                               {"outside_remarks", "0"},
                               {"first_turn_1", "1"},
                               {"first_turn_2", "1"},
                               {"first_turn_3", "1"},
                               {"first_turn_4", "1"},
                               {"beaten_favourite", "N"},
                               {"top_kennel", "N"}};
    EXPECT_NE(session.keep(row).find("dog_name"), std::string::npos);
    EXPECT_EQ(file, header);
    EXPECT_EQ(session.kept(), 0);
    EXPECT_TRUE(session.race().placings.empty());
}

struct KeptCardFile : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("card_session_" + std::to_string(getpid()));
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(KeptCardFile, OnlyARegularFileIsOpenedAndANewOneGetsItsHeaderAtOnce) {
    const fs::path fifo = dir / "fifo", missing = dir / "no" / "card.csv", made = dir / "new.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {fifo, dir, missing}) {
        auto opened = card::open_card_file(p, std::nullopt, harness::horse_card_rules());
        ASSERT_TRUE(std::holds_alternative<card::CardRefusal>(opened)) << p;
        EXPECT_EQ(std::get<card::CardRefusal>(opened).exit_code, card::kExitNoInput) << p;
    }
    EXPECT_FALSE(fs::exists(missing));
    auto opened = card::open_card_file(made, std::nullopt, harness::horse_card_rules());
    ASSERT_TRUE(std::holds_alternative<card::CardSession>(opened));
    EXPECT_EQ(slurp(made), kHeader + "\n");
    EXPECT_EQ(std::get<card::CardSession>(opened).keep(horse("FIRST")), "");
    EXPECT_EQ(slurp(made), kHeader + "\n1,FIRST,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n");
}

TEST_F(KeptCardFile, ARowThatDoesNotFitIsTakenBackWhole) {
    const fs::path path = dir / "card.csv";
    auto opened = card::open_card_file(path, std::nullopt, harness::horse_card_rules());
    auto& session = std::get<card::CardSession>(opened);
    const std::string before = slurp(path);
    // Room for part of the row only: the write stops short, then fails.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = before.size() + 10;
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string why = session.keep(horse("TOO LONG FOR THE ROOM LEFT"));
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(slurp(path), before);
    EXPECT_EQ(session.kept(), 0);
    // Held, not dropped: it goes in whole before the next one, which goes in whole.
    EXPECT_EQ(session.held(), 1);
    EXPECT_EQ(session.keep(horse("NEXT")), "");
    EXPECT_EQ(slurp(path), before + "1,TOO LONG FOR THE ROOM LEFT,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n" +
                               "1,NEXT,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n");
}

}  // namespace

namespace {

TEST_F(KeptCardFile, TwoRunsOnOneFileKeepEachOthersRows) {
    const fs::path path = dir / "card.csv";
    auto first = card::open_card_file(path, "5", harness::horse_card_rules());
    auto second = card::open_card_file(path, "5", harness::horse_card_rules());
    auto& a = std::get<card::CardSession>(first);
    auto& b = std::get<card::CardSession>(second);
    EXPECT_EQ(a.keep(horse("FROM A")), "");
    EXPECT_EQ(b.keep(horse("FROM B")), "");
    EXPECT_EQ(a.keep(horse("A AGAIN")), "");
    const std::string text = slurp(path);
    EXPECT_EQ(text, kHeader + "\n5,FROM A,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n" +
                        "5,FROM B,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n" +
                        "5,A AGAIN,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n");
}

TEST_F(KeptCardFile, ANewFileThatCannotTakeItsHeaderIsNotLeftBehind) {
    const fs::path path = dir / "card.csv";
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &limit);
    auto opened = card::open_card_file(path, std::nullopt, harness::horse_card_rules());
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    ASSERT_TRUE(std::holds_alternative<card::CardRefusal>(opened));
    EXPECT_EQ(std::get<card::CardRefusal>(opened).exit_code, card::kExitWriteFailed);
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace

namespace {

// An editor or a spreadsheet saves by writing a new file and renaming it over the old one; a
// file is deleted, emptied or put elsewhere: each next row goes into the file at the path.
TEST_F(KeptCardFile, EachRowGoesIntoTheFileNowAtThePath) {
    const fs::path path = dir / "card.csv";
    const std::string row_a = "1,A,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n";
    const std::string row_b = "1,B,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n";
    const std::string edited = kHeader + "\r\n1,EDITED,1,,1,,1:01:0,2:00:0,0,0,N,N,S\r\n";
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        std::string after;  // the file at the path once B is kept
    } cases[] = {
        {"saved over by an editor",
         [&] {
             std::ofstream(dir / "saved.tmp", std::ios::binary) << edited;
             fs::rename(dir / "saved.tmp", path);
         },
         edited + "1,B,1,,1,,1:00:0,2:00:0,0,0,N,N,S\r\n"},
        {"deleted", [&] { fs::remove(path); }, kHeader + "\n" + row_b},
        {"emptied", [&] { fs::resize_file(path, 0); }, kHeader + "\n" + row_b},
        {"moved away, another card put there",
         [&] {
             fs::rename(path, dir / "old.csv");
             std::ofstream(path, std::ios::binary) << kHeader << "\n";
         },
         kHeader + "\n" + row_b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path);
        auto opened = card::open_card_file(path, std::nullopt, harness::horse_card_rules());
        auto& session = std::get<card::CardSession>(opened);
        ASSERT_EQ(session.keep(horse("A")), "");
        EXPECT_EQ(slurp(path), kHeader + "\n" + row_a);
        c.meanwhile();
        ASSERT_EQ(session.keep(horse("B")), "");
        EXPECT_EQ(slurp(path), c.after);
        EXPECT_EQ(session.held(), 0);
    }
}

// Where nothing can take the row (something that is no file put at the path), it is held and
// goes in with the next one that can.
TEST_F(KeptCardFile, ARowThatCannotReachTheCardIsHeldUntilItCan) {
    const fs::path path = dir / "card.csv";
    auto opened = card::open_card_file(path, std::nullopt, harness::horse_card_rules());
    auto& session = std::get<card::CardSession>(opened);
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const std::string why = session.keep(horse("HELD"));
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    EXPECT_EQ(session.held(), 1);
    EXPECT_EQ(session.held_card(), kHeader + "\n1,HELD,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n");
    EXPECT_EQ(names(session.race()), std::vector<std::string>{"HELD"});
    fs::remove(path);
    ASSERT_EQ(session.keep(horse("NEXT")), "");
    EXPECT_EQ(session.held(), 0);
    EXPECT_EQ(slurp(path), kHeader + "\n1,HELD,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n" +
                               "1,NEXT,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n");
    EXPECT_EQ(session.kept(), 2);
}

// Two runs starting on one new file at the same moment: one header, whichever came first.
TEST_F(KeptCardFile, RunsStartingTogetherOnANewFileWriteOneHeader) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = dir / ("new" + std::to_string(attempt) + ".csv");
        pid_t runs[2];
        for (pid_t& run : runs) {
            run = fork();
            if (run == 0) {
                auto opened = card::open_card_file(path, std::nullopt, harness::horse_card_rules());
                _exit(std::holds_alternative<card::CardSession>(opened) ? 0 : 1);
            }
        }
        for (pid_t run : runs) {
            int status = -1;
            waitpid(run, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ASSERT_EQ(slurp(path), kHeader + "\n") << "attempt " << attempt;
    }
}

// A card made without the tier columns takes a horse on post 9 all the same: the columns are
// added, empty for the rows before.
TEST_F(KeptCardFile, ACardWithoutTheTierColumnsGainsThemForAHorseThatNeedsThem) {
    const fs::path path = dir / "old.csv";
    const std::string old_header =
        "race,horse_name,post_last,post_this,half_time,final_time,lengths_gained,parked_out,"
        "driver_last,driver_this,class_move";
    std::ofstream(path, std::ios::binary) << old_header << "\n1,OLD,1,1,1:00:0,2:00:0,0,0,N,N,S\n";
    auto opened = card::open_card_file(path, std::nullopt, harness::horse_card_rules());
    auto& session = std::get<card::CardSession>(opened);
    ASSERT_EQ(session.keep(horse("WIDE", {{"post_last", "9"}, {"tier_last", "2"}})), "");
    EXPECT_EQ(slurp(path), old_header + ",tier_last\n1,OLD,1,1,1:00:0,2:00:0,0,0,N,N,S,\n" +
                               "1,WIDE,9,1,1:00:0,2:00:0,0,0,N,N,S,2\n");
    EXPECT_EQ(names(session.race()), (std::vector<std::string>{"WIDE", "OLD"}));
}

// Two runs keeping one race see each other's entrants when the race is shown.
TEST_F(KeptCardFile, TheRaceShownHoldsWhatAnotherRunKeptMeanwhile) {
    const fs::path path = dir / "card.csv";
    auto first = card::open_card_file(path, "2", harness::horse_card_rules());
    auto second = card::open_card_file(path, "2", harness::horse_card_rules());
    ASSERT_EQ(std::get<card::CardSession>(first).keep(horse("MINE")), "");
    ASSERT_EQ(std::get<card::CardSession>(second).keep(horse("THEIRS")), "");
    EXPECT_EQ(names(std::get<card::CardSession>(first).race()),
              (std::vector<std::string>{"MINE", "THEIRS"}));
}

}  // namespace

namespace {

// --- The whole card, as the race board keeps it ----------------------------------------------

// What a race shows: each entrant's line, name, rating and columns of the night, starters in
// their order, then the scratched.
std::string race_shown(const card::Race& race) {
    std::string out;
    auto add = [&](const card::Entrant& e, const std::string& rank) {
        out += rank + " " + std::to_string(e.line) + " " + e.name + " " +
               std::to_string(e.rating()) + (e.scratched ? " S" : "") +
               (e.morning_line ? " ml" + std::to_string(*e.morning_line) : "") +
               (e.odds ? " o" + std::to_string(*e.odds) : "") +
               (e.finish ? " f" + std::to_string(*e.finish) : "") + "\n";
    };
    for (const card::Placing& p : race.placings) add(p.entrant, std::to_string(p.rank));
    for (const card::Entrant& e : race.scratched) add(e, "-");
    return out;
}

// The card as the session holds it after its changes, and as a fresh session reads the same
// text: the same races, in the same order, each entrant on its line.
std::string whole_card(card::CardSession& s) {
    std::string out;
    for (const card::RaceSummary& r : s.races())
        out += "Race " + r.name + " " + std::to_string(r.entrants) + " " +
               std::to_string(r.scratched) + (r.result ? " result" : "") + "\n" +
               race_shown(s.race_named(r.name));
    return out;
}

// A column the card lacks goes where a spreadsheet left empty cells at the end of the header,
// when nothing stands under them, so that they stay at the end; else after the last cell. No
// row loses a cell either way.
TEST(WholeCard, AColumnAddedTakesTheHeadersEmptyCellsAtTheEndWhereNothingIsUnderThem) {
    const std::string horse = "1,ALPHA,1,,1,,1:00:0,2:00:0,0,0,N,N,S";
    struct Case {
        const char* header_end;  // after the program's columns
        const char* row_end;     // after the row's
        const char* header_after;
        const char* row_after;
    } cases[] = {
        {",notes,,", ",x,,", ",notes,odds,", ",x,5-2,"},
        {",notes,,", ",x", ",notes,odds,", ",x,5-2,"},
        {",notes,", ",x,", ",notes,odds", ",x,5-2"},
        // Something under an empty header cell: it is kept, and the column goes after it.
        {",notes,,", ",x,,kept", ",notes,,,odds", ",x,,kept,5-2"},
        {"", "", ",odds", ",5-2"},
        {",notes", ",x", ",notes,odds", ",x,5-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header_end) + " / " + c.row_end);
        std::string file = kHeader + c.header_end + "\n" + horse + c.row_end + "\n";
        auto started = card::CardSession::start("c.csv", "1", harness::horse_card_rules(),
                                                std::make_unique<MemoryStore>(&file));
        auto& session = std::get<card::CardSession>(started);
        const card::Race race = session.race_named("1");
        ASSERT_EQ(race.placings.size(), 1u);
        const card::RowChange odds{race.placings[0].entrant.line, {{"odds", "5-2"}}};
        EXPECT_EQ(session.change({&odds, 1}), "");
        EXPECT_EQ(file, kHeader + c.header_after + "\n" + horse + c.row_after + "\n");
    }
}

// Changes of every kind made one after another on a card of several races, the rows of a
// spreadsheet's column among them: after each, the races the session shows are those a fresh
// reading of the file gives, so that what the session follows of the file never drifts from it.
TEST(WholeCard, EveryChangeLeavesTheCardAsAFreshReadingOfItsFileShowsIt) {
    for (unsigned seed : {32u, 33u, 34u, 35u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::string file = kHeader + ",notes\n";
        for (int n = 0; n < 24; ++n)
            file += std::to_string(n % 4 + 1) + ",HORSE " + std::to_string(n) + "," +
                    std::to_string(n % 9 + 1) + "," + (n % 9 + 1 >= 9 ? "1" : "") + "," +
                    std::to_string(n % 7 + 1) + ",,1:0" + std::to_string(n % 10) +
                    ":0,2:00:0,0,0,N,N,S," + (n % 3 ? "\"a, b\"" : "") + "\n";
        auto started = card::CardSession::start("c.csv", "2", harness::horse_card_rules(),
                                                std::make_unique<MemoryStore>(&file));
        auto& session = std::get<card::CardSession>(started);
        const char* const kPrices[] = {"5-2", "EVEN", "3.50", ""};
        for (int step = 0; step < 200; ++step) {
            const auto races = session.races();
            ASSERT_FALSE(races.empty());
            const card::Race race = session.race_named(
                races[std::uniform_int_distribution<size_t>(0, races.size() - 1)(random)].name);
            std::vector<const card::Entrant*> all;
            for (const auto& p : race.placings) all.push_back(&p.entrant);
            for (const auto& e : race.scratched) all.push_back(&e);
            const card::Entrant& e =
                *all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(random)];
            const int kind = std::uniform_int_distribution<int>(0, 5)(random);
            SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(kind));
            std::string why;
            switch (kind) {
                case 0: {
                    const card::RowChange c{e.line, {{"scratched", e.scratched ? "" : "Y"}}};
                    why = session.change({&c, 1});
                    break;
                }
                case 1:
                case 2: {
                    const card::RowChange c{
                        e.line, {{kind == 1 ? "morning_line" : "odds", kPrices[step % 4]}}};
                    why = session.change({&c, 1});
                    break;
                }
                case 3: {
                    std::vector<card::RowChange> result;
                    int place = 0;
                    for (const auto& p : race.placings)
                        result.push_back({p.entrant.line,
                                          {{"finish", step % 2 ? std::to_string(++place) : ""},
                                           {"win_odds", step % 2 && place == 1 ? "4.20" : ""}}});
                    why = session.change(result);
                    break;
                }
                case 4:
                    if (session.races().size() > 1 || all.size() > 1) {
                        const card::RowChange c{e.line, {}, true};
                        why = session.change({&c, 1});
                    }
                    break;
                default:
                    // Now and then into a race the card has not had.
                    session.choose_race(step % 7 == 0 ? "NEW RACE " + std::to_string(step)
                                                      : race.name);
                    why = session.keep(horse("NEW " + std::to_string(step)));
            }
            // A finisher cannot be scratched: the card's own rule, and nothing changed.
            if (why.find("did not run") == std::string::npos) {
                ASSERT_EQ(why, "");
            }
            std::string again = file;
            auto fresh = card::CardSession::start("c.csv", "2", harness::horse_card_rules(),
                                                  std::make_unique<MemoryStore>(&again));
            ASSERT_TRUE(std::holds_alternative<card::CardSession>(fresh)) << file;
            ASSERT_EQ(whole_card(session), whole_card(std::get<card::CardSession>(fresh))) << file;
            // The spreadsheet's column keeps its bytes in every row it had them in.
            ASSERT_EQ(session.read_again(), card::CardSession::Reading::same);
        }
        EXPECT_NE(file.find("\"a, b\""), std::string::npos);
    }
}

// A card moved away or deleted under the board is said to be gone, a change is refused, and
// nothing is made in its place; put back, it is read again.
TEST_F(KeptCardFile, ACardThatHasGoneIsSaidToBeAndNothingIsMadeInItsPlace) {
    const fs::path path = dir / "card.csv", away = dir / "away.csv";
    std::ofstream(path, std::ios::binary) << kHeader << "\n1,KEPT,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n";
    auto opened = card::open_card_file(path, std::nullopt, harness::horse_card_rules());
    auto& session = std::get<card::CardSession>(opened);
    EXPECT_EQ(session.read_again(), card::CardSession::Reading::same);
    fs::rename(path, away);
    EXPECT_EQ(session.read_again(), card::CardSession::Reading::gone);
    EXPECT_TRUE(session.gone());
    const card::RowChange scratch{2, {{"scratched", "Y"}}};
    const std::string why = session.change({&scratch, 1});
    EXPECT_NE(why.find("the card is gone"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(path));
    // What it last held is still there to show.
    EXPECT_EQ(names(session.race_named("1")), std::vector<std::string>{"KEPT"});
    fs::rename(away, path);
    EXPECT_EQ(session.read_again(), card::CardSession::Reading::read_again);
    EXPECT_FALSE(session.gone());
    EXPECT_EQ(session.change({&scratch, 1}), "");
    EXPECT_NE(slurp(path).find(",Y\n"), std::string::npos) << slurp(path);
}

// Another program's change is seen at the next look, and only then; one that leaves the card as
// --rate would refuse it is named, and the card as last read stays to show.
TEST_F(KeptCardFile, ReadingAgainIsCheapUntilTheFileChangesAndNamesAFault) {
    const fs::path path = dir / "card.csv";
    const std::string good = kHeader + "\n1,KEPT,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n";
    std::ofstream(path, std::ios::binary) << good;
    auto opened = card::open_card_file(path, std::nullopt, harness::horse_card_rules());
    auto& session = std::get<card::CardSession>(opened);
    EXPECT_EQ(session.read_again(), card::CardSession::Reading::same);
    std::ofstream(path, std::ios::binary | std::ios::app)
        << "1,LATE,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n";
    EXPECT_EQ(session.read_again(), card::CardSession::Reading::read_again);
    EXPECT_EQ(names(session.race_named("1")), (std::vector<std::string>{"KEPT", "LATE"}));
    EXPECT_EQ(session.read_again(), card::CardSession::Reading::same);
    std::ofstream(path, std::ios::binary | std::ios::app)
        << "1,BAD,1,,1,,0:10:0,2:00:0,0,0,N,N,S\n";
    EXPECT_EQ(session.read_again(), card::CardSession::Reading::refused);
    ASSERT_EQ(session.faults().size(), 1u);
    EXPECT_TRUE(session.faults()[0].ends_with(": Half-mile time must be between 0:50:0 and 1:20:0"))
        << session.faults()[0];
    EXPECT_NE(session.faults()[0].find(":4: half_time"), std::string::npos) << session.faults()[0];
    EXPECT_EQ(names(session.race_named("1")), (std::vector<std::string>{"KEPT", "LATE"}));
    // Not written to: neither a change nor a row typed in, which is held until the card reads.
    const std::string broken = slurp(path);
    const card::RowChange scratch{2, {{"scratched", "Y"}}};
    EXPECT_NE(session.change({&scratch, 1}).find("no longer reads"), std::string::npos);
    EXPECT_NE(session.keep(horse("TYPED")).find("no longer reads"), std::string::npos);
    EXPECT_EQ(session.held(), 1);
    EXPECT_EQ(slurp(path), broken);
    std::ofstream(path, std::ios::binary) << good;
    EXPECT_EQ(session.read_again(), card::CardSession::Reading::read_again);
    EXPECT_TRUE(session.faults().empty());
    EXPECT_EQ(session.write_held(), "");
    EXPECT_EQ(slurp(path), good + "1,TYPED,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n");
}

// A card that is a link is changed where the link leads, and stays a link; a card with a second
// name (a hard link) is not split in two by a change, which is refused, and still takes rows.
TEST_F(KeptCardFile, ALinkedCardStaysALinkAndAHardLinkedOneIsNotSplit) {
    fs::create_directories(dir / "cards");
    const fs::path target = dir / "cards" / "night.csv", link = dir / "c.csv";
    const std::string row = "1,KEPT,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n";
    std::ofstream(target, std::ios::binary) << kHeader << "\n" << row;
    fs::create_symlink("cards/night.csv", link);
    auto opened = card::open_card_file(link, std::nullopt, harness::horse_card_rules());
    auto& session = std::get<card::CardSession>(opened);
    const card::RowChange scratch{2, {{"scratched", "Y"}}};
    ASSERT_EQ(session.change({&scratch, 1}), "");
    ASSERT_EQ(session.keep(horse("TYPED")), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(target), kHeader + ",scratched\n1,KEPT,1,,1,,1:00:0,2:00:0,0,0,N,N,S,Y\n" +
                                 "1,TYPED,1,,1,,1:00:0,2:00:0,0,0,N,N,S,\n");
    EXPECT_EQ(session.read_again(), card::CardSession::Reading::same);

    const fs::path hard = dir / "cards" / "copy.csv";
    fs::create_hard_link(target, hard);
    const std::string before = slurp(target);
    const card::RowChange restore{2, {{"scratched", ""}}};
    const std::string why = session.change({&restore, 1});
    EXPECT_NE(why.find("another name (a hard link)"), std::string::npos) << why;
    EXPECT_EQ(slurp(target), before);
    ASSERT_EQ(session.keep(horse("BOTH")), "");
    EXPECT_EQ(slurp(hard), slurp(target));
    EXPECT_EQ(fs::hard_link_count(target), 2u);
}

// A loop appending rows with >> (no lock) beside a night of the board's changes: every row it
// appended is on the card once, the board shows them, and every change is made.
TEST_F(KeptCardFile, NoRowAppendedWithoutTheLockIsLostAcrossTheBoardsChanges) {
    const fs::path path = dir / "card.csv";
    // The column the changes write is there from the start, so that the rows appended fit it.
    std::ofstream(path, std::ios::binary)
        << kHeader << ",morning_line\n1,MARKED,1,,1,,1:00:0,2:00:0,0,0,N,N,S,\n";
    auto opened = card::open_card_file(path, std::nullopt, harness::horse_card_rules());
    auto& session = std::get<card::CardSession>(opened);
    // A row every few milliseconds, as the loop of >> did.
    testing_support::UnlockedAppender appender(
        path.string(),
        [](int n) { return "2,ROW " + std::to_string(n) + ",1,,1,,1:00:0,2:00:0,0,0,N,N,S,\n"; },
        2000000);
    ASSERT_TRUE(appender.started());
    constexpr int kChanges = 300;
    for (int n = 1; n <= kChanges; ++n) {
        session.read_again();  // the board's look between keys
        const int line = session.line_of(session.row_bytes(2), 2);
        ASSERT_EQ(line, 2);
        const card::RowChange c{line, {{"morning_line", std::to_string(n % 20 + 1) + "-1"}}};
        ASSERT_EQ(session.change({&c, 1}), "") << n;
    }
    const int rows = appender.stop();
    ASSERT_GE(rows, 0) << "the appender did not end well";
    session.read_again();

    std::vector<int> seen(static_cast<size_t>(rows) + 1, 0);
    for (const std::string& name : names(session.race_named("2")))
        ++seen.at(static_cast<size_t>(std::stoi(name.substr(4))));
    EXPECT_GT(rows, 0);
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), rows);
    // The session's view is what a fresh reading of the file gives.
    auto fresh = card::open_card_file(path, std::nullopt, harness::horse_card_rules());
    EXPECT_EQ(names(std::get<card::CardSession>(fresh).race_named("2")),
              names(session.race_named("2")));
    EXPECT_NE(slurp(path).find("MARKED,1,,1,,1:00:0,2:00:0,0,0,N,N,S," +
                               std::to_string(kChanges % 20 + 1) + "-1"),
              std::string::npos);
}

}  // namespace
