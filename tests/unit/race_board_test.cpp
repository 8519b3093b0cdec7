// A run with --card on the headless PC: the animal rated is kept before the question, N shows
// the race ranked in a window over the entry screen, P prints it, Esc or Q goes to the menu; in
// colour and in monochrome.
#include "board/race_board.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "board/board_printout.h"
#include "card/card_session.h"
#include "card/money.h"
#include "harness/deliverable.h"
#include "harness/horse_card.h"
#include "hound/deliverable.h"
#include "hound/dog_card.h"
#include "kit/video.h"
#include "support/keys.h"
#include "support/memory_card.h"
#include "support/session.h"

namespace {

using testing_support::Session;

using testing_support::MemoryStore;

const std::string kHorseHeader =
    "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
    "lengths_gained,parked_out,driver_last,driver_this,class_move\n";

std::string horse(const std::string& race, const std::string& name, const std::string& rest) {
    std::string row = race;
    return row.append(",").append(name).append(",").append(rest).append("\n");
}
// 1:03:0 at the half: 180. The worst of everything: -50.
const std::string kSlow = "1,,1,,1:03:0,2:00:0,0,0,N,N,S";
const std::string kWorst = "1,,8,,1:19:4,2:23:4,0,0,Y,N,U";
const std::string kLong = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123";  // the name field's 29

// One run of a program with a card on its headless PC. The keys of each stage are typed when
// the program waits with nothing left to read, after the screen has been kept in `seen`.
struct CardRun {
    std::string file;
    bool fail = false;
    std::unique_ptr<card::CardSession> card;
    std::unique_ptr<Session> s;
    std::vector<pc::Display> seen;

    // `board`: as --board, the race board first.
    CardRun(const shell::Deliverable& d, const card::CardRules& rules, std::string existing,
            bool colour, std::optional<std::string> race = std::nullopt, bool board = false)
        : file(std::move(existing)) {
        auto started = card::CardSession::start("card.csv", std::move(race), rules,
                                                std::make_unique<MemoryStore>(&file, &fail));
        card = std::make_unique<card::CardSession>(std::move(std::get<card::CardSession>(started)));
        s = std::make_unique<Session>(d, shell::StartChoice{false, colour, card.get(), board, {}});
    }

    void run(std::vector<std::string> stages) {
        size_t next = 1;
        testing_support::type_keys(s->headless, stages.front());
        s->headless.on_idle = [this, stages, next](pc::Headless& h, const pc::Display& d) mutable {
            seen.push_back(d);
            if (next >= stages.size()) return false;
            testing_support::type_keys(h, stages[next++]);
            return true;
        };
        EXPECT_EQ(s->run(), std::nullopt);
        EXPECT_EQ(seen.size(), stages.size());
    }
};

// The board's lines on a screen: post, name, rating and points behind; then win %, fair odds,
// morning line and the overlay mark.
std::string board_row(const pc::Display& d, int n) {
    return pc::cells_text(d, 5 + n, 8, 44);
}
std::string line(int post, const std::string& name, int rating, int behind) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4d  %-24s%7d%7d", post, name.c_str(), rating, behind);
    return buf;
}
std::string odds_columns(const pc::Display& d, int n) {
    return pc::cells_text(d, 5 + n, 52, 23);
}
double win_percent(const pc::Display& d, int n) {
    return std::stod(pc::cells_text(d, 5 + n, 52, 7));
}
std::string status(const pc::Display& d) {
    return pc::cells_text(d, 20, 4, 74);
}

const std::string kAnother = "Handicap another Horse? (Y/N)";
// From the menu: key 1 and a horse of the defaults (210), named.
std::string default_horse(std::string_view name) {
    std::string keys = "1";
    return keys.append(name).append("{Esc}");
}

struct Look {
    const char* name;
    bool colour;
    uint8_t text, leader, chosen;
};
class CardScreenLook : public ::testing::TestWithParam<Look> {};

TEST_P(CardScreenLook, RanksTiesNegativeRatingsAndLongNamesWithTheirChances) {
    const Look& look = GetParam();
    CardRun r(harness::deliverable(), harness::horse_card_rules(),
              kHorseHeader + horse("7", "TIED ONE", kSlow) + horse("7", kLong, kWorst) +
                  horse("6", "OTHER RACE", kSlow) + horse("7", "TIED TWO", kSlow),
              look.colour, "7");
    r.run({default_horse("FRESH"), "y{CR}", "n", "q"});
    ASSERT_EQ(r.seen.size(), 4u);
    const pc::Display& entry = r.seen[1];
    const pc::Display& shown = r.seen[2];
    // The row went out before the question, under race 7.
    EXPECT_NE(pc::row_text(entry, 21).find(kAnother), std::string::npos);
    EXPECT_EQ(r.file.substr(r.file.rfind('\n', r.file.size() - 2) + 1),
              "7,FRESH,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n");

    EXPECT_EQ(pc::cells_text(shown, 2, 30, 21), "\xCD harncap -- Race 7 \xCD");
    EXPECT_EQ(pc::cells_text(shown, 3, 7, 68),
              " Post  Name                     Rating Behind  Win %   Fair     ML  ");
    EXPECT_EQ(board_row(shown, 0), line(1, "FRESH", 210, 0));
    EXPECT_EQ(board_row(shown, 1), line(1, "TIED ONE", 180, 30));
    EXPECT_EQ(board_row(shown, 2), line(1, "TIED TWO", 180, 30));
    EXPECT_EQ(board_row(shown, 3), line(8, "ABCDEFGHIJKLMNOPQRSTU...", -50, 260));
    EXPECT_EQ(board_row(shown, 4), std::string(44, ' '));
    // The chances of the race's four: ties alike, the best first, the whole field 100 %.
    EXPECT_EQ(odds_columns(shown, 1), odds_columns(shown, 2));
    double total = 0;
    for (int n = 0; n < 4; ++n) total += win_percent(shown, n);
    EXPECT_NEAR(total, 100, 0.2);
    EXPECT_GT(win_percent(shown, 0), win_percent(shown, 1));
    EXPECT_NE(pc::row_text(shown, 23).find("R result   P print   Esc or Q: the menu"),
              std::string::npos)
        << pc::row_text(shown, 23);
    // Two races on the card: where this one is among them, on the frame's top.
    EXPECT_EQ(pc::cells_text(shown, 2, 63, 16), "\xCD race 1 of 2 \xCD\xBB");

    // The frame and shadow of the title windows; the row the keys act on marked, the leader
    // picked out.
    EXPECT_EQ(shown.ch(2, 3), 201);
    EXPECT_EQ(shown.ch(24, 78), 188);
    EXPECT_EQ(shown.attr(2, 3), 0x70);
    EXPECT_EQ(shown.attr(10, 1), 0x00);
    EXPECT_EQ(shown.ch(5, 7), 16);
    EXPECT_EQ(shown.attr(5, 10), look.chosen);
    EXPECT_EQ(shown.ch(6, 7), ' ');
    EXPECT_EQ(shown.attr(6, 10), look.text);
    EXPECT_EQ(shown.attr(12, 40), look.text);
    EXPECT_EQ(shown.attr(25, 40), 0x00);
    // What the window does not cover is the entry screen as it was.
    EXPECT_EQ(pc::row_text(shown, 1), pc::row_text(entry, 1));
    EXPECT_EQ(pc::cells_text(shown, 10, 79, 2), pc::cells_text(entry, 10, 79, 2));

    // Q: the menu, nothing printed, the card as it was.
    EXPECT_NE(r.s->row(9).find("1. Handicap a Horse"), std::string::npos) << r.s->row(9);
    EXPECT_EQ(r.s->headless.printed(), "");
}

