/*
 * Runs the form engine on a headless machine with scripted keys and compares the held texts, the
 * cursor, the message row and the recorded events with what is expected. A test puts a field table
 * and its loaded values into the engine's first entry, then either types one string of keys or
 * feeds the keys in steps and looks at the screen after each step. A run ends when the form is
 * finished or when the keys run out, which arrives as an exception. The machine, the engine and
 * the events live as long as one test, so a loop over cases must have the entry drawn again and
 * clear what an earlier case left behind.
 */
#include "forms/form_engine.h"

#include <gtest/gtest.h>

#include <functional>

#include "driver/screen_driver.h"
#include "pc/headless.h"
#include "pc/program_exit.h"
#include "support/keys.h"

namespace {

using forms::field_item;
using kit::Text;

// A table row with the limits as text, in the form the field table is read from. The literals
// argument counts the fixed characters of the mask, 2 for "88/88/88" and 1 for "99/88"; the point
// of a number mask such as "##.##" is not counted and leaves it 0.
field_item F(int16_t col, int16_t row, int16_t len, char type, std::string_view mask,
             std::string_view min = "0", std::string_view max = "0", int16_t literals = 0) {
    return {col, row, len, type, mask, min, max, 0, 7, literals};
}

// Stands in for the program behind a form: values are copied into the engine's texts on loading
// and back on storing. Fields are numbered from 1, so slot 0 is a filler and both loops start at
// 1. The number of stores tells a test whether the form was finished.
struct TestSteps : forms::ScreenSteps {
    std::vector<Text> values, defaults;      // [0] unused
    std::vector<std::pair<int, int>> moves;  // (last_field, current_field) at every hook
    std::function<void(forms::Form&)> hook;
    int stores = 0;
    void set_defaults() override { values = defaults; }
    void load_fields(forms::FieldTexts& text) override {
        for (size_t i = 1; i < values.size(); ++i) text[i] = values[i];
    }
    void store_fields(const forms::FieldTexts& text) override {
        ++stores;
        for (size_t i = 1; i < values.size(); ++i) values[i] = text[i];
    }
    // The move is noted before the test's own hook runs, so it shows the fields as the engine
    // reported them even if the hook changes something.
    void field_change_hook(forms::Form& e) override {
        moves.emplace_back(e.last_field(), e.current_field());
        if (hook) hook(e);
    }
};

// The order of the members matters: each is built from ones declared above it, the machine from
// the headless backend, the screen from the machine, windows and scheme, and the engine from the
// screen.
struct Form : ::testing::Test {
    pc::Headless headless;
    pc::Machine pc{headless};
    driver::ScreenDriver screen_driver{pc, {}};  // no screen files: TESTFORM is drawn by none
    kit::DisplayScheme scheme = kit::DisplayScheme::colour();
    kit::WindowStack windows{pc};
    kit::Screen screen{pc, windows, scheme};
    forms::FormEngine engine{screen, {false}};
    TestSteps steps;

