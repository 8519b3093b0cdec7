// A run with --card on the headless PC: the animal rated is kept before the question, N shows
// the race ranked in a window over the entry screen, P prints it, any other key goes to the
// menu; in colour and in monochrome.
#include "card/card_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "card/card_session.h"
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

    CardRun(const shell::Deliverable& d, const card::CardRules& rules, std::string existing,
            bool colour, std::optional<std::string> race = std::nullopt)
        : file(std::move(existing)) {
        auto started = card::CardSession::start("card.csv", std::move(race), rules,
                                                std::make_unique<MemoryStore>(&file, &fail));
        card = std::make_unique<card::CardSession>(std::move(std::get<card::CardSession>(started)));
        s = std::make_unique<Session>(d, shell::StartChoice{false, colour, card.get(), {}});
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

// The window's lines of entrants on a screen: rank, name, rating and points behind.
std::string card_line(const pc::Display& d, int n) {
    return pc::cells_text(d, 6 + n, 16, 49);
}
std::string line(int rank, const std::string& name, int rating, int behind) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4d  %-29s%7d%7d", rank, name.c_str(), rating, behind);
    return buf;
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
    uint8_t text, leader;
};
class CardScreenLook : public ::testing::TestWithParam<Look> {};

TEST_P(CardScreenLook, RanksTiesNegativeRatingsAndLongNamesInTheProgramsColours) {
    const Look& look = GetParam();
    CardRun r(harness::deliverable(), harness::horse_card_rules(),
              kHorseHeader + horse("7", "TIED ONE", kSlow) + horse("7", kLong, kWorst) +
                  horse("6", "OTHER RACE", kSlow) + horse("7", "TIED TWO", kSlow),
              look.colour, "7");
    r.run({default_horse("FRESH"), "y", "n", "x"});
    ASSERT_EQ(r.seen.size(), 4u);
    const pc::Display& entry = r.seen[1];
    const pc::Display& shown = r.seen[2];
    // The row went out before the question, under race 7.
    EXPECT_NE(pc::row_text(entry, 21).find(kAnother), std::string::npos);
    EXPECT_EQ(r.file.substr(r.file.rfind('\n', r.file.size() - 2) + 1),
              "7,FRESH,1,,1,,1:00:0,2:00:0,0,0,N,N,S\n");

    EXPECT_EQ(pc::cells_text(shown, 3, 30, 21), "\xCD harncap -- Race 7 \xCD");
    EXPECT_EQ(card_line(shown, 0), line(1, "FRESH", 210, 0));
    EXPECT_EQ(card_line(shown, 1), line(2, "TIED ONE", 180, 30));
    EXPECT_EQ(card_line(shown, 2), line(2, "TIED TWO", 180, 30));
    EXPECT_EQ(card_line(shown, 3), line(4, kLong, -50, 260));
    EXPECT_EQ(card_line(shown, 4), std::string(49, ' '));
    EXPECT_EQ(pc::cells_text(shown, 21, 22, 39), "P prints the card   any other key: menu");

    // The frame and shadow of the title windows, the leader picked out.
    EXPECT_EQ(shown.ch(3, 13), 201);
    EXPECT_EQ(shown.ch(22, 68), 188);
    EXPECT_EQ(shown.attr(3, 13), 0x70);
    EXPECT_EQ(shown.attr(6, 16), look.leader);
    EXPECT_EQ(shown.attr(7, 16), look.text);
    EXPECT_EQ(shown.attr(12, 40), look.text);
    EXPECT_EQ(shown.attr(10, 11), 0x00);
    EXPECT_EQ(shown.attr(23, 40), 0x00);
    // What the window does not cover is the entry screen as it was.
    EXPECT_EQ(pc::row_text(shown, 1), pc::row_text(entry, 1));
    EXPECT_EQ(pc::cells_text(shown, 10, 1, 10), pc::cells_text(entry, 10, 1, 10));
    EXPECT_EQ(pc::cells_text(shown, 24, 1, 80), pc::cells_text(entry, 24, 1, 80));

    // Any other key: the menu, nothing printed.
    EXPECT_NE(r.s->row(9).find("1. Handicap a Horse"), std::string::npos) << r.s->row(9);
    EXPECT_EQ(r.s->headless.printed(), "");
}

TEST_P(CardScreenLook, HoundcapShowsItsRaceTheSameWay) {
    const Look& look = GetParam();
    const std::string header =
        "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,outside_remarks,"
        "first_turn_1,first_turn_2,first_turn_3,first_turn_4,beaten_favourite,top_kennel\n";
    const std::string slow = ",32.00,1,1,1,0,0,1,1,1,1,N,N\n";
    const std::string long_name = "8 ABCDEFGHIJKLMNOPQRSTUVWXYZ1";  // 29
    CardRun r(hound::deliverable(), hound::dog_card_rules(),
              header + "A" + std::string(",2 SLOW") + slow + "A," + long_name + slow, look.colour);
    r.run({"11 FRESH{Esc}", "y", "n", "x"});
    ASSERT_EQ(r.seen.size(), 4u);
    const pc::Display& shown = r.seen[2];
    EXPECT_EQ(pc::cells_text(shown, 3, 29, 22), "\xCD houndcap -- Race A \xCD");
    EXPECT_EQ(card_line(shown, 0), line(1, "1 FRESH", 83, 0));
    EXPECT_EQ(card_line(shown, 1), line(2, "2 SLOW", 82, 1));
    EXPECT_EQ(card_line(shown, 2), line(2, long_name, 82, 1));
    EXPECT_EQ(shown.attr(6, 16), look.leader);
    EXPECT_EQ(shown.attr(7, 16), look.text);
    EXPECT_EQ(shown.ch(3, 13), 201);
    EXPECT_NE(r.s->row(9).find("1. Handicap a Dog"), std::string::npos) << r.s->row(9);
}