TEST_P(CardScreenLook, HoundcapShowsItsRaceByBox) {
    const Look& look = GetParam();
    const std::string header =
        "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,outside_remarks,"
        "first_turn_1,first_turn_2,first_turn_3,first_turn_4,beaten_favourite,top_kennel\n";
    const std::string slow = ",32.00,1,1,1,0,0,1,1,1,1,N,N\n";
    CardRun r(hound::deliverable(), hound::dog_card_rules(),
              header + "A" + std::string(",2 SLOW") + slow + "A,3 SLOW" + slow, look.colour);
    r.run({"11 FRESH{Esc}", "y{CR}", "n", "{Down}", "{Esc}"});
    ASSERT_EQ(r.seen.size(), 5u);
    const pc::Display& shown = r.seen[2];
    EXPECT_EQ(pc::cells_text(shown, 2, 29, 22), "\xCD houndcap -- Race A \xCD");
    EXPECT_EQ(pc::cells_text(shown, 3, 8, 4), " Box");
    EXPECT_EQ(board_row(shown, 0), line(1, "1 FRESH", 83, 0));
    EXPECT_EQ(board_row(shown, 1), line(1, "2 SLOW", 82, 1));
    EXPECT_EQ(board_row(shown, 2), line(1, "3 SLOW", 82, 1));
    EXPECT_EQ(shown.attr(5, 10), look.chosen);
    EXPECT_EQ(shown.attr(6, 10), look.text);
    // Down moves the mark; the leader is picked out once the mark has left it.
    EXPECT_EQ(r.seen[3].ch(6, 7), 16);
    EXPECT_EQ(r.seen[3].attr(6, 10), look.chosen);
    EXPECT_EQ(r.seen[3].attr(5, 10), look.leader);
    EXPECT_NE(r.s->row(9).find("1. Handicap a Dog"), std::string::npos) << r.s->row(9);
}

INSTANTIATE_TEST_SUITE_P(ColourAndMonochrome, CardScreenLook,
                         ::testing::Values(Look{"colour", true, 0x70, 0x74, 0x1F},
                                           Look{"monochrome", false, 0x70, 0x07, 0x0F}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardScreen, TheMarkMovesByLineAndPageAndTheListFollowsIt) {
    std::string text = kHorseHeader;
    for (int n = 0; n < 19; ++n) {
        char rest[64];
        std::snprintf(rest, sizeof rest, "1,,1,,1:0%d:%d,2:00:0,0,0,N,N,S", n % 10 / 2, n % 2 * 2);
        text += horse("1", std::string("HORSE ").append(std::to_string(n)), rest);
    }
    CardRun r(harness::deliverable(), harness::horse_card_rules(), text, true);
    r.run({default_horse("FRESH"), "y{CR}", "n", "{Up}", "{End}", "{Down}", "{PgUp}", "{PgDn}",
           "{Home}", "{PgUp}", "{Down}"});
    ASSERT_EQ(r.seen.size(), 11u);
    auto where = [&](size_t at) {
        const std::string bottom = pc::cells_text(r.seen[at], 24, 1, 80);
        const size_t of = bottom.find(" of 20 ");
        return of < 6 || of == std::string::npos ? bottom : bottom.substr(of - 6, 14);
    };
    // The screen row of the mark.
    auto mark = [&](size_t at) {
        for (int row = 5; row < 5 + board::kBoardRows; ++row)
            if (r.seen[at].ch(row, 7) == 16) return row - 4;
        return 0;
    };
    const std::pair<const char*, int> expected[] = {
        {" 1-15 of 20 ", 1},   // the board opens on the leader
        {" 1-15 of 20 ", 1},   // Up at the top
        {" 6-20 of 20 ", 15},  // End: the last, at the bottom of the list
        {" 6-20 of 20 ", 15},  // Down at the bottom
        {" 5-19 of 20 ", 1},   // PgUp: a page up, the list following the mark
        {" 6-20 of 20 ", 15},  // PgDn
        {" 1-15 of 20 ", 1},   // Home
        {" 1-15 of 20 ", 1},   // PgUp at the top
        {" 1-15 of 20 ", 2},   // Down
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(where(i + 2), "\xCD" + std::string(expected[i].first) + "\xCD") << i;
        EXPECT_EQ(mark(i + 2), expected[i].second) << i;
    }
}

TEST(CardScreen, PPrintsTheBoardAndTheBoardSaysWhereItWent) {
    CardRun r(hound::deliverable(), hound::dog_card_rules(), "", false);
    r.run({"11 FIRST{Esc}", "y{CR}", "y", "2 SECOND{CR}3200{Esc}", "y{CR}", "n", "P", "q"});
    ASSERT_EQ(r.seen.size(), 8u);
    EXPECT_EQ(board_row(r.seen[5], 0), line(1, "1 FIRST", 83, 0));
    EXPECT_EQ(board_row(r.seen[5], 1), line(1, "2 SECOND", 82, 1));

    const std::vector<kit::Text> paper = board::card_printout(
        r.card->race(), hound::dog_card_rules(), hound::dog_card_rules().default_scale);
    std::string expected;
    for (const kit::Text& l : paper) expected.append(l).append("\r\n");
    EXPECT_EQ(r.s->headless.printed(), expected.append("\f\r\n"));
    EXPECT_NE(paper.at(5).find("1 FIRST"), std::string::npos);
    EXPECT_NE(r.s->headless.printed().find("Win %"), std::string::npos);
    // P comes back to the board, which says where the printout went; Q then leaves.
    EXPECT_NE(status(r.seen[6]).find("The race card went to the printer."), std::string::npos)
        << status(r.seen[6]);
    EXPECT_EQ(board_row(r.seen[6], 0), line(1, "1 FIRST", 83, 0));
    EXPECT_NE(r.s->row(9).find("1. Handicap a Dog"), std::string::npos) << r.s->row(9);
    // A new file: its header, then the two rows.
    EXPECT_EQ(r.file,
              "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,"
              "outside_remarks,first_turn_1,first_turn_2,first_turn_3,first_turn_4,"
              "beaten_favourite,top_kennel\n"
              "1,1 FIRST,30.00,1,1,1,0,0,1,1,1,1,N,N\n"
              "1,2 SECOND,32.00,1,1,1,0,0,1,1,1,1,N,N\n");
}

// --- The board's changes ---------------------------------------------------------------------

// A card of three horses in CRLF, with a quoted name the program would not quote, and a row of
// another race between them: what the board does not change stays byte for byte.
const std::string kBoardCard =
    "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
    "lengths_gained,parked_out,driver_last,driver_this,class_move\r\n"
    "1,\"ALPHA\",1,,1,,1:00:0,2:00:0,0,0,N,N,S\r\n"
    "2,OTHER,1,,1,,1:00:0,2:00:0,0,0,N,N,S\r\n"
    "1,BRAVO,2,,2,,1:03:0,2:00:0,0,0,N,N,S\r\n";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(CardScreen, SScratchesAndRestoresTheMarkedEntrantOnTheCardFirst) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1");
    // To the board without a new horse: one typed and then withdrawn.
    // NEW ties with ALPHA and comes after it, a row further down the card.
    r.run({default_horse("NEW"), "y{CR}", "n", "{Down}{Del}", "y", "{Home}s", "s", "x"});
    ASSERT_EQ(r.seen.size(), 8u);
    const auto lines = lines_of(r.file);
    ASSERT_EQ(lines.size(), 4u) << r.file;
    EXPECT_NE(status(r.seen[4]).find("Withdrawn: NEW"), std::string::npos) << status(r.seen[4]);
    // S on the leader: the column made, the row marked, every other row kept as it was.
    EXPECT_NE(status(r.seen[5]).find("Scratched: ALPHA"), std::string::npos);
    EXPECT_EQ(board_row(r.seen[5], 0), line(2, "BRAVO", 180, 0));
    EXPECT_EQ(board_row(r.seen[5], 1).substr(0, 30), line(1, "ALPHA", 0, 0).substr(0, 30));
    EXPECT_NE(pc::cells_text(r.seen[5], 6, 40, 30).find("scratched"), std::string::npos);
    EXPECT_EQ(r.seen[5].ch(6, 7), 16);  // the mark stays with the horse
    // S again restores it.
    EXPECT_NE(status(r.seen[6]).find("Restored: ALPHA"), std::string::npos);
    EXPECT_EQ(board_row(r.seen[6], 0), line(1, "ALPHA", 210, 0));
    EXPECT_EQ(r.file,
              "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
              "lengths_gained,parked_out,driver_last,driver_this,class_move,scratched\r\n"
              "1,ALPHA,1,,1,,1:00:0,2:00:0,0,0,N,N,S,\r\n"
              "2,OTHER,1,,1,,1:00:0,2:00:0,0,0,N,N,S,\r\n"
              "1,BRAVO,2,,2,,1:03:0,2:00:0,0,0,N,N,S,\r\n");
}