    // Fills the entry that run_form knows as screen 1. Give one value for each item, in field
    // order; slot 0 is added here. Defaults and values start out equal, so setting the defaults
    // does not disturb the case.
    void make(std::vector<field_item> items, std::vector<Text> values) {
        auto& e = engine.screens()[0];
        e.screen_file = "TESTFORM.SCR";
        e.fields = forms::read_field_table(items);
        e.steps = &steps;
        steps.values = {""};
        for (auto& v : values) steps.values.push_back(v);
        steps.defaults = steps.values;
        engine.forget_screen();  // a new table is only read when the entry is drawn
    }
    // Types the keys into a run of the form; true when the form was finished.
    bool run(std::string_view keys, int screen = 1) {
        // The whole string is queued before the form starts, so the keys behind a refused one are
        // already waiting when its message comes up. False means that the form was still asking
        // for keys when they ran out; an empty string therefore just draws the form and stops.
        testing_support::type_keys(headless, keys);
        try {
            engine.run_form(screen, false);
            return true;
        } catch (const pc::ScriptEnd&) {
            return false;
        }
    }
    // What the user saw each time the editor waited: the current field's text and cursor.
    struct Seen {
        int field;
        Text text;
        int col;
        Text message;  // row 25
    };
    // Feeds one string each time the editor runs dry. The first wait comes before any key and
    // records nothing; later ones record what the previous string did, so seen[i] belongs to
    // keys[i]. A string that finishes the form leaves no entry, because the editor does not wait
    // again. A string may hold several keys, of which only the final state is seen.
    std::vector<Seen> run_key_by_key(std::vector<std::string> keys) {
        std::vector<Seen> seen;
        size_t next = 0;
        headless.on_idle = [&](pc::Headless& h, const pc::Display& d) {
            if (next > 0)
                seen.push_back({engine.current_field(), engine.texts()[engine.current_field()],
                                d.cursor_col, pc::cells_text(d, 25, 1, 80)});
            // False means no more keys, which ends the run through ScriptEnd.
            if (next == keys.size()) return false;
            testing_support::type_keys(h, keys[next++]);
            return true;
        };
        try {
            engine.run_form(1, false);
        } catch (const pc::ScriptEnd&) {
        }
        // The callback refers to this function's locals and must not outlive them.
        headless.on_idle = nullptr;
        return seen;
    }
    // Columns count from 1 but the text from 0: column 17 is index 16.
    Text row25() const { return pc::cells_text(pc.display(), 25, 1, 80); }
    std::vector<pc::Event> tones() const {
        std::vector<pc::Event> t;
        for (auto& e : headless.events())
            if (e.kind == pc::Event::Kind::Tone) t.push_back(e);
        return t;
    }
};

// --- display -----------------------------------------------------------------------------

TEST_F(Form, NumberFieldsAreShownRightAlignedWithTheirDecimals) {
    // A value too long for its field loses its last digit in "##", where 123 gives 12, but its
    // first in "##.##", where 123.4 gives 23.40. Missing decimals are filled with zeros, and an
    // empty value is shown as 0.
    struct {
        const char* mask;
        const char* loaded;
        const char* shown;
    } cases[] = {
        {"##", " 0", " 0"},         {"##", " 7", " 7"},
        {"##", "-3", "-3"},         {"#", " 0", "0"},
        {"##.##", " 0", " 0.00"},   {"##.##", " 30", "30.00"},
        {"##.##", "26.5", "26.50"}, {"##.##", " 30.505", "30.50"},
        {"##", " 123", "12"},       {"##.##", " 123.4", "23.40"},
        {"##", "", " 0"},           {"###", " 5", "  5"},
    };
    for (auto c : cases) {
        int16_t len = static_cast<int16_t>(std::string_view(c.mask).size());
        make({F(10, 5, len, 'N', c.mask, "-99", "999")}, {c.loaded});
        run("");
        EXPECT_EQ(engine.texts()[1], c.shown) << c.mask << " <" << c.loaded << ">";
        EXPECT_EQ(pc::cells_text(pc.display(), 5, 10, len), c.shown);
        EXPECT_EQ(pc.display().attr(5, 10), 0x70);  // black on light grey
    }
}

TEST_F(Form, OtherFieldsAreCutOrPaddedAndGetTheirLiterals) {
    // Literals are laid over whatever was loaded: "123456" under "8:88:8" loses its second and
    // fifth characters to the colons and becomes "1:34:6".
    struct {
        char type;
        const char* mask;
        int16_t literals;
        Text loaded;
        Text shown;
    } cases[] = {
        {'C', "UUUUUUUUUUUUUUUUUUUUUUUUUUUUU", 0, Text(35, 'A'), Text(29, 'A')},
        {'C', "UUUUUUUUUUUUUUUUUUUUUUUUUUUUU", 0, "ABC", "ABC" + Text(26, ' ')},
        {'D', "88/88/88", 2, "", "  /  /  "},
        {'C', "99/88", 1, "  /", "  /  "},
        {'C', "8:88:8", 2, "1:00:0", "1:00:0"},
        {'C', "8:88:8", 2, "123456", "1:34:6"},
    };
    for (auto c : cases) {
        int16_t len = static_cast<int16_t>(std::string_view(c.mask).size());
        make({F(2, 3, len, c.type, c.mask, "0", "0", c.literals)}, {c.loaded});
        run("");
        EXPECT_EQ(engine.texts()[1], c.shown) << c.mask;
    }
}

TEST_F(Form, DrawingBlanksTheDisplayAndSetsTheBorder) {
    make({F(10, 5, 2, 'N', "##", "0", "99")}, {" 1"});
    run("");
    std::vector<std::pair<double, double>> ports;
    Text sent;
    for (auto& e : headless.events()) {
        if (e.kind == pc::Event::Kind::PortOut) ports.emplace_back(e.a, e.b);
        // One event carries one character in the low byte of its first number; strung together
        // they spell the request for the screen.
        if (e.kind == pc::Event::Kind::VideoBios) sent += static_cast<char>(int(e.a) & 0xFF);
    }
    // The order counts: the first write blanks the display and the second brings it back once the
    // form is drawn.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0], std::make_pair(double(0x3D8), 1.0));
    EXPECT_EQ(ports[1], std::make_pair(double(0x3D8), double(0x29)));
    EXPECT_EQ(sent, "~X:S=TESTFORM/");
    EXPECT_EQ(pc.display().border, 1);
    EXPECT_EQ(pc.display().cursor_end, 13);     // block cursor
    EXPECT_EQ(pc.display().attr(25, 1), 0x07);  // harncap clears row 25 light grey on black
}

TEST_F(Form, SecondRunOfTheSameEntryRedrawsNothingAndStartsAtFieldOne) {
    make({F(10, 5, 1, 'Y', "U"), F(20, 5, 1, 'Y', "U")}, {"N", "N"});
    // Enter moves to field 2 and Esc finishes there, so a second run that begins on field 1 shows
    // that the position is not carried over.
    EXPECT_TRUE(run("{CR}{Esc}"));
    EXPECT_EQ(steps.stores, 1);
    EXPECT_EQ(engine.shown_screen(), 1);
    // Drops the events of the first drawing, so that the loop below sees the second run alone.
    headless.clear_events();
    EXPECT_FALSE(run(""));
    for (auto& e : headless.events()) EXPECT_NE(e.kind, pc::Event::Kind::VideoBios);
    EXPECT_EQ(engine.current_field(), 1);
    EXPECT_EQ(pc.cursor_col(), 10);
    // Forcing a redraw: any other shown_screen.
    engine.forget_screen();
    headless.clear_events();
    run("");
    int calls = 0;
    for (auto& e : headless.events()) calls += e.kind == pc::Event::Kind::VideoBios;
    // One call for each character of "~X:S=TESTFORM/", so the form was drawn exactly once.
    EXPECT_EQ(calls, 14);
}

TEST_F(Form, EntryWithoutFieldsDrawsAndReturns) {
    make({}, {});
    // Without a field there is nothing to wait for, so the run finishes even with no keys, and no
    // values are stored.
    EXPECT_TRUE(run(""));
    EXPECT_EQ(steps.stores, 0);
}

// --- typing ------------------------------------------------------------------------------

TEST_F(Form, CalculatorEntryInATwoDigitField) {
    // Digits come in at the last integer position and push the earlier ones left: 1 gives " 1",
    // then 5 gives "15". The second field is there to show the cursor moving on.
    make({F(10, 5, 2, 'N', "##", "0", "99"), F(20, 5, 1, 'Y', "U")}, {" 0", "N"});
    auto seen = run_key_by_key({"1", "5"});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, " 1");
    EXPECT_EQ(seen[0].col, 11);   // stays on the last integer position
    EXPECT_EQ(seen[1].field, 2);  // the integer part is full: checked and moved on
    EXPECT_EQ(engine.texts()[1], "15");
    EXPECT_EQ(steps.moves.back(), std::make_pair(1, 2));
}

