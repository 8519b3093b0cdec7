// houndcap's menu action 1 on the headless PC: the dog-entry screen, its help and checks, the
// confirmation and the rating.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hound/deliverable.h"
#include "hound/edition.h"
#include "hound/greyhound_rating.h"
#include "hound/handicapper.h"
#include "support/keys.h"
#include "support/probe.h"
#include "support/session.h"

namespace {

using testing_support::Session;

// Drives one session through scripted stages: play() runs the program, keys() queues input, and
// the other helpers read the emulated screen or the event log. gtest builds a new fixture for each
// test, so no form values or events carry over.
struct DogEntry : ::testing::Test {
    Session s{hound::deliverable()};
    // Refers into s, so s has to be declared first: members are initialised in the order of their
    // declaration.
    hound::DogHandicapper& dogs = s.handicapper<hound::DogHandicapper>();

    void keys(std::string_view k) { testing_support::type_keys(s.headless, k); }

    // Runs the program from start-up; at each wait for a key the next stage looks at the
    // screen and types on. The run ends when the stages are used up.
    void play(std::string_view first_keys, std::vector<std::function<void()>> stages) {
        keys(first_keys);
        size_t next = 0;
        // True lets the program go on, false ends the run. A stage that queues no keys therefore
        // ends it as well, since the program would only wait again; if stages are left by then,
        // the count after the run fails.
        s.headless.on_idle = [&](pc::Headless&, const pc::Display&) {
            if (next == stages.size()) return false;
            const size_t waiting = s.headless.keys_waiting();
            stages[next++]();
            return s.headless.keys_waiting() > waiting;
        };
        // A run stopped by the idle handler returns nullopt; a value would mean that the program
        // came to its own end.
        EXPECT_EQ(s.run(), std::nullopt) << "the program ended";
        EXPECT_EQ(next, stages.size()) << "the program stopped waiting early";
    }

    // Used with mark(): a test notes the length of the event log, lets the program go on, and then
    // sees just the tones added after that point.
    std::vector<pc::Event> tones_since(size_t from) const {
        std::vector<pc::Event> out;
        const auto& ev = s.headless.events();
        for (size_t i = from; i < ev.size(); ++i)
            if (ev[i].kind == pc::Event::Kind::Tone) out.push_back(ev[i]);
        return out;
    }
    size_t mark() const { return s.headless.events().size(); }