TEST(CardScreen, DelAsksFirstAndMTypesAMorningLineOrSaysWhyNot) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1");
    r.run({default_horse("NEW"), "y{CR}", "n", "{Down}{Del}", "n", "{Home}m", "5-2{CR}", "m3{CR}",
           "x"});
    ASSERT_EQ(r.seen.size(), 9u);
    EXPECT_NE(status(r.seen[3]).find("Withdraw NEW from the card? (Y/N)"), std::string::npos);
    EXPECT_NE(r.file.find("NEW"), std::string::npos);  // N keeps it
    EXPECT_NE(status(r.seen[5]).find("Morning line of ALPHA"), std::string::npos);
    EXPECT_NE(status(r.seen[6]).find("Morning line 5-2: ALPHA"), std::string::npos);
    EXPECT_EQ(pc::cells_text(r.seen[6], 5, 66, 9), "    5-2 +");  // 3.50 against 42.6 %
    // A whole number could be 3-1 or 3.00: refused, the card as it was.
    const std::string before = r.file;
    EXPECT_NE(status(r.seen[7]).find("Not changed: write 3-1 for fractional odds"),
              std::string::npos)
        << status(r.seen[7]);
    EXPECT_EQ(r.file, before);
    // A row changed is written as the program writes rows: quotes only where needed.
    EXPECT_EQ(lines_of(r.file)[1], "1,ALPHA,1,,1,,1:00:0,2:00:0,0,0,N,N,S,5-2");
}

TEST(CardScreen, EnterCorrectsTheEntrantOnTheEntryScreenAndReplacesItsRow) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1");
    // BRAVO's half-mile time put right: 1:00:0, as good as ALPHA's.
    r.run({default_horse("NEW"), "y{CR}", "n", "{End}{CR}", "{CR}{CR}{CR}100{Esc}", "y{CR}", "x"});
    ASSERT_EQ(r.seen.size(), 7u);
    EXPECT_NE(pc::row_text(r.seen[4], 2).find("BRAVO"), std::string::npos)
        << pc::row_text(r.seen[4], 2);
    EXPECT_NE(status(r.seen[5]).find("Changed on the card"), std::string::npos)
        << status(r.seen[5]);
    const auto lines = lines_of(r.file);
    ASSERT_EQ(lines.size(), 5u) << r.file;
    EXPECT_EQ(lines[1], "1,\"ALPHA\",1,,1,,1:00:0,2:00:0,0,0,N,N,S");
    EXPECT_EQ(lines[3], "1,BRAVO,2,,2,,1:00:0,2:00:0,0,0,N,N,S");
    EXPECT_EQ(lines[4], "1,NEW,1,,1,,1:00:0,2:00:0,0,0,N,N,S");
}