TEST_F(Form, OneDigitAndYesNoFieldsMoveOnAtOnce) {
    make({F(10, 5, 1, 'N', "#", "0", "9"), F(20, 5, 1, 'Y', "U"), F(30, 5, 1, 'M', "U")},
         {" 0", "N", "M"});
    // The small letters are stored as capitals, and filling the last field leads round to field 1.
    auto seen = run_key_by_key({"4", "y", "f"});
    EXPECT_EQ(seen[0].field, 2);
    EXPECT_EQ(seen[1].field, 3);
    EXPECT_EQ(seen[2].field, 1);
    EXPECT_EQ(engine.texts()[1], "4");
    EXPECT_EQ(engine.texts()[2], "Y");
    EXPECT_EQ(engine.texts()[3], "F");
}

TEST_F(Form, CalculatorEntryWithDecimals) {
    make({F(10, 5, 5, 'N', "##.##", "0", "99"), F(20, 5, 1, 'Y', "U")}, {" 30", "N"});
    // The first digit starts the number afresh: 3 turns 30.00 into " 3.00", not 03.00 or 33.00.
    // The 1 then pushes it left to 31.00, and with the whole part full the next digits land on the
    // decimals one by one.
    auto seen = run_key_by_key({"3", "1", "5", "0"});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].text, " 3.00");
    EXPECT_EQ(seen[0].col, 11);
    EXPECT_EQ(seen[1].text, "31.00");
    EXPECT_EQ(seen[1].col, 13);  // over the point to the first decimal
    EXPECT_EQ(seen[2].text, "31.50");
    EXPECT_EQ(seen[2].col, 14);
    EXPECT_EQ(seen[3].field, 2);
    EXPECT_EQ(engine.texts()[1], "31.50");
}