INSTANTIATE_TEST_SUITE_P(ColourAndMonochrome, CardScreenLook,
                         ::testing::Values(Look{"colour", true, 0x70, 0x74},
                                           Look{"monochrome", false, 0x70, 0x07}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardScreen, ScrollsByLinePageAndEndsWithinTheRace) {
    std::string text = kHorseHeader;
    for (int n = 0; n < 19; ++n) {
        char rest[64];
        std::snprintf(rest, sizeof rest, "1,,1,,1:0%d:%d,2:00:0,0,0,N,N,S", n % 10 / 2, n % 2 * 2);
        text += horse("1", std::string("HORSE ").append(std::to_string(n)), rest);
    }
    CardRun r(harness::deliverable(), harness::horse_card_rules(), text, true);
    r.run({default_horse("FRESH"), "y", "n", "{Up}", "{End}", "{Down}", "{PgUp}", "{PgDn}",
           "{Home}", "{PgUp}", "{Down}"});
    ASSERT_EQ(r.seen.size(), 11u);
    auto first_shown = [&](size_t at) { return pc::cells_text(r.seen[at], 6, 16, 49); };
    auto where = [&](size_t at) { return pc::cells_text(r.seen[at], 22, 54, 14); };
    EXPECT_EQ(where(2), "\xCD 1-15 of 20 \xCD");
    EXPECT_EQ(where(3), "\xCD 1-15 of 20 \xCD");  // Up at the top
    EXPECT_EQ(where(4), "\xCD 6-20 of 20 \xCD");  // End
    EXPECT_EQ(where(5), "\xCD 6-20 of 20 \xCD");  // Down at the bottom
    EXPECT_EQ(where(6), "\xCD 1-15 of 20 \xCD");  // PgUp: a page, no further than the top
    EXPECT_EQ(where(7), "\xCD 6-20 of 20 \xCD");
    EXPECT_EQ(where(8), "\xCD 1-15 of 20 \xCD");  // Home
    EXPECT_EQ(where(9), "\xCD 1-15 of 20 \xCD");
    EXPECT_EQ(where(10), "\xCD 2-16 of 20 \xCD");
    EXPECT_EQ(first_shown(2), first_shown(8));
    EXPECT_EQ(pc::cells_text(r.seen[4], 20, 16, 4), "  20");
    EXPECT_NE(first_shown(4), first_shown(2));
}

TEST(CardScreen, PPrintsTheRankedCardAndTheMenuSaysWhereItWent) {
    CardRun r(hound::deliverable(), hound::dog_card_rules(), "", false);
    r.run({"11 FIRST{Esc}", "y", "y", "2 SECOND{CR}3200{Esc}", "y", "n", "P"});
    ASSERT_EQ(r.seen.size(), 7u);
    EXPECT_EQ(card_line(r.seen[5], 0), line(1, "1 FIRST", 83, 0));
    EXPECT_EQ(card_line(r.seen[5], 1), line(2, "2 SECOND", 82, 1));

    const std::vector<kit::Text> paper = card::card_printout(
        r.card->race(), hound::dog_card_rules(), hound::dog_card_rules().default_scale);
    std::string expected;
    for (const kit::Text& l : paper) expected.append(l).append("\r\n");
    EXPECT_EQ(r.s->headless.printed(), expected.append("\f\r\n"));
    EXPECT_NE(paper.at(5).find("1 FIRST"), std::string::npos);
    EXPECT_NE(r.s->row(25).find("The race card went to the printer."), std::string::npos)
        << r.s->row(25);
    EXPECT_NE(r.s->row(9).find("1. Handicap a Dog"), std::string::npos) << r.s->row(9);
    // A new file: its header, then the two rows.
    EXPECT_EQ(r.file,
              "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,"
              "outside_remarks,first_turn_1,first_turn_2,first_turn_3,first_turn_4,"
              "beaten_favourite,top_kennel\n"
              "1,1 FIRST,30.00,1,1,1,0,0,1,1,1,1,N,N\n"
              "1,2 SECOND,32.00,1,1,1,0,0,1,1,1,1,N,N\n");
}

TEST(CardScreen, ARowThatCannotBeKeptIsToldAndAnEmptyRaceGoesStraightToTheMenu) {
    CardRun r(harness::deliverable(), harness::horse_card_rules(), "", true);
    r.fail = true;
    r.run({default_horse("LOST"), "y{CR}", "n"});
    ASSERT_EQ(r.seen.size(), 3u);
    EXPECT_NE(pc::row_text(r.seen[1], 25).find("Not kept on the card: No space left on device"),
              std::string::npos)
        << pc::row_text(r.seen[1], 25);
    EXPECT_NE(pc::row_text(r.seen[1], 21).find(kAnother), std::string::npos);
    EXPECT_EQ(r.card->kept(), 0);
    // No window: the menu at once; the new file has its header alone.
    EXPECT_NE(r.s->row(9).find("1. Handicap a Horse"), std::string::npos) << r.s->row(9);
    EXPECT_EQ(r.file, kHorseHeader);
}

TEST(CardScreen, AnAnimalDroppedBeforeItsRatingLeavesTheCardAsItWas) {
    const std::string before = kHorseHeader + horse("2", "KEPT", kSlow);
    CardRun r(harness::deliverable(), harness::horse_card_rules(), before, true);
    // A half-mile time the record check refuses; N to going on drops the horse.
    r.run({"1{CR}{CR}{CR}049{Esc}", "y", "n"});
    EXPECT_EQ(r.file, before);
    EXPECT_NE(r.s->row(9).find("1. Handicap a Horse"), std::string::npos) << r.s->row(9);
}

}  // namespace