TEST(CardScreen, RRecordsTheFinishByPostAndWhatTheWinnerPaid) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1");
    r.run({default_horse("NEW"), "y{CR}", "n", "{Down}{Del}y", "r", "2 9{CR}", "r2 1{CR}",
           "4.20{CR}", "x"});
    ASSERT_EQ(r.seen.size(), 9u);
    EXPECT_NE(status(r.seen[5]).find("Not changed: no starter has post 9"), std::string::npos)
        << status(r.seen[5]);
    // The winner's question leaves its field no room beside it: the field goes below it, and
    // the frame stays whole.
    EXPECT_NE(status(r.seen[6]).find("Winner paid: $8.40 for $2, 7-5, or 2.40 decimal"),
              std::string::npos)
        << status(r.seen[6]);
    EXPECT_NE(pc::cells_text(r.seen[6], 21, 4, 74).find("________  Enter takes it"),
              std::string::npos)
        << pc::cells_text(r.seen[6], 21, 4, 74);
    for (int row : {20, 21}) {
        EXPECT_EQ(pc::cells_text(r.seen[6], row, 3, 1), "\xBA") << row;
        EXPECT_EQ(pc::cells_text(r.seen[6], row, 78, 1), "\xBA") << row;
    }
    EXPECT_NE(status(r.seen[7]).find("Result kept: 2 1"), std::string::npos) << status(r.seen[7]);
    const auto lines = lines_of(r.file);
    EXPECT_EQ(lines[1], "1,ALPHA,1,,1,,1:00:0,2:00:0,0,0,N,N,S,2,");
    EXPECT_EQ(lines[2], "2,OTHER,1,,1,,1:00:0,2:00:0,0,0,N,N,S,,");
    EXPECT_EQ(lines[3], "1,BRAVO,2,,2,,1:03:0,2:00:0,0,0,N,N,S,1,4.20");
}

TEST(CardScreen, ARowChangedMeanwhileIsNotChangedAndTheBoardShowsTheCardAsItIsNow) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1");
    const std::string alpha = "1,\"ALPHA\",1,,1,,1:00:0,2:00:0,0,0,N,N,S";
    size_t stage = 0;
    std::vector<std::string> stages = {
        default_horse("NEW"), "y{CR}", "n", "{Down}{Del}y", "{Home}s", "s", "x"};
    r.s->headless.on_idle = nullptr;
    // An editor changes ALPHA's row while the board is up, before S is pressed.
    testing_support::type_keys(r.s->headless, stages[stage++]);
    r.s->headless.on_idle = [&](pc::Headless& h, const pc::Display& d) {
        r.seen.push_back(d);
        if (stage == 4)
            r.file.replace(r.file.find(alpha), alpha.size(),
                           "1,ALPHA,1,,1,,1:00:0,2:00:0,0,0,N,N,U");
        if (stage >= stages.size()) return false;
        testing_support::type_keys(h, stages[stage++]);
        return true;
    };
    EXPECT_EQ(r.s->run(), std::nullopt);
    ASSERT_EQ(r.seen.size(), 7u);
    EXPECT_NE(status(r.seen[4]).find("Not changed: the row has been changed on the card"),
              std::string::npos)
        << status(r.seen[4]);
    // The board read the card again: S now scratches the row as the editor left it.
    EXPECT_NE(status(r.seen[5]).find("Scratched: ALPHA"), std::string::npos) << status(r.seen[5]);
    EXPECT_EQ(lines_of(r.file)[1], "1,ALPHA,1,,1,,1:00:0,2:00:0,0,0,N,N,U,Y");
}

// A row a full disk refuses is held, and said to be, and the board shows it; a race with
// nothing in it, held or kept, goes straight to the menu.
TEST(CardScreen, ARowThatCannotBeKeptIsHeldAndToldAndAnEmptyRaceGoesStraightToTheMenu) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), "", true);
    r.fail = true;
    r.run({default_horse("HELD"), "y{CR}", "n", "q"});
    ASSERT_EQ(r.seen.size(), 4u);
    EXPECT_NE(
        pc::row_text(r.seen[1], 25).find("Held, not yet on the card: No space left on device"),
        std::string::npos)
        << pc::row_text(r.seen[1], 25);
    EXPECT_NE(pc::row_text(r.seen[1], 21).find(kAnother), std::string::npos);
    EXPECT_EQ(r.card->kept(), 0);
    EXPECT_EQ(r.card->held(), 1);
    EXPECT_NE(board_row(r.seen[2], 0).find("HELD"), std::string::npos) << board_row(r.seen[2], 0);
    // The new file has its header alone.
    EXPECT_EQ(r.file, kHorseHeader);

    // No window for a race with nothing in it: the menu at once.
    CardRun empty(harness::deliverable(), harness::horse_card_rules(), "", true);
    empty.run({"b"});
    EXPECT_NE(empty.s->row(9).find("1. Handicap a Horse"), std::string::npos) << empty.s->row(9);
    EXPECT_EQ(empty.file, kHorseHeader);
}

TEST(CardScreen, AnAnimalDroppedBeforeItsRatingLeavesTheCardAsItWas) {
    const std::string before = kHorseHeader + horse("2", "KEPT", kSlow);
    CardRun r(harness::deliverable(), harness::horse_card_rules(), before, true);
    // A half-mile time the record check refuses; N to going on drops the horse.
    r.run({"1{CR}{CR}{CR}049{Esc}", "y", "n"});
    EXPECT_EQ(r.file, before);
    EXPECT_NE(r.s->row(9).find("1. Handicap a Horse"), std::string::npos) << r.s->row(9);
}

// --- The night, race by race -----------------------------------------------------------------

// A card of three races, 1 to 3, in the file's order 2, 1, 3: each of two horses.
const std::string kThreeRaces = kHorseHeader + horse("2", "SECOND A", kSlow) +
                                horse("1", "FIRST A", kSlow) + horse("2", "SECOND B", kWorst) +
                                horse("3", "THIRD A", kSlow) + horse("1", "FIRST B", kWorst) +
                                horse("3", "THIRD B", kWorst);

std::string title(const pc::Display& d) {
    return pc::cells_text(d, 2, 4, 74);
}
// Both status lines.
std::string said(const pc::Display& d) {
    return status(d) + pc::cells_text(d, 21, 4, 74);
}
std::string screen(const pc::Display& d) {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += pc::row_text(d, row) + "\n";
    return text;
}

