// harncap from menu key 1 on the headless PC: the entry screen, its questions and checks,
// and the rating line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/deliverable.h"
#include "harness/edition.h"
#include "harness/horse_loop.h"
#include "support/keys.h"
#include "support/probe.h"
#include "support/session.h"

namespace {

using pc::Display;
using pc::Event;

// One harncap run. The first keys are typed at once; each further group of keys is typed when
// the program waits with nothing left to read, after the screen has been kept in `seen`.
struct Harncap {
    testing_support::Session s{harness::deliverable()};
    harness::HorseHandicapper& horse = s.handicapper<harness::HorseHandicapper>();
    std::vector<Display> seen;
    // At each wait: how many events had happened, screens the driver had drawn, tier flags.
    std::vector<size_t> events_seen;
    std::vector<int> drawn;
    std::vector<std::pair<int, int>> tiers;

    std::optional<int> run(std::vector<std::string> stages) {
        size_t next = 1;
        testing_support::type_keys(s.headless, stages.front());
        s.headless.on_idle = [this, stages, next](pc::Headless& h, const Display& d) mutable {
            seen.push_back(d);
            events_seen.push_back(h.events().size());
            drawn.push_back(s.screen_driver.screens_drawn());
            const harness::HorseEntry& entry = testing_support::Probe::horse(horse);
            tiers.emplace_back(entry.tier_last, entry.tier_this);
            if (next >= stages.size()) return false;
            testing_support::type_keys(h, stages[next++]);
            return true;
        };
        return s.run();
    }