// "31.50" typed as it is written: the two digits fill the whole part and the cursor goes on to
// the decimals by itself, so the point typed next is no second jump.
TEST_F(Form, APointTypedAfterTheDigitsFilledTheWholePartKeepsTheCursor) {
    make({F(10, 5, 5, 'N', "##.##", "0", "99"), F(20, 5, 1, 'Y', "U")}, {" 30", "N"});
    auto seen = run_key_by_key({"3", "1", ".", "5", "0"});
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1].col, 13);
    EXPECT_EQ(seen[2].text, "31.00");
    EXPECT_EQ(seen[2].col, 13);  // still on the first decimal
    EXPECT_EQ(seen[3].text, "31.50");
    EXPECT_EQ(seen[4].field, 2);
    EXPECT_EQ(engine.texts()[1], "31.50");
    // Only the point right after the jump: a second one jumps on as ever.
    make({F(10, 5, 5, 'N', "##.##", "0", "99"), F(20, 5, 1, 'Y', "U")}, {" 30", "N"});
    // The first point is swallowed, the second moves from the first decimal to the second, and 7
    // lands there: 31.07.
    seen = run_key_by_key({"3", "1", ".", ".", "7"});
    EXPECT_EQ(seen[3].col, 14);
    EXPECT_EQ(engine.texts()[1], "31.07");
}

TEST_F(Form, PointJumpsToTheDecimalsOrOnToTheNextField) {
    make({F(10, 5, 5, 'N', "##.##", "0", "99"), F(20, 5, 2, 'N', "##", "0", "99")}, {" 30", " 4"});
    // The 2 lands on the first decimal in column 13 and leaves the cursor in column 14, the
    // field's last, from where Right goes to field 2. The point typed there leaves field 2 and
    // wraps round to field 1.
    auto seen = run_key_by_key({"3", ".", "2", "{Right}", "."});
    EXPECT_EQ(seen[1].col, 13);
    EXPECT_EQ(seen[2].text, " 3.20");
    EXPECT_EQ(seen[3].field, 2);  // Right from the last position moves on
    EXPECT_EQ(seen[4].field, 1);  // "." in a "##" field: from the last position to the next
}

TEST_F(Form, SignOnlyWhereEverythingBeforeTheCursorIsBlank) {
    make({F(10, 5, 5, 'N', "##.##", "-99", "99")}, {" 30"});
    // The cursor starts on the last integer position, column 11, with the 3 of 30.00 before it, so
    // the sign is refused.
    auto seen = run_key_by_key({"-"});
    // The message is 59 characters long and centred: (81 - 59) / 2 = 11, the column at index 10.
    EXPECT_EQ(seen[0].text, "30.00");
    EXPECT_EQ(row25().substr(10, 59),
              " Only numeric values can be entered here. Please re-enter. ");
    ASSERT_EQ(tones().size(), 1u);
    EXPECT_EQ(tones()[0].a, 500);
    EXPECT_EQ(tones()[0].b, 1);
    // A blank field takes a sign at its first position.
    make({F(10, 5, 3, 'N', "###", "-99", "99")}, {" 0"});
    engine.forget_screen();
    seen = run_key_by_key({"{Left}", "{Left}", "-"});
    EXPECT_EQ(engine.texts()[1].substr(0, 1), " ");  // Left stops on a blank
}

TEST_F(Form, RefusedKeyLeavesTextAndCursorAndTheNextKeyClearsTheMessage) {
    make({F(10, 5, 3, 'C', "999"), F(20, 5, 1, 'Y', "U")}, {"", "N"});
    // The x neither changes the text nor moves the cursor from column 11. The 2 both wipes the
    // message and is stored, giving "12 ".
    auto seen = run_key_by_key({"1", "x", "2"});
    EXPECT_EQ(seen[1].text, "1  ");
    EXPECT_EQ(seen[1].col, 11);
    EXPECT_NE(seen[1].message.find("Only numeric values or blanks"), Text::npos);
    EXPECT_EQ(seen[2].text, "12 ");  // the key that cleared the line was handled too
    EXPECT_EQ(row25().substr(0, 79), Text(79, ' '));
    EXPECT_EQ(pc.display().attr(25, 79), 0x07);
}