TEST(RaceBoard, PgDnPgUpAndTheBracketsGoFromRaceToRaceInTheFilesOrder) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kThreeRaces, true, "1", true);
    r.run({"", "{PgDn}", "{PgDn}", "[", "{PgUp}", "{PgUp}", "]", "q"});
    ASSERT_EQ(r.seen.size(), 8u);
    struct Seen {
        const char* race;
        const char* where;
        std::string leader;
    } const expected[] = {
        {"Race 1", " race 2 of 3 ", "FIRST A"},   // --race 1: the file's second race
        {"Race 3", " race 3 of 3 ", "THIRD A"},   // PgDn
        {"Race 3", " race 3 of 3 ", "THIRD A"},   // PgDn at the last race: said so
        {"Race 1", " race 2 of 3 ", "FIRST A"},   // [
        {"Race 2", " race 1 of 3 ", "SECOND A"},  // PgUp
        {"Race 2", " race 1 of 3 ", "SECOND A"},  // PgUp at the first race
        {"Race 1", " race 2 of 3 ", "FIRST A"},   // ]
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(title(r.seen[i]).find(std::string("harncap -- ") + expected[i].race + " "),
                  std::string::npos)
            << title(r.seen[i]);
        EXPECT_NE(title(r.seen[i]).find(expected[i].where), std::string::npos) << title(r.seen[i]);
        EXPECT_EQ(board_row(r.seen[i], 0).substr(6, expected[i].leader.size()), expected[i].leader);
    }
    EXPECT_NE(status(r.seen[2]).find("This is the card's last race."), std::string::npos);
    EXPECT_NE(status(r.seen[5]).find("This is the card's first race."), std::string::npos);
    // Q: the menu, which has a way back.
    EXPECT_NE(r.s->row(9).find("1. Handicap a Horse"), std::string::npos) << r.s->row(9);
    EXPECT_NE(r.s->row(25).find("B: back to the race board"), std::string::npos) << r.s->row(25);
    EXPECT_NE(r.s->row(25).find("join race 1"), std::string::npos) << r.s->row(25);
    EXPECT_EQ(r.file, kThreeRaces);
}

TEST(RaceBoard, LListsTheRacesWithTheirStateAndTheMenusBComesBack) {
    std::string card = kThreeRaces;
    // Race 3's result is in.
    card = card.substr(0, card.find('\n')) + ",finish" + card.substr(card.find('\n'));
    for (const char* name : {"SECOND A", "FIRST A", "SECOND B", "FIRST B", "THIRD B"}) {
        const size_t at = card.find(std::string(",") + name + ",");
        card.insert(card.find('\n', at), ",");
    }
    card.insert(card.find('\n', card.find(",THIRD A,")), ",1");
    CardRun r(harness::deliverable(), harness::horse_card_rules(), card, true, "2", true);
    r.run({"", "l", "{Down}{Down}{CR}", "{Esc}", "b", "q"});
    ASSERT_EQ(r.seen.size(), 6u);
    const std::string listed = screen(r.seen[1]);
    EXPECT_NE(listed.find("The card's races"), std::string::npos) << listed;
    const size_t two = listed.find("Race 2"), one = listed.find("Race 1"),
                 three = listed.find("Race 3");
    EXPECT_TRUE(two < one && one < three) << listed;  // in the file's order
    EXPECT_NE(listed.find("result in", three), std::string::npos) << listed;
    EXPECT_NE(listed.substr(two, three - two).find("open"), std::string::npos) << listed;
    // Enter on the third: race 3, its finish shown beside each starter.
    EXPECT_NE(title(r.seen[2]).find("Race 3"), std::string::npos) << title(r.seen[2]);
    EXPECT_NE(pc::row_text(r.seen[2], 3).find("Fin"), std::string::npos)
        << pc::row_text(r.seen[2], 3);
    // Esc went to the menu, and B brought the board back, at the race last shown.
    EXPECT_NE(pc::row_text(r.seen[3], 9).find("1. Handicap a Horse"), std::string::npos);
    EXPECT_NE(title(r.seen[4]).find("Race 3"), std::string::npos) << title(r.seen[4]);
}

// The card changed by another program while the board waits for a key: read again within the
// second, without a key, and said so.
TEST(RaceBoard, ARowAnotherProgramAddsShowsWithoutAKey) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kThreeRaces, true, "1", true);
    int looks = 0;
    double shown_at = -1;
    r.s->headless.on_timed_wait = [&](pc::Headless& h, const pc::Display& d, double seconds) {
        EXPECT_LE(seconds, 1.0);
        if (looks++ == 0) r.file += horse("1", "LATE ENTRY", "1,,1,,1:00:0,1:59:0,0,0,N,N,S");
        if (shown_at < 0 && board_row(d, 0).substr(6, 10) == "LATE ENTRY") shown_at = h.clock();
        return looks <= 3;
    };
    r.run({"", "q"});
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(board_row(r.seen[0], 0).substr(6, 10), "LATE ENTRY");
    EXPECT_NE(status(r.seen[0]).find("The card changed on disk"), std::string::npos)
        << status(r.seen[0]);
    EXPECT_GT(shown_at, 0);
    EXPECT_LE(shown_at, 2.0);
    // Said once: the looks after it find nothing new.
    EXPECT_EQ(std::count(r.file.begin(), r.file.end(), '\n'), 8);
}

// The mark stays with the horse, not with its line: a row put in above it by another program
// moves it down a line, and S then scratches it still.
TEST(RaceBoard, TheMarkFollowsItsEntrantWhenRowsMoveAboveIt) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kThreeRaces, true, "1", true);
    bool added = false;
    r.s->headless.on_timed_wait = [&](pc::Headless&, const pc::Display&, double) {
        if (added) return false;
        added = true;
        r.file.insert(r.file.find('\n') + 1, horse("1", "ABOVE", kWorst));
        return true;
    };
    r.run({"{Down}", "s", "q"});
    ASSERT_EQ(r.seen.size(), 3u);
    EXPECT_NE(status(r.seen[1]).find("Scratched: FIRST B"), std::string::npos) << status(r.seen[1]);
    EXPECT_NE(r.file.find("\n1,FIRST B,1,,8,,1:19:4,2:23:4,0,0,Y,N,U,Y\n"), std::string::npos)
        << r.file;
    EXPECT_NE(r.file.find("\n1,ABOVE,1,,8,,1:19:4,2:23:4,0,0,Y,N,U,\n"), std::string::npos)
        << r.file;
}