    // Tones between two waits (wait 0 is the start of the run).
    std::vector<std::pair<double, double>> tones(size_t from, size_t to) const {
        std::vector<std::pair<double, double>> out;
        const auto& ev = s.headless.events();
        size_t begin = from == 0 ? 0 : events_seen[from - 1];
        for (size_t i = begin; i < events_seen[to - 1]; ++i)
            if (ev[i].kind == Event::Kind::Tone) out.emplace_back(ev[i].a, ev[i].b);
        return out;
    }
};

// Row `row` of the help area (columns 2-60) as CENTERHELP leaves it with `text`.
std::string help_row(const std::string& text) {
    std::string row(59, ' ');
    if (!text.empty()) row.replace((60 - text.size()) / 2 - 2, text.size(), text);
    return row;
}
std::string help_of(const Display& d, int row) {
    return pc::cells_text(d, row, 2, 59);
}
// Row 25, columns 1-78, as SHOWMSG leaves it.
std::string message_row(const std::string& text) {
    std::string row(78, ' ');
    row.replace((80 - text.size()) / 2 - 1, text.size(), text);
    return row;
}
std::string message_of(const Display& d) {
    return pc::cells_text(d, 25, 1, 78);
}

const std::string kThrough = "Are you through with this horse? (Y/N)";
const std::string kAnother = "Handicap another Horse? (Y/N)";

// The menu, then key 1: the entry screen with its defaults, waiting in field 1.
const std::string kToForm = "n1";

struct Scheme {
    const char* answer;
    const char* screen_command;
    uint8_t normal, reversed;
};
class HorseForm : public ::testing::TestWithParam<Scheme> {};

TEST_P(HorseForm, DefaultsAloneGiveARating) {
    Harncap h;
    EXPECT_EQ(h.run({std::string(GetParam().answer) + "1", "{Esc}", "y", "n"}), std::nullopt);
    ASSERT_EQ(h.seen.size(), 4u);
    const Display& form = h.seen[0];
    // The entry screen of the colour answer, drawn once, fields black on light grey.
    std::string sent;
    for (const auto& e : h.s.headless.events())
        if (e.kind == Event::Kind::VideoBios) sent += static_cast<char>(int(e.a) & 0xFF);
    EXPECT_NE(sent.find(GetParam().screen_command), std::string::npos) << sent;
    EXPECT_EQ(pc::cells_text(form, 4, 31, 2), " 1");
    EXPECT_EQ(pc::cells_text(form, 4, 48, 2), " 1");
    EXPECT_EQ(pc::cells_text(form, 6, 24, 6), "1:00:0");
    EXPECT_EQ(pc::cells_text(form, 6, 43, 6), "2:00:0");
    EXPECT_EQ(pc::cells_text(form, 8, 60, 2), " 0");
    EXPECT_EQ(pc::cells_text(form, 10, 63, 1), "0");
    EXPECT_EQ(pc::cells_text(form, 12, 55, 1), "N");
    EXPECT_EQ(pc::cells_text(form, 12, 74, 1), "N");
    EXPECT_EQ(pc::cells_text(form, 16, 62, 1), "S");
    EXPECT_EQ(pc::cells_text(form, 2, 50, 29), std::string(29, ' '));
    EXPECT_EQ(form.attr(2, 50), 0x70);
    EXPECT_EQ(form.attr(16, 62), 0x70);
    // No help yet when the form starts.
    for (int r = 18; r <= 21; ++r) EXPECT_EQ(help_of(form, r), help_row("")) << r;

    const Display& through = h.seen[1];
    EXPECT_EQ(help_of(through, 19), help_row(kThrough));
    EXPECT_EQ(through.attr(19, 11), GetParam().normal);
    EXPECT_EQ(h.tones(1, 2), (std::vector<std::pair<double, double>>{{800, 3}, {1200, 3}}));

    const Display& rated = h.seen[2];
    EXPECT_EQ(help_of(rated, 19), help_row("The rating of this horse is 210"));
    EXPECT_EQ(help_of(rated, 21), help_row(kAnother));
    EXPECT_EQ(help_of(rated, 18), help_row(""));
    EXPECT_EQ(help_of(rated, 20), help_row(""));
    EXPECT_EQ(rated.attr(19, 15), GetParam().normal);
    EXPECT_EQ(h.tones(2, 3), (std::vector<std::pair<double, double>>{{1200, 4}}));

    // "N" goes back to the menu.
    EXPECT_EQ(pc::cells_text(h.seen[3], 9, 23, 19), "1. Handicap a Horse");
}

TEST_P(HorseForm, HelpForEveryFieldAsTheCursorMoves) {
    const std::string q = "\"";
    const std::vector<std::vector<std::string>> help = {
        {"", "Enter the horse's post position in LAST race", "", ""},
        {"", "Enter the horse's post position in THIS race", "", ""},
        {"For Half-mile time, enter leader's time at", "1/2-mile point in horse's last race       ",
         "on a fast or sloppy track, i.e., 1:04:1   ", ""},
        {"", "Enter horse's final time in last race   ", "on a fast or sloppy track, i.e., 2:06:2 ",
         ""},
        {"", "Enter the number of lengths the horse gained ",
         "on the leader in the stretch of his LAST RACE", ""},
        {"Type the number of PARKED OUT signs that appear ",
         "in the record for the horse's LAST RACE.        ",
         "These are superscript Zeros next to his position",
         "at various points in the course of the race.    "},
        {"", "If driver LAST race has won more than 15% of",
         "his races, type a " + q + "Y" + q + " in this blank.        ", ""},
        {"", "If driver THIS race has won more than 15% of",
         "his races, type a " + q + "Y" + q + " in this blank.        ", ""},
        {"CLASS FACTORS", "If horse is moving UP in class, type " + q + "U" + q + "  ",
         "If horse is moving DOWN in class, type " + q + "D" + q + " ",
         "If horse is staying in SAME class, type " + q + "S" + q},
        {"", "Type a space, followed by the horse's name.", "", ""},
    };
    std::vector<std::string> stages = {std::string(GetParam().answer) + "1"};
    for (size_t i = 0; i < help.size(); ++i) stages.push_back("{CR}");
    Harncap h;
    h.run(stages);
    ASSERT_EQ(h.seen.size(), help.size() + 1);
    for (size_t i = 0; i < help.size(); ++i) {
        const Display& d = h.seen[i + 1];
        for (int r = 18; r <= 21; ++r)
            EXPECT_EQ(help_of(d, r), help_row(help[i][r - 18]))
                << "field " << i + 2 << " row " << r;
        EXPECT_EQ(d.attr(19, 8), GetParam().normal);
        EXPECT_EQ(message_of(d), message_row("  "));
    }
}

INSTANTIATE_TEST_SUITE_P(MonoAndColour, HorseForm,
                         ::testing::Values(Scheme{"n", "~X:S=NHARN1/", 0x0F, 0x70},
                                           Scheme{"y", "~X:S=NHARN4/", 0x1F, 0x71}),
                         [](const auto& info) {
                             return std::string(info.param.answer) == "y" ? "colour" : "mono";
                         });

const std::string kTierLast = "Was the horse in the second tier in this race? (Y/N)";
const std::string kTierThis = "Is the horse in the second tier in this race? (Y/N)";

TEST(HorseTiers, AskedEveryTimeAPostAbove8IsLeftAndResetByTheRating) {
    Harncap h;
    h.run({kToForm + "{CR}9{CR}",  // field 2 holds 9 and is left forwards
           "y{Up}{Up}",            // back into field 2 and backwards out of it
           "y{CR}8{CR}10",         // 8 asks nothing; 10 fills field 3 and leaves it
           "n{Up}{Esc}",           // back into field 3 and Esc out of it
           "y", "y", "y"});
    ASSERT_EQ(h.seen.size(), 7u);
    // The question for the last race, reversed, after its tone.
    EXPECT_EQ(message_of(h.seen[0]), message_row(kTierLast));
    EXPECT_EQ(h.seen[0].attr(25, 20), 0x70);
    EXPECT_EQ(h.tones(0, 1).back(), (std::pair<double, double>{1200, 2}));
    EXPECT_EQ(message_of(h.seen[1]), message_row(kTierLast));
    // Leaving field 2 with 8 asked nothing: the next question is the one of field 3.
    EXPECT_EQ(message_of(h.seen[2]), message_row(kTierThis));
    EXPECT_EQ(h.seen[2].attr(25, 20), 0x70);
    EXPECT_EQ(message_of(h.seen[3]), message_row(kTierThis));
    EXPECT_EQ(help_of(h.seen[4], 19), help_row(kThrough));
    EXPECT_EQ(h.tiers[4], (std::pair<int, int>{2, 2}));  // the 8 left tier_last as it was
    // Post 10 in the second tier (6) against post 8 (1).
    EXPECT_EQ(help_of(h.seen[5], 19), help_row("The rating of this horse is 220"));
    EXPECT_EQ(h.tiers[5], (std::pair<int, int>{1, 1}));
}

TEST(HorseTiers, EscInAPostFieldAsksBeforeTheFormEnds) {
    Harncap h;
    h.run({kToForm + "{CR}{CR}12", "n{Up}{Esc}", "y"});
    ASSERT_EQ(h.seen.size(), 3u);
    EXPECT_EQ(message_of(h.seen[0]), message_row(kTierThis));  // 12 filled field 3 and left it
    EXPECT_EQ(message_of(h.seen[1]), message_row(kTierThis));  // Esc in field 3
    EXPECT_EQ(help_of(h.seen[2], 19), help_row(kThrough));
}

TEST(HorseTimes, CheckedWhenTheFieldIsLeft) {
    const std::string half_range = " Half-mile time must be between 0:50:0 and 1:20:0 ";
    const std::string final_range = " Final time must be between 1:42:0 and 2:24:0 ";
    const std::string half_fifths = " You must use FIFTHS in last digit here here (0-4). ";
    const std::string final_fifths = " You must use FIFTHS in last digit here (0-4). ";
    struct {
        int field;
        const char* digits;
        std::string message;  // "" when the time passes
    } cases[] = {
        {4, "0500", ""},
        {4, "1200", ""},
        {4, "0494", half_range},
        {4, "1201", half_range},
        {4, "1005", half_fifths},
        {4, "0599", half_fifths},
        {4, "0650", " Half-mile seconds must be between 00 and 59 "},
        {5, "1420", ""},
        {5, "2240", ""},
        {5, "1414", final_range},
        {5, "2241", final_range},
        {5, "2059", final_fifths},
        {5, "1750", " Final time seconds must be between 00 and 59 "},
        {5, "1609", " Final time seconds must be between 00 and 59 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("field ") + std::to_string(c.field) + " " + c.digits);
        Harncap h;
        const std::string to_field = c.field == 4 ? "{CR}{CR}{CR}" : "{CR}{CR}{CR}{CR}";
        const std::string good = c.field == 4 ? "1000" : "2000";
        h.run({kToForm + to_field + c.digits, good});
        ASSERT_EQ(h.seen.size(), 2u);
        const Display& d = h.seen[0];
        if (c.message.empty()) {
            EXPECT_EQ(message_of(d), message_row("  "));
            EXPECT_EQ(d.cursor_row, c.field == 4 ? 6 : 8);  // on to the next field
            continue;
        }
        EXPECT_EQ(message_of(d), message_row(c.message));
        EXPECT_EQ(d.attr(25, 40), 0x70);
        EXPECT_EQ(h.tones(0, 1).back(), (std::pair<double, double>{1200, 5}));
        // Back in the time field, with its help shown.
        EXPECT_EQ(d.cursor_row, 6);
        EXPECT_EQ(d.cursor_col, c.field == 4 ? 24 : 43);
        EXPECT_EQ(help_of(d, 19),
                  help_row(c.field == 4 ? "1/2-mile point in horse's last race       "
                                        : "Enter horse's final time in last race   "));
        // A good time typed over it passes, and the message line is blank again.
        EXPECT_EQ(message_of(h.seen[1]), message_row("  "));
        EXPECT_EQ(pc::cells_text(h.seen[1], 6, c.field == 4 ? 24 : 43, 6),
                  c.field == 4 ? "1:00:0" : "2:00:0");
        EXPECT_EQ(h.seen[1].cursor_row, c.field == 4 ? 6 : 8);
    }
}

TEST(HorseRecordChecks, WhatGotPastTheFieldsIsCaughtAtTheEnd) {
    const std::string bad_times = "No times or invalid times. Continue Handicapping? (Y/N)";
    const std::string no_class = "You didn't fill in the CLASS field. Continue Handicapping? (Y/N)";
    struct {
        const char* what;
        std::string keys;
        std::string message;
    } cases[] = {
        {"half-mile too slow, Esc in its field", "{CR}{CR}{CR}121{Esc}", bad_times},
        {"half-mile seconds, Esc in its field", "{CR}{CR}{CR}075{Esc}", bad_times},
        {"final fifths, left and then Esc", "{CR}{CR}{CR}{CR}2057{Esc}", bad_times},
        {"final time blanked with Del", "{CR}{CR}{CR}{CR}{End}{Del}{Esc}", bad_times},
        {"class X", "{Up}X{Esc}", no_class},
        {"class blank", "{Up} {Esc}", no_class},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harncap h;
        h.run({kToForm + c.keys, "y", "y", "{Esc}", "y", "n"});
        ASSERT_EQ(h.seen.size(), 6u);
        EXPECT_EQ(help_of(h.seen[0], 19), help_row(kThrough));
        const Display& d = h.seen[1];
        EXPECT_EQ(message_of(d), message_row(c.message));
        EXPECT_EQ(d.attr(25, 40), 0x70);
        EXPECT_EQ(h.tones(1, 2), (std::vector<std::pair<double, double>>{{1200, 5}}));
        // "Y" goes back to editing with every answer in place and no redraw.
        EXPECT_EQ(pc::cells_text(h.seen[2], 1, 1, 80), pc::cells_text(d, 1, 1, 80));
        for (int r = 2; r <= 16; ++r)
            EXPECT_EQ(pc::cells_text(h.seen[2], r, 1, 80), pc::cells_text(h.seen[0], r, 1, 80))
                << r;
        EXPECT_EQ(h.seen[2].cursor_row, 2);
        EXPECT_EQ(h.seen[2].cursor_col, 50);
        EXPECT_EQ(h.drawn[2], h.drawn[1]);
        // Esc there meets the same check; "N" drops the horse and the menu is back.
        EXPECT_EQ(help_of(h.seen[3], 19), help_row(kThrough));
        EXPECT_EQ(message_of(h.seen[4]), message_row(c.message));
        EXPECT_EQ(pc::cells_text(h.seen[5], 9, 23, 19), "1. Handicap a Horse");
    }
}

TEST(HorseRecordChecks, ContinuingLetsTheUserMendTheTime) {
    Harncap h;
    h.run({kToForm + "{CR}{CR}{CR}049{Esc}", "y", "y", "{CR}{CR}{CR}1000{Esc}", "y"});
    ASSERT_EQ(h.seen.size(), 5u);
    EXPECT_EQ(help_of(h.seen[3], 19), help_row(kThrough));
    EXPECT_EQ(help_of(h.seen[4], 19), help_row("The rating of this horse is 210"));
}

TEST(HorseLoop, NotThroughGoesOnEditingWithTheAnswersKept) {
    Harncap h;
    h.run({kToForm + "{CR}{CR}5{Esc}", "n", "{Esc}", "y"});
    ASSERT_EQ(h.seen.size(), 4u);
    // Back at field 1, the question still in the help area, field 3 still 5.
    EXPECT_EQ(help_of(h.seen[1], 19), help_row(kThrough));
    EXPECT_EQ(pc::cells_text(h.seen[1], 4, 48, 2), " 5");
    EXPECT_EQ(h.seen[1].cursor_row, 2);
    EXPECT_EQ(h.tones(2, 3), (std::vector<std::pair<double, double>>{{800, 3}, {1200, 3}}));
    // Post 5 this race against post 1 last race.
    EXPECT_EQ(help_of(h.seen[3], 19), help_row("The rating of this horse is 206"));
    EXPECT_EQ(h.drawn[3], h.drawn[0]);
}

TEST(HorseLoop, NegativeRatingHasItsMinusRightAfterIs) {
    Harncap h;
    h.run({kToForm + "{CR}{CR}8{CR}1194" + "2234" + "{CR}{CR}YNU{Esc}", "y"});
    ASSERT_EQ(h.seen.size(), 2u);
    EXPECT_EQ(help_of(h.seen[1], 19), help_row("The rating of this horse is-50"));
}

TEST(HorseLoop, AnotherHorseStartsFromTheDefaultsOnAFreshScreen) {
    Harncap h;
    // The worked example: post 9 in the second tier last race, post 2 now, 1:02:3 and 2:03:1,
    // 3 lengths, 2 parked-out signs, a better driver this race, moving down.
    h.run({kToForm + "{CR}9{CR}", "y2{CR}1023" + std::string("2031") + "3{CR}2NYD FLYER{Esc}", "y",
           "y"});
    ASSERT_EQ(h.seen.size(), 4u);
    EXPECT_EQ(pc::cells_text(h.seen[1], 2, 50, 29), " FLYER" + std::string(23, ' '));
    EXPECT_EQ(help_of(h.seen[2], 19), help_row("The rating of this horse is 230"));
    const Display& fresh = h.seen[3];
    EXPECT_EQ(h.drawn[3], h.drawn[2] + 1);
    EXPECT_EQ(pc::cells_text(fresh, 2, 50, 29), std::string(29, ' '));
    EXPECT_EQ(pc::cells_text(fresh, 4, 31, 2), " 1");
    EXPECT_EQ(pc::cells_text(fresh, 4, 48, 2), " 1");
    EXPECT_EQ(pc::cells_text(fresh, 6, 24, 6), "1:00:0");
    EXPECT_EQ(pc::cells_text(fresh, 6, 43, 6), "2:00:0");
    EXPECT_EQ(pc::cells_text(fresh, 8, 60, 2), " 0");
    EXPECT_EQ(pc::cells_text(fresh, 10, 63, 1), "0");
    EXPECT_EQ(pc::cells_text(fresh, 12, 55, 1), "N");
    EXPECT_EQ(pc::cells_text(fresh, 12, 74, 1), "N");
    EXPECT_EQ(pc::cells_text(fresh, 16, 62, 1), "S");
    for (int r = 18; r <= 21; ++r) EXPECT_EQ(help_of(fresh, r), help_row("")) << r;
    EXPECT_EQ(fresh.cursor_row, 2);
    EXPECT_EQ(fresh.cursor_col, 50);
    EXPECT_EQ(h.tiers[1], (std::pair<int, int>{2, 1}));
    EXPECT_EQ(h.tiers[3], (std::pair<int, int>{1, 1}));
}

}  // namespace