TEST_F(Form, KeysTypedAheadOfAMessageAreDiscarded) {
    make({F(10, 5, 3, 'C', "888")}, {""});
    // All five keys must be queued at once: 1 is stored, x brings up the message, and the waiting
    // 2, 3 and 4 are thrown away. Fed one by one, as in the test above, they would count.
    run("1x234");
    EXPECT_EQ(engine.texts()[1], "1  ");
}

TEST_F(Form, PictureCharactersAcceptConvertAndRefuse) {
    // '8' and '9' both take digits, but a blank is refused by '8' and taken by '9'. In a character
    // field '#' also takes signs after a digit, as "1-+" shows.
    struct {
        const char* mask;
        const char* typed;
        const char* result;
        const char* refusal;  // nullptr: nothing refused
    } cases[] = {
        {"UUU", "abc", "ABC", nullptr},
        {"LLL", "ABc", "abc", nullptr},
        {"XXX", "aB!", "aB!", nullptr},
        {"###", "1-+", "1-+", nullptr},
        {"###", "a", "   ", " Only numeric values can be entered here. Please re-enter. "},
        {"888", " ", "   ", " Only numeric values can be entered here. Please re-enter. "},
        {"999", "1 2", "1 2", nullptr},
    };
    for (auto c : cases) {
        make({F(10, 5, 3, 'C', c.mask), F(20, 5, 1, 'Y', "U")}, {"", "N"});
        // Wipes row 25, so that a refusal found there belongs to this case and not to the one
        // before.
        pc.cls();
        run_key_by_key({c.typed});
        EXPECT_EQ(engine.texts()[1], c.result) << c.mask;
        if (c.refusal) {
            EXPECT_NE(row25().find(c.refusal), Text::npos) << c.mask;
        }
    }
    // Here the field's type refuses the key, not its picture: x would fit the "U" of the Y and M
    // fields. The date's message also differs from the one a plain "888" field gives, since a date
    // may hold blanks.
    struct {
        char type;
        const char* typed;
        const char* refusal;
    } types[] = {
        {'Y', "x", " Only 'Y' or 'N' can be entered here. Please re-enter. "},
        {'M', "x", " Only 'M' or 'F' can be entered here. Please re-enter. "},
        {'D', "x", " Only numeric values or blanks can be entered here. Please re-enter. "},
    };
    for (auto t : types) {
        make({F(10, 5, t.type == 'D' ? 8 : 1, t.type, t.type == 'D' ? "88/88/88" : "U", "0", "0",
                t.type == 'D' ? 2 : 0)},
             {""});
        run_key_by_key({t.typed});
        EXPECT_NE(row25().find(t.refusal), Text::npos) << t.type;
    }
}

// --- moving ------------------------------------------------------------------------------

TEST_F(Form, FieldMovementWrapsAround) {
    make({F(10, 5, 3, 'C', "UUU"), F(20, 5, 3, 'C', "UUU"), F(30, 5, 3, 'C', "UUU")},
         {"ABC", "DEF", "GHI"});
    auto seen = run_key_by_key({"{Up}", "{Down}", "{CR}", "{BS}", "{Left}", "{Right}{Right}"});
    EXPECT_EQ(seen[0].field, 3);  // Up on field 1
    EXPECT_EQ(seen[1].field, 1);  // Down on the last field
    EXPECT_EQ(seen[2].field, 2);  // Enter
    EXPECT_EQ(seen[3].field, 1);  // Backspace on the first position
    EXPECT_EQ(seen[4].field, 3);  // Left on field 1's first position
    // Field 3 starts in column 30, so two Rights reach its last position without leaving it.
    EXPECT_EQ(seen[5].col, 32);
    EXPECT_EQ(engine.texts()[1], "ABC");  // Backspace never deletes
    EXPECT_EQ(engine.texts()[3], "GHI");
}

TEST_F(Form, HomeAndEnd) {
    make({F(10, 5, 5, 'C', "99/88", "0", "0", 1), F(20, 5, 2, 'N', "##", "0", "99")},
         {"12/34", " 5"});
    // Two Rights from column 10 end in 13, not 12, as the slash in column 12 is stepped over. Down
    // then enters the number field on its last integer position, column 21, where Home and End
    // leave the cursor.
    auto seen = run_key_by_key({"{End}", "{Home}", "{Right}{Right}", "{Down}", "{Home}", "{End}"});
    EXPECT_EQ(seen[0].col, 14);
    EXPECT_EQ(seen[1].col, 10);
    EXPECT_EQ(seen[2].col, 13);  // over the slash
    EXPECT_EQ(seen[4].col, 21);  // Home and End do nothing in a number field
    EXPECT_EQ(seen[5].col, 21);
}