// A card another program has left as --rate would refuse it is not written to; the board
// names the line at fault, and takes the card up again once it reads.
TEST(RaceBoard, ACardThatNoLongerReadsIsNotWrittenToAndItsFaultIsNamed) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kThreeRaces, true, "1", true);
    const std::string bad = kThreeRaces + horse("1", "BROKEN", "1,,1,,0:10:0,2:00:0,0,0,N,N,S");
    bool broke = false;
    r.s->headless.on_timed_wait = [&](pc::Headless&, const pc::Display&, double) {
        if (broke) return false;
        broke = true;
        r.file = bad;
        return true;
    };
    r.s->headless.on_idle = nullptr;
    const std::vector<std::string> stages = {" ", "s", "s", "q"};
    size_t next = 0;
    r.s->headless.on_idle = [&](pc::Headless& h, const pc::Display& d) {
        r.seen.push_back(d);
        if (next == 2) r.file = kThreeRaces;  // the editor mends it
        if (next >= stages.size()) return false;
        testing_support::type_keys(h, stages[next++]);
        return true;
    };
    EXPECT_EQ(r.s->run(), std::nullopt);
    ASSERT_EQ(r.seen.size(), 5u);
    // Found at the look, in a window of its own: too long for the status lines.
    const std::string window = screen(r.seen[0]);
    EXPECT_NE(window.find("The card no longer reads as --rate reads it: card.csv:8: half_time"),
              std::string::npos)
        << window;
    EXPECT_NE(window.find("Any key goes on"), std::string::npos) << window;
    EXPECT_NE(said(r.seen[1]).find("The card no longer reads"), std::string::npos)
        << said(r.seen[1]);
    // S on the card as it is: refused, nothing written.
    EXPECT_NE(screen(r.seen[2]).find("card.csv:8: half_time"), std::string::npos)
        << screen(r.seen[2]);
    // Mended: S goes onto it.
    EXPECT_NE(status(r.seen[3]).find("Scratched: FIRST A"), std::string::npos) << said(r.seen[3]);
    EXPECT_NE(r.file.find("\n1,FIRST A,1,,1,,1:03:0,2:00:0,0,0,N,N,S,Y\n"), std::string::npos)
        << r.file;
}

// The tote's odds, typed with O: beside the morning line, and the overlay is held against them.
TEST(RaceBoard, OTypesTheTotesOddsAndTheOverlayGoesByThem) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1", true);
    // ALPHA 210 and BRAVO 180: 74.1 % and 25.9 %.
    r.run({"m", "3-1{CR}", "o", "1-5{CR}", "o", "{CR}", "q"});
    ASSERT_EQ(r.seen.size(), 7u);
    EXPECT_NE(pc::cells_text(r.seen[1], 5, 8, 72).find("3-1 +"), std::string::npos)
        << pc::cells_text(r.seen[1], 5, 8, 72);
    EXPECT_NE(status(r.seen[2]).find("Tote's odds of ALPHA"), std::string::npos)
        << status(r.seen[2]);
    // 1-5 against 74.1 %: no overlay, whatever the morning line says.
    const std::string priced = pc::cells_text(r.seen[3], 5, 8, 72);
    EXPECT_NE(pc::cells_text(r.seen[3], 3, 8, 72).find("Odds"), std::string::npos);
    EXPECT_NE(priced.find("3-1    1-5"), std::string::npos) << priced;
    EXPECT_EQ(priced.find('+'), std::string::npos) << priced;
    EXPECT_NE(status(r.seen[3]).find("Tote's odds 1-5: ALPHA"), std::string::npos);
    // A blank clears them: the overlay against the morning line again.
    EXPECT_NE(status(r.seen[5]).find("No tote's odds: ALPHA"), std::string::npos);
    EXPECT_NE(pc::cells_text(r.seen[5], 5, 8, 72).find("3-1 +"), std::string::npos);
    EXPECT_EQ(lines_of(r.file)[0].substr(lines_of(r.file)[0].size() - 18), ",morning_line,odds");
    EXPECT_TRUE(lines_of(r.file)[1].ends_with(",3-1,")) << r.file;
}

// What the winner paid, in each form a bettor reads it in: kept as decimal odds, said back.
TEST(RaceBoard, TheWinnersOddsTakeAPayoutFractionalOrDecimalOdds) {
    struct Case {
        const char* typed;
        const char* kept;
        const char* said;
    } const cases[] = {
        {"$8.40", "4.20", "paid $8.40 for $2: odds 4.20"},
        {"5-2", "3.50", "paid odds 3.50"},
        {"5/2", "3.50", "paid odds 3.50"},
        {"4.20", "4.20", "paid odds 4.20"},
        {"EVEN", "2.00", "paid odds 2.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1", true);
        r.run({"r", "2 1{CR}", std::string(c.typed) + "{CR}", "q"});
        ASSERT_EQ(r.seen.size(), 4u);
        EXPECT_NE(status(r.seen[1]).find("Winner paid: $8.40 for $2, 7-5, or 2.40 decimal"),
                  std::string::npos)
            << status(r.seen[1]);
        EXPECT_NE(status(r.seen[2]).find(std::string("Result kept: 2 1; ") + c.said),
                  std::string::npos)
            << status(r.seen[2]);
        EXPECT_EQ(lines_of(r.file)[3],
                  "1,BRAVO,2,,2,,1:03:0,2:00:0,0,0,N,N,S,1," + std::string(c.kept));
    }
    // A whole number could be 8-1 or 8.00 (or dollars): refused, and said so; anything else
    // refused names every form.
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1", true);
    r.run({"r", "2 1{CR}", "8{CR}", "r", "{CR}", "x{CR}", "q"});
    EXPECT_NE(said(r.seen[2]).find("Not changed: 8 could be 8-1 or 8.00: write which"),
              std::string::npos)
        << said(r.seen[2]);
    EXPECT_NE(said(r.seen[5]).find("what the winner paid is $8.40 for a $2 ticket, 7-5 or 7/5"),
              std::string::npos)
        << said(r.seen[5]);
    EXPECT_NE(said(r.seen[5]).find("EVEN, or decimal 2.40"), std::string::npos);
    // The finish typed was offered again with what the winner paid: Enter sent it.
    EXPECT_NE(status(r.seen[3]).find("(4 2 7): 2 1_"), std::string::npos) << status(r.seen[3]);
    EXPECT_NE(status(r.seen[4]).find("(blank: not known)"), std::string::npos) << status(r.seen[4]);
    EXPECT_NE(said(r.seen[4]).find("8_______  Enter sends it again"), std::string::npos)
        << said(r.seen[4]);
    EXPECT_EQ(r.file, kBoardCard);
}

// R on a race with its result: the result shown, and a question before it is changed or
// cleared; each starter's finish beside it.
TEST(RaceBoard, RShowsASettledRaceAndAsksBeforeClearingIt) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1", true);
    r.run({"r", "2 1{CR}", "7.00{CR}", "r", "n", "r", "y", "{BS}{BS}{BS}{CR}", "y", "q"});
    ASSERT_EQ(r.seen.size(), 10u);
    EXPECT_NE(pc::cells_text(r.seen[2], 3, 8, 72).find("Fin"), std::string::npos) << r.file;
    EXPECT_NE(said(r.seen[3]).find("Race 1 has its result: 2 1, won by BRAVO at 7.00. Change it? "
                                   "(Y/N)"),
              std::string::npos)
        << said(r.seen[3]);
    // N keeps it; Y offers it in the finish's prompt, to change; blanked, it goes after a
    // question.
    EXPECT_EQ(said(r.seen[5]), said(r.seen[3]));
    EXPECT_NE(status(r.seen[6]).find("(4 2 7): 2 1"), std::string::npos) << status(r.seen[6]);
    EXPECT_NE(said(r.seen[7]).find("Clear the result of race 1? (Y/N)"), std::string::npos)
        << said(r.seen[7]);
    EXPECT_NE(status(r.seen[8]).find("Result cleared"), std::string::npos);
    EXPECT_EQ(lines_of(r.file)[3], "1,BRAVO,2,,2,,1:03:0,2:00:0,0,0,N,N,S,,");
}