    // A help-area line as CENTERHELP puts it: from column INT((60 - N) / 2).
    std::string help_at(int row, size_t n) const {
        // Integer division drops the half as INT does: a line of 34 characters starts in column
        // 13, one of 29 in column 15.
        return s.text(row, static_cast<int>((60 - n) / 2), static_cast<int>(n));
    }
    // The column follows from the length, so the expected line must have the exact length of the
    // one shown, trailing blanks included. Without them it would be looked for too far to the
    // right.
    bool help_shows(int row, const std::string& line) const {
        return help_at(row, line.size()) == line;
    }
    bool help_area_blank() const {
        // The help area is rows 18 to 21, columns 2 to 60.
        for (int r = 18; r <= 21; ++r)
            if (s.text(r, 2, 59) != std::string(59, ' ')) return false;
        return true;
    }
    std::string message() const { return s.text(25, 1, 78); }
    // The editor waits in field n: the cursor stands on it.
    ::testing::AssertionResult in_field(int n) const {
        // Fields are numbered from 1 as on the form, the table from 0; n must be at least 1.
        const auto& f = hound::kDogFields[n - 1];
        const int row = s.screen().cursor_row, col = s.screen().cursor_col;
        // The cursor may stand on any cell of the field, up to but not including column f.col +
        // f.len.
        if (row == f.row && col >= f.col && col < f.col + f.len)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "cursor at " << row << "," << col << ", not in field " << n;
    }
};

const std::string kRatingLine = "The rating of this dog is";
const std::string kConfirm = "Is this information correct? (Y/N)";
const std::string kAnother = "Handicap another dog? (Y/N)";
const std::string kTooMany = "You can't have more than 6 remarks.";

// Row and column of a field's first cell, with fields numbered from 1.
std::pair<int, int> at(int field) {
    const auto& f = hound::kDogFields[field - 1];
    return {f.row, f.col};
}

TEST_F(DogEntry, DefaultsGive83) {
    size_t before_confirm = 0;
    // The n answers the question about a colour display, which the colour tests answer with y; the
    // 1 picks the menu action.
    play("n1", {
                   [&] {
                       // The screen opens on field 1 with the defaults, and no help yet.
                       EXPECT_EQ(s.screen_driver.screens_drawn(), 2);
                       EXPECT_EQ(s.screen().ch(1, 1), 201);  // NHOUND1's frame
                       EXPECT_TRUE(in_field(1));
                       EXPECT_EQ(s.text(2, 50, 29), std::string(29, ' '));
                       EXPECT_EQ(s.text(4, 37, 5), "30.00");
                       EXPECT_EQ(s.attr(4, 37), 0x70);
                       // These defaults together make the rating of 83 that later tests compare
                       // with: 1 for grade, box and first turns, 0 for both remark counts, N for
                       // the last two questions.
                       for (int f : {3, 4, 5, 8, 9, 10, 11})
                           EXPECT_EQ(s.text(at(f).first, at(f).second, 1), "1") << f;
                       for (int f : {6, 7})
                           EXPECT_EQ(s.text(at(f).first, at(f).second, 1), "0") << f;
                       for (int f : {12, 13})
                           EXPECT_EQ(s.text(at(f).first, at(f).second, 1), "N") << f;
                       EXPECT_TRUE(help_area_blank());
                       // Marked before Esc is queued, so sounds made while the screen opened are
                       // not counted.
                       before_confirm = mark();
                       keys("{Esc}");
                   },
                   [&] {
                       EXPECT_TRUE(help_shows(19, kConfirm));
                       EXPECT_EQ(s.attr(19, 13), 0x0F);
                       EXPECT_EQ(message(), std::string(78, ' '));
                       EXPECT_EQ(s.attr(25, 1), 0x0F);
                       auto t = tones_since(before_confirm);
                       ASSERT_EQ(t.size(), 1u);
                       EXPECT_EQ(t[0].a, 1200);
                       EXPECT_EQ(t[0].b, 5);
                       before_confirm = mark();
                       // All four keys must be read and passed over; the next stage finds the
                       // question still standing.
                       keys("x\r{F1}{Esc}");  // only Y and N answer
                   },
                   [&] {
                       EXPECT_TRUE(help_shows(19, kConfirm));
                       keys("y");
                   },
                   [&] {
                       EXPECT_TRUE(help_shows(19, kRatingLine + " 83"));
                       EXPECT_TRUE(help_shows(21, kAnother));
                       EXPECT_EQ(s.text(18, 2, 59), std::string(59, ' '));
                       // The mark dates from before the refused keys, so this one tone is all that
                       // they and the y brought about.
                       auto t = tones_since(before_confirm);
                       ASSERT_EQ(t.size(), 1u);
                       EXPECT_EQ(t[0].a, 1200);
                       EXPECT_EQ(t[0].b, 4);
                       // The rating is worked out again from the stored dog, so the number on the
                       // screen and the stored values must agree.
                       EXPECT_EQ(hound::compute_dog_rating(testing_support::Probe::dog(dogs)), 83);
                       // The speed is stored half a hundredth above the one shown: 30.00 becomes
                       // 30.005.
                       EXPECT_FLOAT_EQ(testing_support::Probe::dog(dogs).last_speed, 30.005f);
                       keys("{F2}n");
                   },
                   [&] {
                       // Back in a freshly drawn menu.
                       EXPECT_EQ(s.text(9, 23, 17), "1. Handicap a Dog");
                       // The count was 2 on the form, so leaving it drew one more screen.
                       EXPECT_EQ(s.screen_driver.screens_drawn(), 3);
                   },
               });
}

TEST_F(DogEntry, ColourDisplayDrawsNHOUND2) {
    play("y1", {
                   [&] {
                       // The low byte of each video BIOS event is taken as a character. Bytes from
                       // other video calls may be mixed in, so the screen's name is searched for
                       // within the whole.
                       std::string sent;
                       for (const auto& e : s.headless.events())
                           if (e.kind == pc::Event::Kind::VideoBios)
                               sent += static_cast<char>(int(e.a) & 0xFF);
                       EXPECT_NE(sent.find("~X:S=NHOUND2/"), std::string::npos) << sent;
                       EXPECT_EQ(s.screen().border, 1);
                       // Bright white on blue, where the monochrome run has 0x0F.
                       EXPECT_EQ(s.attr(25, 1), 0x1F);
                       keys("{Esc}y");
                   },
                   [&] { EXPECT_TRUE(help_shows(19, kRatingLine + " 83")); },
               });
}

TEST_F(DogEntry, HelpFollowsTheCursor) {
    // One help line for each field, in the order in which Enter reaches them. Field 1 comes last,
    // because Enter in field 13 wraps round to it.
    struct {
        int field;
        int row;
        std::string line;
    } helps[] = {
        {2, 20, "distance. Use seconds and hundredths.    "},
        {3, 20, "ENTER  1> AA   3> B   5> D   7> M (maiden)        "},
        {4, 21, "       2> A    4> C   6> E                        "},
        {5, 19, "Enter the number of the box dog is using tonight."},
        {6, 20, "INSIDE or RAIL appeared. Do not count remarks     "},
        {7, 21, "saying bumped OUTSIDE or forced WIDE.             "},
        {8, 19, "Enter the dog's position at the first turn in"},
        {9, 19, "Enter the dog's position at the first turn in"},
        {10, 20, "each of the dog's last FOUR races.           "},
        {11, 20, "each of the dog's last FOUR races.           "},
        {12, 19, "did NOT win, type a \"Y\" in this box. You can "},
        {13, 20, "winners at the track, type \"Y\" here.        "},
        {1, 19, "Enter dog's number, followed by a space and his name"},
    };
    std::vector<std::function<void()>> stages;
    for (const auto& h : helps) {
        // h refers to an element of helps, which outlives play(), so capturing it by reference
        // holds until the stage runs.
        stages.push_back([&] {
            EXPECT_TRUE(in_field(h.field));
            EXPECT_TRUE(help_shows(h.row, h.line)) << "field " << h.field;
            EXPECT_EQ(s.attr(h.row, 30), 0x0F);
            // Enter moves one field on and brings the next stage. The last one leads from field 1
            // to field 2, so the check after the run reads row 18 as field 2's help leaves it.
            keys("\r");
        });
    }
    // Field 1 shows no help when the form opens, only after coming back to it.
    play("n1\r", stages);
    // Fields without a help line on a row leave it blank.
    EXPECT_EQ(s.text(18, 2, 59), std::string(59, ' '));
}

TEST_F(DogEntry, NoSeesTheSameValuesAgainFromField1) {
    // name, 31.50 s, A to B, box 1, 2 inside, 0 outside, first turns 1 2 3 5, beaten
    // favourite, not a top kennel.
    play("n1", {
                   [&] { keys("3 swift\r3150231201235yn"); },
                   [&] {
                       EXPECT_TRUE(in_field(1));  // wrapped round from field 13
                       keys("{Esc}");
                   },
                   [&] {
                       EXPECT_TRUE(help_shows(19, kConfirm));
                       EXPECT_FLOAT_EQ(testing_support::Probe::dog(dogs).last_speed, 31.505f);
                       keys("n");
                   },
                   [&] {
                       EXPECT_TRUE(in_field(1));
                       // The name was typed in small letters and is kept in capitals, padded with
                       // blanks to the field's 29 characters.
                       EXPECT_EQ(s.text(2, 50, 29), "3 SWIFT" + std::string(22, ' '));
                       EXPECT_EQ(s.text(4, 37, 5), "31.50");
                       const char* shown[] = {"2", "3", "1", "2", "0", "1",
                                              "2", "3", "5", "Y", "N"};
                       // Entry f - 3 belongs to field f, so the eleven values cover fields 3 to
                       // 13.
                       for (int f = 3; f <= 13; ++f)
                           EXPECT_EQ(s.text(at(f).first, at(f).second, 1), shown[f - 3]) << f;
                       EXPECT_EQ(s.screen_driver.screens_drawn(), 2);  // not drawn again
                       // Field 1's help waits for a field change.
                       EXPECT_FALSE(
                           help_shows(19, "Enter dog's number, followed by a space and his name"));
                       keys("{Esc}");
                   },
                   [&] {
                       // Stored again from 31.50 on the screen: the same speed.
                       EXPECT_FLOAT_EQ(testing_support::Probe::dog(dogs).last_speed, 31.505f);
                       // The capital letter is taken as an answer too.
                       keys("Y");
                   },
                   [&] {
                       EXPECT_TRUE(help_shows(19, kRatingLine + " 121"));
                       EXPECT_EQ(testing_support::Probe::dog(dogs).dog_name,
                                 "3 SWIFT" + std::string(22, ' '));
                   },
               });
}

TEST_F(DogEntry, MoreThanSixRemarksGoBackToInsideRemarks) {
    size_t before = 0;
    play("n1",
         {
             [&] {
                 // Five Enters pass fields 1 to 5. The 4 fills the one-character field 6 and moves
                 // on to field 7 by itself.
                 keys("\r\r\r\r\r4");  // to field 6, 4 inside
                 // The keys are only queued here and not yet read, so the mark lies before the
                 // effects of the whole sequence.
                 before = mark();
                 keys("3");  // 3 outside, and on to field 8
             },
             [&] {
                 auto t = tones_since(before);
                 // 4 inside and 3 outside make 7, one over the limit; the check comes with the
                 // move from field 7 to field 8.
                 ASSERT_EQ(t.size(), 1u);
                 EXPECT_EQ(t[0].a, 800);
                 // The length is in timer ticks, about 18.2 a second: 4.55 / 18.2 = 0.25.
                 EXPECT_NEAR(t[0].b, 4.55, 0.01);  // a quarter second
                 EXPECT_EQ(s.text(25, 22, 35), kTooMany);
                 EXPECT_EQ(s.attr(25, 22), 0x70);  // reversed
                 EXPECT_TRUE(in_field(6));
                 EXPECT_TRUE(s.screen().cursor_visible);
                 // The help stays that of field 8 until the next field change.
                 EXPECT_TRUE(help_shows(19, "Enter the dog's position at the first turn in"));
                 // The total is now 2 + 3 = 5. The 3 in field 7 was kept, so Esc can finish the
                 // form from there.
                 keys("2");  // 2 inside; on to field 7
             },
             [&] {
                 EXPECT_TRUE(in_field(7));
                 EXPECT_TRUE(help_shows(20, "OUTSIDE or WIDE appeared. Do not count remarks    "));
                 keys("{Esc}y");
             },
             [&] {
                 // The stored counts are the corrected ones, not the 4 that was refused.
                 EXPECT_EQ(testing_support::Probe::dog(dogs).inside_remarks, 2);
                 EXPECT_EQ(testing_support::Probe::dog(dogs).outside_remarks, 3);
                 EXPECT_TRUE(help_shows(19, kRatingLine + " 83"));
             },
         });
}

// The limit itself: 6 + 0 is the largest total let through, so there is no tone or message and the
// cursor goes on to field 8.
TEST_F(DogEntry, SixRemarksInAllPass) {
    size_t before = 0;
    play("n1", {
                   [&] {
                       keys("\r\r\r\r\r6");
                       before = mark();
                       keys("0");
                   },
                   [&] {
                       EXPECT_TRUE(tones_since(before).empty());
                       EXPECT_TRUE(in_field(8));
                       EXPECT_EQ(message(), std::string(78, ' '));
                   },
               });
}

TEST_F(DogEntry, ColourDisplayShowsTheRemarksMessageReversed) {
    play("y1", {
                   [&] { keys("\r\r\r\r\r43"); },
                   [&] {
                       EXPECT_EQ(s.text(25, 22, 35), kTooMany);
                       // Blue on white, where the monochrome display has 0x70.
                       EXPECT_EQ(s.attr(25, 22), 0x71);
                   },
               });
}

TEST_F(DogEntry, SpeedLimits) {
    // Both limits are included: 26.00 and 60.00 pass, and one hundredth beyond either is refused.
    struct {
        const char* typed;
        const char* message;  // empty: accepted
    } cases[] = {
        {"6000", ""},
        {"6001", " The maximum value allowed in this field is  60"},
        {"2599", " The minimum value allowed in this field is  26"},
        {"2600", ""},
    };
    for (auto c : cases) {
        // Each case has its own session, which hides the fixture's s. No stages are set, so the
        // run stops when the typed keys are used up, and the screen is looked at afterwards.
        Session s(hound::deliverable());
        testing_support::type_keys(s.headless, std::string("n1\r") + c.typed);
        EXPECT_EQ(s.run(), std::nullopt);
        const auto& f = hound::kDogFields[1];
        // The typed digits stay in the field even when refused: 6001 still shows as 60.01.
        EXPECT_EQ(pc::cells_text(s.machine.display(), f.row, f.col, 5),
                  std::string(c.typed).substr(0, 2) + "." + std::string(c.typed).substr(2))
            << c.typed;
        const int row = s.screen().cursor_row;
        if (*c.message) {
            EXPECT_EQ(row, f.row) << c.typed;
            const std::string m = c.message;
            // The message is centred on row 25: 47 characters start in column (81 - 47) / 2 = 17.
            EXPECT_EQ(s.text(25, static_cast<int>(kit::round_half_even((81 - m.size()) / 2.0)),
                             static_cast<int>(m.size())),
                      m);
        } else {
            EXPECT_EQ(row, hound::kDogFields[2].row) << c.typed;  // on to field 3
        }
    }
}

// A form finished with more than six remarks in all is sent back to field 6 before the
// confirmation, with the same beep and message.
TEST_F(DogEntry, RemarkTotalIsCheckedWhenTheFormIsFinished) {
    size_t before = 0;
    play("n1",
         {
             [&] {
                 // 3 outside first, then back up to field 6 and raise it to 4, then Esc
                 // in field 7: the move from field 7 to 8 never happens.
                 keys("\r\r\r\r\r\r3{Up}{Up}4");
             },
             [&] {
                 // The fields now hold 4 and 3, too many, but typing in field 6 leads only to
                 // field 7, where nothing has checked the sum yet.
                 EXPECT_TRUE(in_field(7));
                 before = mark();
                 keys("{Esc}");
             },
             [&] {
                 auto t = tones_since(before);
                 ASSERT_EQ(t.size(), 1u);
                 EXPECT_EQ(t[0].a, 800);
                 EXPECT_EQ(s.text(25, 22, 35), kTooMany);
                 EXPECT_EQ(s.attr(25, 22), 0x70);
                 EXPECT_TRUE(in_field(6));
                 EXPECT_FALSE(help_shows(19, kConfirm));
                 // Here the help of field 6 is drawn at once. After the check between fields 7 and
                 // 8, the help of field 8 stays instead.
                 EXPECT_TRUE(help_shows(18, "Look at the significant remarks for the dog's last"));
                 EXPECT_TRUE(help_shows(20, "INSIDE or RAIL appeared. Do not count remarks     "));
                 keys("5");  // still too many: 5 + 3
             },
             [&] {
                 // The 5 is accepted on typing; the total of 8 is caught only by the Esc that
                 // follows.
                 EXPECT_TRUE(in_field(7));
                 before = mark();
                 keys("{Esc}");
             },
             [&] {
                 // The check runs again at each attempt to finish, with one beep each time.
                 EXPECT_EQ(tones_since(before).size(), 1u);
                 EXPECT_TRUE(in_field(6));
                 // The 1 moves on to field 7 and Esc finishes the form there, with 1 + 3 = 4
                 // remarks.
                 keys("1{Esc}");
             },
             [&] {
                 EXPECT_TRUE(help_shows(19, kConfirm));
                 EXPECT_EQ(testing_support::Probe::dog(dogs).inside_remarks, 1);
                 EXPECT_EQ(testing_support::Probe::dog(dogs).outside_remarks, 3);
                 keys("y");
             },
             [&] {
                 // Box 1, one inside and three outside remarks: nothing from the style.
                 EXPECT_TRUE(help_shows(19, kRatingLine + " 83"));
             },
         });
}

TEST_F(DogEntry, AnotherDogStartsFromTheDefaultsOnAFreshScreen) {
    // The first dog differs from the defaults in name and speed only: 28.00 in place of 30.00
    // raises the rating from 83 to 84.
    play("n1", {
                   [&] { keys("7 BLUE\r2800{Esc}y"); },
                   [&] {
                       EXPECT_TRUE(help_shows(19, kRatingLine + " 84"));
                       EXPECT_EQ(s.screen_driver.screens_drawn(), 2);
                       keys("y");
                   },
                   [&] {
                       // Another dog means a newly drawn form, unlike N at the confirmation, which
                       // goes back to the same one with its values.
                       EXPECT_EQ(s.screen_driver.screens_drawn(), 3);
                       EXPECT_TRUE(in_field(1));
                       EXPECT_EQ(s.text(2, 50, 29), std::string(29, ' '));
                       EXPECT_EQ(s.text(4, 37, 5), "30.00");
                       EXPECT_TRUE(help_area_blank());
                       // Finishing the untouched form must give 83 again, which shows that the
                       // stored speed was reset and not just the text on the screen.
                       keys("{Esc}y");
                   },
                   [&] { EXPECT_TRUE(help_shows(19, kRatingLine + " 83")); },
               });
}

}  // namespace