TEST_F(Form, FunctionKeysPageKeysAndTabChangeNothing) {
    make({F(10, 5, 3, 'C', "UUU"), F(20, 5, 1, 'Y', "U")}, {"ABC", "N"});
    // Right comes first so that the cursor is off its starting column; a key that sent it back to
    // the start would be noticed.
    auto seen = run_key_by_key({"{Right}", "{F1}{F5}{F10}{PgUp}{PgDn}{Tab}"});
    EXPECT_EQ(seen[1].field, 1);
    EXPECT_EQ(seen[1].col, 11);
    EXPECT_EQ(engine.texts()[1], "ABC");
}

// --- insert and delete -------------------------------------------------------------------

TEST_F(Form, InsertAndDelete) {
    // A literal bounds the shift. In "12/34" Del on the 1 pulls the 2 left and leaves a blank
    // before the slash, while 34 stays put; Ins there pushes the 2 out at the slash instead of
    // into the second group.
    struct {
        const char* mask;
        int16_t literals;
        const char* before;
        const char* keys;
        const char* after;
    } cases[] = {
        {"UUU", 0, "ABC", "{Del}", "BC "},
        {"UUU", 0, "ABC", "{Ins}", " AB"},
        {"UUU", 0, "ABC", "{Right}{Del}", "AC "},
        {"99/88", 1, "12/34", "{Del}", "2 /34"},
        {"99/88", 1, "12/34", "{Ins}", " 1/34"},
        {"99/88", 1, "12/34", "{End}{Del}", "12/3 "},
        {"99/88", 1, "12/34", "{Right}{Right}{Ins}", "12/ 3"},
    };
    for (auto c : cases) {
        int16_t len = static_cast<int16_t>(std::string_view(c.mask).size());
        make({F(10, 5, len, 'C', c.mask, "0", "0", c.literals), F(20, 5, 1, 'Y', "U")},
             {c.before, "N"});
        auto seen = run_key_by_key({c.keys});
        EXPECT_EQ(engine.texts()[1], c.after) << c.mask << " " << c.before << " " << c.keys;
    }
    // The cursor comes back to where it was.
    make({F(10, 5, 3, 'C', "UUU")}, {"ABC"});
    engine.forget_screen();
    auto seen = run_key_by_key({"{Right}", "{Del}"});
    EXPECT_EQ(seen[1].col, 11);
}

TEST_F(Form, InsertAndDeleteInNumberFields) {
    // The cursor starts on the last integer position, and one Right takes it over the point to the
    // first decimal, so the keys choose which side of the point is changed. Ins on the 3 of 12.34
    // puts a 0 there, moves the 3 right and drops the 4: 12.03.
    struct {
        const char* before;
        const char* keys;
        const char* after;
    } cases[] = {
        {"12.34", "{Del}", " 1.34"},         // before the point: the left part moves right
        {"12.34", "{Ins}", "20.34"},         // position 1 is lost, 0 under the cursor
        {"12.34", "{Right}{Del}", "12.40"},  // after the point: the right part moves left
        {"12.34", "{Right}{Ins}", "12.03"},
    };
    for (auto c : cases) {
        make({F(10, 5, 5, 'N', "##.##", "0", "99"), F(20, 5, 1, 'Y', "U")}, {c.before, "N"});
        run_key_by_key({c.keys});
        EXPECT_EQ(engine.texts()[1], c.after) << c.before << " " << c.keys;
    }
}

// --- checks ------------------------------------------------------------------------------