// A price the board refuses comes back as it was typed, the next time its prompt opens: Enter
// sends it again, a character typed first replaces it, End keeps it to be finished.
TEST(RaceBoard, ARefusedPriceComesBackAsTyped) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1", true);
    r.run({"m", "3{CR}", "m", "{CR}", "m", "{End}-1{CR}", "q"});
    ASSERT_EQ(r.seen.size(), 7u);
    EXPECT_NE(status(r.seen[1]).find("Not changed: write 3-1"), std::string::npos);
    EXPECT_NE(status(r.seen[2]).find("ALPHA (5-2, 3.50; none: blank): 3_"), std::string::npos)
        << status(r.seen[2]);
    EXPECT_NE(status(r.seen[3]).find("Not changed: write 3-1"), std::string::npos);
    EXPECT_NE(status(r.seen[5]).find("Morning line 3-1: ALPHA"), std::string::npos)
        << status(r.seen[5]);
}

// Columns of the user's own stay byte for byte through the board's changes, a name in any
// script too; the screen shows the name as the code page has it.
TEST(RaceBoard, ASpreadsheetsColumnsAndANameInAnyScriptAreKeptByteForByte) {
    const std::string header =
        "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
        "lengths_gained,parked_out,driver_last,driver_this,class_move,notes,,\n";
    // É, which the PC has, and Ł, which it shows as L.
    const std::string eclair =
        "\xC3\x89"
        "CLAIR D'\xC5\x81"
        "ASA";
    const std::string card = header + "1," + eclair +
                             ",1,,1,,1:00:0,2:00:0,0,0,N,N,S,\"fast, \"\"late\"\"\",,\n" +
                             "1,OTHER,2,,2,,1:03:0,2:00:0,0,0,N,N,S,  x ,,\n";
    CardRun r(harness::deliverable(), harness::horse_card_rules(), card, true, "1", true);
    r.run({"", "s", "{Up}m", "5-2{CR}", "q"});
    ASSERT_EQ(r.seen.size(), 5u);
    EXPECT_EQ(board_row(r.seen[0], 0).substr(6, 13),
              "\x90"
              "CLAIR D'LASA");
    // The new columns take the empty cells the spreadsheet left at the end of the header.
    EXPECT_EQ(r.file, header.substr(0, header.size() - 3) + ",scratched,morning_line\n" + "1," +
                          eclair + ",1,,1,,1:00:0,2:00:0,0,0,N,N,S,\"fast, \"\"late\"\"\",Y,\n" +
                          "1,OTHER,2,,2,,1:03:0,2:00:0,0,0,N,N,S,  x ,,5-2\n");
}

}  // namespace

namespace {

// An edit the card refuses (its row changed meanwhile) is not lost: Enter brings it back on the
// entry screen as it was typed, to go onto the row as it is now.
TEST(RaceBoard, AnEditRefusedComesBackAsTypedForTheRowAsItIsNow) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1");
    const std::vector<std::string> stages = {default_horse("NEW"),
                                             "y{CR}",
                                             "n",
                                             "{End}{CR}",
                                             "{CR}{CR}{CR}100{Esc}",
                                             "y{CR}",
                                             "{CR}",
                                             "{Esc}",
                                             "y{CR}",
                                             "q"};
    size_t next = 1;
    testing_support::type_keys(r.s->headless, stages[0]);
    r.s->headless.on_idle = [&](pc::Headless& h, const pc::Display& d) {
        r.seen.push_back(d);
        // Another program changes BRAVO's class while its entry screen is up.
        if (next == 4)
            r.file.replace(r.file.find("1,BRAVO,2,,2,,1:03:0,2:00:0,0,0,N,N,S"), 37,
                           "1,BRAVO,2,,2,,1:03:0,2:00:0,0,0,N,N,U");
        if (next >= stages.size()) return false;
        testing_support::type_keys(h, stages[next++]);
        return true;
    };
    EXPECT_EQ(r.s->run(), std::nullopt);
    ASSERT_EQ(r.seen.size(), stages.size());
    const std::string refused = status(r.seen[5]) + pc::cells_text(r.seen[5], 21, 4, 74);
    EXPECT_NE(refused.find("Not changed: the row has been changed on the card meanwhile"),
              std::string::npos)
        << refused;
    EXPECT_NE(refused.find("Enter brings back what you typed"), std::string::npos) << refused;
    // The entry screen again, with the half-mile time as typed, not as the card has it.
    EXPECT_NE(pc::row_text(r.seen[6], 2).find("BRAVO"), std::string::npos);
    std::string entry;
    for (int row = 1; row <= 17; ++row) entry += pc::row_text(r.seen[6], row);
    EXPECT_NE(entry.find("1:00:0"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("1:03:0"), std::string::npos) << entry;
    EXPECT_NE(status(r.seen[8]).find("Changed on the card"), std::string::npos)
        << status(r.seen[8]);
    // The typed time onto the row as the other program left it: its class kept.
    EXPECT_EQ(lines_of(r.file)[3], "1,BRAVO,2,,2,,1:00:0,2:00:0,0,0,N,N,U");
}

}  // namespace

namespace {

// A name the screen shows as its likeness (Ō as O) keeps its bytes through an edit that leaves
// it as it was.
TEST(RaceBoard, AnEditKeepsTheBytesOfWhatTheUserLeftAlone) {
    const std::string okami =
        "\xC5\x8C"
        "KAMI";  // Ō
    const std::string card = kHorseHeader + horse("1", okami, kSlow) + horse("1", "OTHER", kWorst);
    CardRun r(harness::deliverable(), harness::horse_card_rules(), card, true, "1", true);
    r.run({"{CR}", "{CR}{CR}{CR}100{Esc}", "y{CR}", "q"});
    ASSERT_EQ(r.seen.size(), 4u);
    EXPECT_NE(pc::row_text(r.seen[0], 2).find("OKAMI"), std::string::npos)
        << pc::row_text(r.seen[0], 2);
    EXPECT_EQ(r.file, kHorseHeader + "1," + okami + ",1,,1,,1:00:0,2:00:0,0,0,N,N,S\n" +
                          horse("1", "OTHER", kWorst));
}

}  // namespace

namespace {

// --race for a race the card has not had yet: the board shows the card's races, and says that
// the animals typed in go to the new one, which only going to another race changes.
TEST(RaceBoard, ARaceNotYetOnTheCardKeepsTheAnimalsTypedIn) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kThreeRaces, true, "9", true);
    r.run({"", "q"});
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_NE(said(r.seen[0]).find("Race 9 has no entrant yet: the animals typed in join it."),
              std::string::npos)
        << said(r.seen[0]);
    EXPECT_NE(r.s->row(25).find("join race 9"), std::string::npos) << r.s->row(25);
    EXPECT_EQ(r.card->race_name(), "9");
}

// --- The night's bets on the board ------------------------------------------------------

// Two horses priced by the tote: ALPHA 74.1 % at 2-1, an overlay, BRAVO 25.9 % at 2-5, not one
// (a book of 1.05, as a tote's is over 1).
const std::string kPricedCard =
    "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
    "lengths_gained,parked_out,driver_last,driver_this,class_move,odds\r\n"
    "1,ALPHA,1,,1,,1:00:0,2:00:0,0,0,N,N,S,2-1\r\n"
    "2,OTHER,1,,1,,1:00:0,2:00:0,0,0,N,N,S,\r\n"
    "2,THIRD,1,,2,,1:01:0,2:00:0,0,0,N,N,S,\r\n"
    "1,BRAVO,2,,2,,1:03:0,2:00:0,0,0,N,N,S,2-5\r\n";

TEST(RaceBoard, WithABankrollTheStakesTakeThePlaceOfThePointsBehind) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kPricedCard, true, "1", true);
    r.card->use_night(0, card::Staking{1000, 0.25, 1}, std::nullopt, std::nullopt);
    r.run({"", "q"});
    ASSERT_EQ(r.seen.size(), 2u);
    const pc::Display& d = r.seen[0];
    EXPECT_NE(pc::cells_text(d, 3, 8, 70).find("Rating Stake   Win %"), std::string::npos)
        << pc::cells_text(d, 3, 8, 70);
    // One overlay alone: Kelly's stake is its chance less what the rest keeps back over its
    // odds, 0.741 - (0.259 / (1 - 1/3)) / 3 = 0.611 of the bankroll, a quarter of it 152.
    const std::vector<double> p = card::win_chances(r.card->race_named("1"), 0.035);
    const double stake = std::floor((p[0] - (1 - p[0]) / (1 - 1.0 / 3) / 3) * 250);
    EXPECT_EQ(stake, 152);
    EXPECT_NE(pc::row_text(d, 5).find("ALPHA                    210   152    74.1"),
              std::string::npos)
        << pc::row_text(d, 5);
    // BRAVO: no stake.
    EXPECT_NE(pc::row_text(d, 6).find("BRAVO                    180          25.9"),
              std::string::npos)
        << pc::row_text(d, 6);
    EXPECT_NE(screen(d).find(" Stakes " + card::amount_text(stake) + " of 1000 "),
              std::string::npos)
        << screen(d);
}

TEST(RaceBoard, BTypesTheBetOnTheCardAndABlankTakesItOff) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kBoardCard, true, "1", true);
    r.run({"b", "$20{CR}", "{Down}b", "12.5{CR}", "b", "1.234{CR}", "{Up}b", "{BS}{BS}{CR}", "q"});
    ASSERT_EQ(r.seen.size(), 9u);
    EXPECT_NE(status(r.seen[0]).find("Bet to win on ALPHA"), std::string::npos)
        << status(r.seen[0]);
    EXPECT_NE(status(r.seen[1]).find("Bet 20 to win: ALPHA"), std::string::npos);
    EXPECT_NE(pc::cells_text(r.seen[1], 3, 8, 72).find("Bet"), std::string::npos);
    EXPECT_NE(status(r.seen[3]).find("Bet 12.50 to win: BRAVO"), std::string::npos);
    EXPECT_NE(said(r.seen[5]).find("Not changed: a bet is an amount above 0"), std::string::npos)
        << said(r.seen[5]);
    // The bet the card holds is offered: Backspace takes it away, and a blank takes it off.
    EXPECT_NE(status(r.seen[6]).find(": 20"), std::string::npos) << status(r.seen[6]);
    EXPECT_NE(status(r.seen[7]).find("No bet: ALPHA"), std::string::npos);
    const auto rows = lines_of(r.file);
    EXPECT_TRUE(rows[0].ends_with(",class_move,bet")) << rows[0];
    EXPECT_EQ(rows[1], "1,ALPHA,1,,1,,1:00:0,2:00:0,0,0,N,N,S,");
    EXPECT_EQ(rows[3], "1,BRAVO,2,,2,,1:03:0,2:00:0,0,0,N,N,S,12.50");
}

TEST(RaceBoard, XShowsTheRacesExoticsAndTheDoubleWithTheNextRace) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kPricedCard, true, "1", true);
    r.run({"", "x", " ", "q"});
    ASSERT_EQ(r.seen.size(), 4u);
    const std::string shown = screen(r.seen[1]);
    EXPECT_NE(shown.find("Exacta   Chance  $2 fair  Quinella Chance  $2 fair"), std::string::npos)
        << shown;
    // ALPHA (1) over BRAVO (2), 74.1 %: a fair $2 exacta at 2 / 0.741.
    const std::vector<double> p = card::win_chances(r.card->race_named("1"), 0.035);
    char top[32];
    std::snprintf(top, sizeof top, "1-2%12.1f%9.2f", 100 * p[0], 2 / p[0]);
    EXPECT_NE(shown.find(top), std::string::npos) << top << "\n" << shown;
    EXPECT_NE(shown.find("Daily double with race 2:"), std::string::npos);
    EXPECT_NE(shown.find("Any key goes back to the board"), std::string::npos);
    // The key goes back to the board as it was.
    EXPECT_EQ(screen(r.seen[2]), screen(r.seen[0]));
}

TEST(RaceBoard, ARacePricedByTheBlendSaysSo) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), kPricedCard, true, "1", true);
    odds::Weights w = odds::unit_weights(7);
    w.model = 500;
    w.public_odds = 1000;
    r.card->use_weights(w);
    r.run({"", "]", "q"});
    ASSERT_EQ(r.seen.size(), 3u);
    EXPECT_NE(pc::row_text(r.seen[0], 2).find("-- Race 1 -- blend"), std::string::npos)
        << pc::row_text(r.seen[0], 2);
    // Race 2 has no tote's odds: the model's chances, under the user's weights.
    EXPECT_NE(pc::row_text(r.seen[1], 2).find("-- Race 2 -- your weights"), std::string::npos)
        << pc::row_text(r.seen[1], 2);
}

}  // namespace