TEST_F(Form, NumberLimits) {
    // Limits are compared after rounding: 59.99 counts as 60, so 60.00 passes, and 60.50 fails
    // with 60 in its message. An empty value counts as 0 and falls below a minimum of 1. The
    // column is where the centred message starts: 47 characters give (81 - 47) / 2 = 17, and 46
    // give 17.5, which goes to the even 18.
    struct {
        const char* min;
        const char* max;
        const char* value;
        const char* message;  // nullptr: passes
        int col;
    } cases[] = {
        {"1", "18", "19", " The maximum value allowed in this field is  18", 17},
        {"1", "18", "", " The minimum value allowed in this field is  1", 18},
        {"1", "18", " 0", " The minimum value allowed in this field is  1", 18},
        {"10", "5", " 7", " The maximum value allowed in this field is  5", 18},  // max first
        {"26.00", "59.99", "60.00", nullptr, 0},
        {"26.00", "59.99", "60.50", " The maximum value allowed in this field is  60", 17},
        {"26.00", "59.99", "25.99", " The minimum value allowed in this field is  26", 17},
        {"-5", "5", "-5", nullptr, 0},
    };
    for (auto c : cases) {
        bool decimals = std::string_view(c.min).find('.') != std::string_view::npos;
        make({F(10, 5, decimals ? 5 : 2, 'N', decimals ? "##.##" : "##", c.min, c.max),
              F(30, 5, 1, 'Y', "U")},
             {c.value, "N"});
        // The message row starts empty, so what is compared below was written by this case.
        pc.cls();
        auto seen = run_key_by_key({"{CR}"});
        if (!c.message) {
            EXPECT_EQ(seen[0].field, 2) << c.value;
            continue;
        }
        EXPECT_EQ(seen[0].field, 1) << c.value;
        EXPECT_EQ(row25().substr(c.col - 1, std::string_view(c.message).size()), c.message)
            << c.value;
        EXPECT_EQ(pc.display().attr(25, c.col), 0x70);
        EXPECT_EQ(seen[0].col, 10 + (decimals ? 1 : 1));  // back on the last integer position
    }
}

TEST_F(Form, DateChecks) {
    // Limits are written year first, so 12/25/86 is compared as 861225 and lies below 870101. They
    // may stand in either order, and a pair of zeros sets no range. The day is held to 1 to 31
    // whatever the month, which lets 02/31 pass. A blank in place of a leading zero is refused,
    // yet a wholly blank date passes even with limits.
    struct {
        const char* min;
        const char* max;
        const char* date;
        const char* message;  // nullptr: passes
    } cases[] = {
        {"870101", "991231", "  /  /  ", nullptr},
        {"0", "0", "13/01/88", "Invalid MONTH in date entered. Please re-enter."},
        {"0", "0", " 1/01/88", "Invalid MONTH in date entered. Please re-enter."},
        {"0", "0", "00/01/88", "Invalid MONTH in date entered. Please re-enter."},
        {"0", "0", "02/31/88", nullptr},
        {"0", "0", "02/00/88", "Invalid DAY in date entered.  Please re-enter."},
        {"0", "0", "02/32/88", "Invalid DAY in date entered.  Please re-enter."},
        {"0", "0", "02/ 3/88", "Invalid DAY in date entered.  Please re-enter."},
        {"870101", "991231", "12/25/86", "The date should be between 01/01/87 and 12/31/99"},
        {"870101", "991231", "01/01/87", nullptr},
        {"870101", "991231", "12/31/99", nullptr},
        {"991231", "870101", "12/25/86", "The date should be between 01/01/87 and 12/31/99"},
        {"991231", "870101", "06/15/90", nullptr},
    };
    for (auto c : cases) {
        make({F(10, 5, 8, 'D', "88/88/88", c.min, c.max, 2), F(30, 5, 1, 'Y', "U")}, {c.date, "N"});
        pc.cls();
        auto seen = run_key_by_key({"{CR}"});
        if (!c.message) {
            EXPECT_EQ(seen[0].field, 2) << c.date;
            continue;
        }
        EXPECT_EQ(seen[0].field, 1) << c.date;
        std::string_view m(c.message);
        // The same centring as for the number messages, with a half going to the even column: 48
        // characters give 16.5 and start in column 16.
        int col = static_cast<int>(kit::round_half_even((81 - double(m.size())) / 2));
        EXPECT_EQ(row25().substr(col - 1, m.size()), m) << c.date;
    }
    // Pins the even length, so that the range message really does exercise the rounding of a half.
    EXPECT_EQ(std::string_view("The date should be between 01/01/87 and 12/31/99").size(), 48u);
}

TEST_F(Form, FinalCheckStopsAtTheFirstFailureAndResumesThere) {
    make({F(10, 5, 1, 'Y', "U"), F(20, 5, 2, 'N', "##", "1", "18"),
          F(30, 5, 2, 'N', "##", "1", "18")},
         {"N", "19", "20"});
    // Six strings but five entries: the last Esc finds all fields in order, stores and finishes,
    // so the editor never waits after it. The 5 and the 6 repair the two fields that the checks
    // stopped at.
    auto seen = run_key_by_key({"{Esc}", "5", "{Esc}", "{Up}", "6", "{Esc}"});
    ASSERT_EQ(seen.size(), 5u);
    // Esc on field 1: field 2 fails the final check and becomes current, without a hook.
    EXPECT_EQ(seen[0].field, 2);
    EXPECT_NE(seen[0].message.find("maximum"), Text::npos);
    EXPECT_EQ(seen[1].text, " 5");
    // Esc again: the check starts over at field 1 and stops at field 3.
    EXPECT_EQ(seen[2].field, 3);
    EXPECT_NE(seen[2].message.find("maximum"), Text::npos);
    EXPECT_EQ(seen[3].field, 3);  // leaving a failing field is refused
    // The hook runs once for each Esc, with the same field as last and current. The refused Up
    // adds no move, nor does the jump to a failing field.
    EXPECT_EQ(steps.moves, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(steps.stores, 1);
    EXPECT_EQ(engine.texts()[2], " 5");
    EXPECT_EQ(engine.texts()[3], " 6");
}

TEST_F(Form, FinalCheckNoticeIsShownWhileChecking) {
    // The error is 47 characters long and covers columns 17 to 63. The notice begins in column 15,
    // so its dots still show in columns 15, 16 and 64, while columns 1 to 14 stay blank.
    make({F(10, 5, 2, 'N', "##", "1", "18")}, {"19"});
    run("{Esc}");
    EXPECT_EQ(pc::cells_text(pc.display(), 25, 1, 14), Text(14, ' '));
    // The error text is written over the notice, which stays visible on both sides.
    Text row = row25();
    EXPECT_EQ(row.substr(14, 2), "..");
    EXPECT_EQ(row.substr(63, 1), ".");
}

TEST_F(Form, HoundcapClearsTheMessageLineInTheNormalColours) {
    // A second engine on the same screen, made with the other setting. make() fills the fixture's
    // own engine, so this one's entry is set up by hand. The value 19 is over the maximum of 18,
    // which keeps the form open after Esc with the message row still to be looked at.
    forms::FormEngine hound(screen, {true});
    auto& e = hound.screens()[0];
    e.screen_file = "TESTFORM.SCR";
    e.fields = forms::read_field_table(std::vector<field_item>{F(10, 5, 2, 'N', "##", "1", "18")});
    e.steps = &steps;
    steps.values = {"", "19"};
    testing_support::type_keys(headless, "{Esc}");
    try {
        hound.run_form(1, false);
    } catch (const pc::ScriptEnd&) {
    }
    EXPECT_EQ(pc.display().attr(25, 1), 0x1F);
    EXPECT_EQ(pc.display().attr(25, 15), 0x1F);  // the notice too
}

TEST_F(Form, MaskCharacterOutsideThePictureSetEndsTheProgram) {
    make({F(10, 5, 1, 'C', "?")}, {""});
    pc.locate(1, 1);
    testing_support::type_keys(headless, "a");
    // The end of the program arrives as an exception that carries the exit code and the text.
    // ScriptEnd is not caught here, so running out of keys fails the test as well.
    try {
        engine.run_form(1, false);
        FAIL() << "the form went on";
    } catch (const pc::ProgramExit& e) {
        EXPECT_NE(e.code, 0);
        EXPECT_EQ(e.message, "EDIT PICTURE TYPE ? NOT FOUND");
    }
    // The rows are joined without breaks, so the text is found wherever on the screen it was
    // written.
    Text screen;
    for (int r = 1; r <= 25; ++r) screen += pc::cells_text(pc.display(), r, 1, 80);
    EXPECT_NE(screen.find("EDIT PICTURE TYPE ? NOT FOUND"), Text::npos);
}

TEST(FieldTable, LimitsAreRoundedWhenRead) {
    // The maximum 59.99 becomes 60, which the number checks above rely on. A date limit is a whole
    // six-digit number and comes through unchanged.
    auto f = forms::read_field(F(1, 1, 5, 'N', "##.##", "26.00", "59.99"));
    EXPECT_EQ(f.min_value, 26);
    EXPECT_EQ(f.max_value, 60);
    EXPECT_EQ(forms::read_field(F(1, 1, 8, 'D', "88/88/88", "870101", "991231", 2)).max_value,
              991231);
}

}  // namespace
