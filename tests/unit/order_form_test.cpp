// Menu action 3: the order form, its checks, its questions and the printed order sheet.
#include "shell/order_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/edition.h"
#include "hound/edition.h"
#include "shell/printing.h"
#include "support/every_program.h"
#include "support/fake_form.h"
#include "support/keys.h"
#include "support/session.h"

namespace {

using testing_support::Session;

// The count goes straight into std::string's unsigned size, so n must not be negative; sp(0) is an
// empty string.
std::string sp(int n) {
    return std::string(n, ' ');
}
// Carries no indent of its own: the two rules in the sheet's head are shifted by sp(4) where they
// are used, the two at its foot start at the left edge.
const std::string kRule(75, '=');

// The sheet of an order, line by line, with the lines that differ between orders given.
std::vector<std::string> sheet(const std::vector<std::string>& address, const std::string& payment,
                               const std::vector<std::string>& products, const std::string& fee) {
    // These fifteen lines take indexes 0 to 14, so the address starts at 15. With a three-line
    // address the payment line lands on index 19, which the session test on the field checks
    // relies on. Adding a line here moves that index.
    std::vector<std::string> lines = {
        "",
        "",
        "",
        sp(4) + kRule,
        sp(26) + "The Quillmore Handicapper",
        sp(26) + "Software Registration Form",
        sp(30) + "Ardenvale Software",
        sp(28) + "1428 Larchmont Avenue",
        sp(26) + "Millbrook Falls, OH 45990",
        sp(29) + "Phone (555) 014-2290",
        sp(4) + kRule,
        "",
        "",
        sp(18) + "Please register the following software to",
        "",
    };
    // The address may have three or four lines, because a blank second address line is left out of
    // the print rather than printed empty. Callers pass the lines with whatever trailing blanks
    // the print keeps.
    for (const auto& l : address) lines.push_back(sp(4) + l);
    lines.push_back("");
    lines.push_back(sp(4) + "Type of payment: " + payment);
    lines.push_back("");
    lines.push_back("");
    // An empty product list adds nothing, so the blank lines before and after the list then stand
    // together.
    for (const auto& p : products) lines.push_back(sp(4) + p);
    for (const std::string& l : std::vector<std::string>{
             "",
             "",
             sp(4) + "Total registion fee: " + fee,
             "",
             "",
             sp(4) + "SIGNATURE:",
             sp(16) + std::string(40, '-'),
             "",
             "",
             "",
             kRule,
             sp(13) + "Thank you for your confidence in Ardenvale Software.",
             sp(9) + "Send this form to us at the address at the top of the sheet",
             sp(8) + "And we'll ship your enhanced handicapper software right away.",
             kRule,
             "\f",
         })
        lines.push_back(l);
    return lines;
}

// Splits at each CR LF and drops the pair. Text after the last pair would be lost from the result,
// so the check on start catches it: it must equal the full length. Empty input gives no lines and
// passes that check.
std::vector<std::string> printed_lines(const std::string& printed) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = printed.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(printed.substr(start, end - start));
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns the lines.
    EXPECT_EQ(start, printed.size()) << "the sheet ends with a line end";
    return lines;
}

void expect_sheet(const std::string& printed, const std::vector<std::string>& expected) {
    auto lines = printed_lines(printed);
    for (size_t i = 0; i < std::max(lines.size(), expected.size()); ++i)
        EXPECT_EQ(i < lines.size() ? lines[i] : "<none>",
                  i < expected.size() ? expected[i] : "<none>")
            << "line " << i + 1;
}

// --- The field-change hook ------------------------------------------------------------------

struct Hook : ::testing::Test {
    // The declaration order matters: each member is built from references to those above it, the
    // machine on the headless host, the screen on machine, windows and scheme, and the form on the
    // screen.
    pc::Headless headless;
    pc::Machine pc{headless};
    kit::DisplayScheme scheme = kit::DisplayScheme::colour();
    kit::WindowStack windows{pc};
    kit::Screen screen{pc, windows, scheme};
    forms::ScreenTable screens{};
    testing_support::FakeForm form{screen};

    // Fills the fields with the defaults, then the given texts (field number, text).
    void fields(shell::OrderForm& order, std::vector<std::pair<int, std::string>> texts) {
        // The defaults go in first so that nothing from an earlier case survives in the order,
        // which the tests reuse. The given texts come last and win over both the defaults and the
        // date below.
        order.set_defaults();
        order.load_fields(form.text);
        // An empty date as the form shows it, five characters with the slash in place. Cases that
        // name no text for field 11 run with this.
        form.text[11] = "  /  ";
        // The texts are indexed by field number directly, so entry 7 is field 7, unlike
        // order_fields(), which is read with n - 1.
        for (auto& [n, t] : texts) form.text[n] = t;
    }
    // Reads 78 cells of row 25 from column 1, the full width that the hook blanks.
    std::string bar() const { return pc::cells_text(pc.display(), 25, 1, 78); }
};

TEST_F(Hook, CrossFieldChecksRunWhenTheirFieldIsLeft) {
    const char* either = " You may choose either check OR credit card ";
    const char* mv = " Use M for MasterCard or V for Visa, please ";
    const char* number = " Sorry -- Not a valid Visa or Master Card Number ";
    const char* date = " Can't seem to make sense out of this date. Use MM/DD ";
    // Sixteen digits and three blanks, 19 characters in all, the width of the card number field;
    // the hook sees the padding too.
    const std::string number19 = "5123456789012345   ";
    // Each case leaves one field with the given texts in place. For example, leaving 8 with Y in
    // both 7 and 8 must show the either/or message and return to 7, not to 8. back_to is read only
    // when error is set, so passing cases hold 0 there.
    struct Case {
        int left;
        std::vector<std::pair<int, std::string>> texts;
        const char* error;  // nullptr: passes
        int back_to;
    } cases[] = {
        {8, {{7, "Y"}, {8, "Y"}}, either, 7},
        {8, {{7, "N"}, {8, "N"}}, either, 7},
        {8, {{7, "Y"}, {8, "N"}}, nullptr, 0},
        {8, {{7, "N"}, {8, "Y"}}, nullptr, 0},
        {9, {{7, "N"}, {8, "Y"}, {9, " "}}, mv, 9},
        {9, {{7, "N"}, {8, "Y"}, {9, "A"}}, mv, 9},
        {9, {{7, "N"}, {8, "Y"}, {9, "M"}}, nullptr, 0},
        {9, {{7, "N"}, {8, "Y"}, {9, "V"}}, nullptr, 0},
        {9, {{7, "Y"}, {8, "Y"}, {9, "X"}}, nullptr, 0},  // paying by check
        {9, {{7, "N"}, {8, "N"}, {9, "X"}}, nullptr, 0},  // not by card
        {10, {{8, "Y"}, {10, "3712345678901      "}}, number, 10},
        {10, {{8, "Y"}, {10, "   3"}}, number, 10},
        {10, {{8, "Y"}, {10, "  4-+ 9"}}, nullptr, 0},  // the first digit is the whole test
        {10, {{8, "Y"}, {10, number19}}, nullptr, 0},
        {10, {{8, "Y"}, {10, sp(19)}}, nullptr, 0},
        {10, {{8, "N"}, {10, "3712345678901      "}}, nullptr, 0},
        {11, {{7, "N"}, {11, "13/01"}}, date, 11},
        {11, {{7, "N"}, {11, "00/12"}}, date, 11},
        {11, {{7, "N"}, {11, "  /  "}}, date, 11},  // a card needs its expiry
        {11, {{7, "N"}, {11, "12/99"}}, nullptr, 0},
        {11, {{7, "N"}, {11, " 1/25"}}, nullptr, 0},
        {11, {{7, "Y"}, {11, "13/01"}}, nullptr, 0},  // paying by check
        {7, {{7, "Y"}, {8, "Y"}}, nullptr, 0},        // only leaving field 8 checks the pair
    };
    // The checks must act alike in all editions, so the whole table runs for each of them with a
    // fresh order.
    for (const shell::Edition* edition : testing_support::every_edition()) {
        shell::OrderForm order(*edition, screens);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(edition->program_name) + " leaving field " +
                         std::to_string(c.left) + " " + (c.error ? c.error : "passes"));
            fields(order, c.texts);
            // Drops the tones of the case before, so that the count below covers this one call of
            // the hook.
            headless.clear_events();
            // Imitates a forward move: the hook sees the field just left in last and the one about
            // to be entered in current, and refuses the move by changing current.
            form.last = c.left;
            form.current = c.left + 1;
            order.field_change_hook(form);
            std::vector<pc::Event> tones;
            for (const auto& e : headless.events())
                if (e.kind == pc::Event::Kind::Tone) tones.push_back(e);
            if (c.error) {
                // The message is centred by its own length, blanks at both ends included. The
                // either/or text has 44 characters, so it starts at (80 - 44) / 2 = column 18.
                const int n = static_cast<int>(std::string_view(c.error).size());
                EXPECT_EQ(form.current_field(), c.back_to);
                EXPECT_EQ(pc::cells_text(pc.display(), 25, (80 - n) / 2, n), c.error);
                EXPECT_EQ(pc.display().attr(25, 1), 0x71);  // reversed: blue on light grey
                // ASSERT, since the next lines read tones[0], which does not exist if the hook
                // stayed silent.
                ASSERT_EQ(tones.size(), 1u);
                EXPECT_EQ(tones[0].a, 1200);
                // The error tone has 5 here, where the tone before the form's closing question has
                // 3; the first value is 1200 for both.
                EXPECT_EQ(tones[0].b, 5);
            } else {
                EXPECT_EQ(form.current_field(), c.left + 1);
                // A refused case leaves its message on the bar, so a passing case that follows one
                // also proves that the hook wipes old messages.
                EXPECT_EQ(bar(), sp(78));
                EXPECT_TRUE(tones.empty());
            }
        }
    }
}

TEST_F(Hook, OnlyHarncapClearsTheBarBeforeField6) {
    // The loop holds addresses, which lets the test below tell the editions apart by comparing
    // pointers.
    for (auto* edition : {&harness::kEdition, &hound::kEdition}) {
        shell::OrderForm order(*edition, screens);
        // 5 and 6 sit on either side of the limit; 2 and 12 stand for the fields further away from
        // it.
        for (int next : {2, 5, 6, 12}) {
            fields(order, {});
            pc.locate(25, 1);
            // Fills the bar with a visible mark, so that a hook that leaves it alone can be told
            // from one that blanks it.
            pc.print(std::string(78, '#'));
            // For next = 12 this leaves field 11 with an empty date. The defaults pay by check, so
            // the date check passes and puts no message on the bar.
            form.last = next - 1;
            form.current = next;
            order.field_change_hook(form);
            // From field 6 on both editions clear the bar; before that only the harness edition
            // does. Moving to 5 must therefore keep the marks under hound and wipe them under
            // harness.
            const bool cleared = next >= 6 || edition == &harness::kEdition;
            EXPECT_EQ(bar(), cleared ? sp(78) : std::string(78, '#'))
                << edition->program_name << " to field " << next;
            if (cleared) {
                EXPECT_EQ(pc.display().attr(25, 1), 0x1F);
            }
        }
    }
}

// --- The printout, from the values of the form ----------------------------------------------

struct Printout : ::testing::Test {
    Session s{hound::kEdition};
    forms::ScreenTable screens{};
    shell::OrderForm form{hound::kEdition, screens};
    // A reference into the form, so what a test writes here is what the next print() reads.
    shell::Order& order() { return form.order; }
    std::string print() {
        // The headless printer collects the text of all its jobs, so the length before the call
        // marks where this sheet begins. That lets one test print several sheets and check each
        // alone.
        const size_t before = s.headless.printed().size();
        shell::print_order_form(s.context, form);
        return s.headless.printed().substr(before);
    }
    void fill(const std::string& city, const std::string& address2) {
        auto& o = order();
        // Must come before the assignments, or the defaults would overwrite them. It leaves the
        // fee and card name of an earlier printout out of the picture only because each test calls
        // fill once, on a new form.
        form.set_defaults();
        // Values are padded to the field width as the form would hand them over: 9 + 26 and 10 +
        // 25 both make 35.
        o.order_name = "ADA QUILL" + sp(26);
        o.order_address1 = "12 ELM ROW" + sp(25);
        o.order_address2 = address2;
        o.order_city = city;
        o.order_state = "OH ";
        o.order_zip = "45990  ";
    }
};

TEST_F(Printout, CardPaymentAddressLinesAndFees) {
    // The city has blanks in front as well as behind, and the second address line is all blanks:
    // the print must trim the first and drop the second.
    fill("  DAYTON" + sp(20), sp(35));
    auto& o = order();
    o.pay_by_check = "N";
    o.pay_by_card = "Y";
    o.card_type = "M";
    o.card_number = "5123456789012345   ";
    o.card_expiry = "12/99";
    o.order_thoroughbred = o.order_harness = o.order_greyhound = "Y";
    // Name and first address line keep their padding and the zip its two trailing blanks, while
    // the city is trimmed so that the comma follows it at once.
    const std::vector<std::string> address = {"ADA QUILL" + sp(26), "12 ELM ROW" + sp(25),
                                              "DAYTON, OH 45990  "};
    expect_sheet(print(), sheet(address, "MasterCard 5123456789012345    Exp. 12/99",
                                {"1 Throughbred Handicapper", "1 Harness Handicapper",
                                 "1 Greyhound Handicapper"},
                                "$70.00"));
    // The fee follows the number of products, not which ones: the sheets tested here cost 30 for
    // one, 50 for two and 70 for three.
    EXPECT_EQ(form.order_fee, 70);
    EXPECT_EQ(form.card_name, "MasterCard");

    // No product and a card type other than M or V: the earlier printout's fee and card name.
    o.order_thoroughbred = o.order_harness = o.order_greyhound = "N";
    o.card_type = "X";
    o.card_expiry = "  /  ";
    o.order_address2 = "  SUITE 4" + sp(26);
    o.order_city = sp(28);
    // The second address line now has text and is printed trimmed. A blank city shrinks to
    // nothing, and the line starts with its comma.
    const std::vector<std::string> other = {"ADA QUILL" + sp(26), "12 ELM ROW" + sp(25), "SUITE 4",
                                            ", OH 45990  "};
    expect_sheet(print(), sheet(other, "MasterCard 5123456789012345    Exp.   /  ", {}, "$70.00"));

    // Two products; paying by check ignores whatever the card fields hold.
    o.pay_by_check = "Y";
    // pay_by_card is still Y from above, so this also shows that check wins when both are set. The
    // card name is worked out all the same, hence VISA below.
    o.card_type = "V";
    o.order_harness = o.order_greyhound = "Y";
    expect_sheet(print(), sheet(other, "Check/Money Order",
                                {"1 Harness Handicapper", "1 Greyhound Handicapper"}, "$50.00"));
    EXPECT_EQ(form.card_name, "VISA");
}

TEST_F(Printout, AtFirstTheCardNameIsEmptyAndTheFeeZero) {
    // The fixture is new for each test, so no earlier printout has set a fee or a card name on
    // this form.
    fill(sp(28), sp(35));
    auto& o = order();
    o.pay_by_check = "N";
    o.card_type = " ";
    o.card_number = sp(19);
    // The hound edition marks greyhound by default; it must be taken off to get a sheet without
    // products and so without a computed fee.
    o.order_greyhound = "N";
    expect_sheet(print(), sheet({"ADA QUILL" + sp(26), "12 ELM ROW" + sp(25), ", OH 45990  "},
                                " " + sp(19) + " Exp.   /", {}, "$ 0.00"));
}

TEST(PrintOutcome, TheMessageBarSaysWhereTheSheetWentAndAlwaysWhy) {
    // 94 characters, more than the 78 of the bar, so a path below it can't be shown whole whatever
    // the reason is.
    const std::string deep = "/home/someone/" + std::string(80, 'd');
    const std::string fallback = deep + "/harncap-order-sheets.txt";
    // The outcome's values are, in order: whether the sheet was written, where to, the reason it
    // did not go as asked, the chosen file that reason concerns, and the reason the fallback
    // failed. Some literals are split after a hex escape because a following b would be read as
    // one more hex digit.
    struct Case {
        pc::PrintOutcome outcome;
        std::string message;
    } cases[] = {
        {{true, "the printer"}, "The order sheet went to the printer."},
        {{true, "/tmp/o.txt"}, "The order sheet went to /tmp/o.txt."},
        {{true, "/home/ab/o.txt"}, "The order sheet went to /home/ab/o.txt."},
        {{true, "/home/j\xC3\xB6rg/o.txt"}, "The order sheet went to /home/j\x94rg/o.txt."},
        {{true, "/home/a/harncap-order-sheets.txt", "No print spooler (lp) here"},
         "No print spooler (lp) here -- sheet in ~/harncap-order-sheets.txt"},
        // The chosen file and the fallback both named.
        {{true, "/home/a/harncap-order-sheets.txt", "Is a named pipe", "/tmp/fifo"},
         "/tmp/fifo: Is a named pipe -- sheet in ~/harncap-order-sheets.txt"},
        // Names give way from their start; the reason stays whole.
        {{true, fallback, "No print spooler (lp) here"},
         "No print spooler (lp) here -- sheet in ..." + fallback.substr(fallback.size() - 36)},
        {{true, "/home/a/harncap-order-sheets.txt", "File too large", deep + "/orders.txt"},
         "...dddddddddd/orders.txt: File too large -- sheet in ...rncap-order-sheets.txt"},
        {{false, "", "Permission denied", "/x/o.txt"},
         "The order sheet was not printed: /x/o.txt: Permission denied"},
        // Nowhere at all: both reasons, the lead shortened where the names cannot make room.
        {{false, fallback, "No print spooler (lp) here", "", "Permission denied"},
         "Not printed: No print spooler (lp) here; ...rder-sheets.txt: Permission denied"},
        {{false, "/home/a/harncap-order-sheets.txt", "File too large", "/var/sheets/orders.txt",
          "Permission denied"},
         "Not printed: .../orders.txt: File too large; ...-sheets.txt: Permission denied"},
        {{false, "", "No print spooler (lp) here", "", "no home directory to keep it in"},
         "Not printed: No print spooler (lp) here; no home directory to keep it in"},
        // Character by character: only what code page 437 lacks becomes "?".
        {{false, "",
          "lp: Auftrag abgelehnt \xE2\x80\x93 \xC3\xBC"
          "berf\xC3\xBCllt \xFF!"},
         "The order sheet was not printed: lp: Auftrag abgelehnt ? \x81"
         "berf\x81llt ?!"},
        {{true, "/home/a/houndcap-order-sheets.txt",
          "lp: Destination \"handicap-test\" is not accepting jobs."},
         "lp: Destination \"handicap-test\" is not accepting jobs. -- sheet in ...eets.txt"},
        // Only a reason that leaves no room for the rest is cut.
        {{true, "/h/o.txt", "lp: Error - the printer or class does not exist and never will be"},
         "lp: Error - the printer or class does not exist and ne... -- sheet in /h/o.txt"},
    };
    // The shortened texts fill the bar exactly. For the long fallback, 26 characters of reason, 13
    // of " -- sheet in ", three dots and the last 36 of the path make 78.
    for (const Case& c : cases) {
        // The home directory given here becomes ~ only as a whole path part: /home/a/ is
        // shortened, /home/ab/ stays as it is.
        const kit::Text m = shell::print_outcome_message(c.outcome, "/home/a");
        EXPECT_EQ(m, c.message);
        // Measured after the conversion to code page 437, where each character is one byte, so the
        // size is also the number of columns taken.
        EXPECT_LE(m.size(), 78u) << m;
    }
}

// A spooler with no printer at all: the bar says so and how to choose one, and that the sheet
// waits in the home directory.
TEST(PrintOutcome, WithNoPrinterTheBarSaysHowToChooseOne) {
    // Works on a copy and sets the flag by name, so the braces in the table need only the leading
    // values.
    auto no_printer = [](pc::PrintOutcome o) {
        o.no_printer = true;
        return o;
    };
    // With its 60 characters and the 14 of " -- sheet in ~" the message reaches 74 of 78 columns.
    // A file name would not fit, so just the folder is named.
    const std::string how = "No printer: lpoptions -d NAME, or HANDICAP_PRINTER=file:PATH";
    // The second text is the short noun that replaces "sheet" in the message. The shell:: prefix
    // is needed because this namespace has a test fixture of the same name.
    const shell::Printout card{"race card", "card"};
    struct Case {
        pc::PrintOutcome outcome;
        shell::Printout what;
        std::string message;
    } cases[] = {
        {no_printer({true, "/home/a/harncap-order-sheets.txt", "No printer is set up"}),
         shell::kOrderSheet, how + " -- sheet in ~"},
        {no_printer({true, "/home/a/houndcap-order-sheets.txt", "No printer is set up"}), card,
         how + " -- card in ~"},
        // The folder, however the home directory is named.
        {no_printer({true, "/houndcap-order-sheets.txt", "No printer is set up"}),
         shell::kOrderSheet, how + " -- sheet in /"},
        // The home directory could not take it either: both reasons, as ever.
        {no_printer({false, "/home/a/harncap-order-sheets.txt", "No printer is set up", "",
                     "Permission denied"}),
         shell::kOrderSheet,
         "Not printed: No printer is set up; ...ncap-order-sheets.txt: Permission denied"},
    };
    // The flag changes the message only when the sheet was kept somewhere; the failed case must
    // give the usual text with both reasons.
    for (const Case& c : cases) {
        const kit::Text m = shell::print_outcome_message(c.outcome, "/home/a", c.what);
        EXPECT_EQ(m, c.message);
        EXPECT_LE(m.size(), 78u) << m;
    }
}

// --- Whole sessions --------------------------------------------------------------------------

struct OrderSession : ::testing::Test {
    // Empty until play() creates it with the test's edition, so the helpers below may be used only
    // from a stage or after play().
    std::unique_ptr<Session> s;

    void keys(std::string_view k) { testing_support::type_keys(s->headless, k); }

    // Start-up and menu choice 3, then one stage per wait for a key, as in the other sessions.
    void play(const shell::Edition& edition, std::string_view first_keys,
              std::vector<std::function<void()>> stages) {
        s = std::make_unique<Session>(edition);
        keys(first_keys);
        size_t next = 0;
        // Called when the program waits and no key is left. The lambda holds references to
        // play()'s locals, so the session must not be run again once play() has returned; tests
        // then only read its state.
        s->headless.on_idle = [&](pc::Headless&, const pc::Display&) {
            if (next == stages.size()) return false;
            const size_t waiting = s->headless.keys_waiting();
            stages[next++]();
            // True means new keys are queued and the program goes on. A stage that types nothing
            // ends the run, which is how the last stage stops it; in the middle it would leave
            // stages over and fail the count below.
            return s->headless.keys_waiting() > waiting;
        };
        // An empty result means the run stopped while waiting for a key; a value would mean that
        // the program itself had ended.
        EXPECT_EQ(s->run(), std::nullopt) << "the program ended";
        EXPECT_EQ(next, stages.size()) << "the program stopped waiting early";
    }
    std::string bar() const { return s->text(25, 1, 78); }
    // The question must stand centred on row 25. Only its own cells are compared, so text on
    // either side of it goes unnoticed.
    bool asks(const std::string& question) const {
        return s->text(25, (80 - static_cast<int>(question.size())) / 2,
                       static_cast<int>(question.size())) == question;
    }
    ::testing::AssertionResult in_field(int n) const {
        // Fields are numbered from 1 and the table from 0, so n must be at least 1.
        const auto& f = shell::order_fields()[n - 1];
        const int row = s->screen().cursor_row, col = s->screen().cursor_col;
        // Any cell of the field will do, since the cursor moves on as text is typed; a hidden
        // cursor counts as not being in the field.
        if (row == f.row && col >= f.col && col < f.col + f.len && s->screen().cursor_visible)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "cursor at " << row << "," << col << ", not in field " << n;
    }
    bool on_menu() const { return s->text(12, 23, 19) == "4. Quit the Program"; }
};

const std::string kCorrect = "Is this information correct? (Y/N)";
const std::string kPrintNow = "Print the registration form now? (Y/N)";
const std::string kPrepare = "Prepare printer and strike any key to continue";
const std::string kReturn = "Return to Main Menu? (Y/N)";

TEST_F(OrderSession, HoundcapDefaultsPrintOneGreyhoundHandicapperFor30Dollars) {
    play(hound::kEdition, "n3",
         {[&] {
              EXPECT_TRUE(in_field(1));
              EXPECT_EQ(s->text(3, 16, 49), "T H E   Q U I L L M O R E   H A N D I C A P P E R");
              EXPECT_EQ(s->text(23, 20, 1), "Y");  // greyhound marked by default
              EXPECT_EQ(s->text(22, 20, 1), "N");
              EXPECT_EQ(s->text(18, 70, 5), "  /  ");
              keys("{Esc}");
          },
          [&] {
              EXPECT_TRUE(asks(kCorrect));
              const auto& ev = s->headless.events();
              // Searches from the newest event back, because start-up and the form may have
              // sounded tones before the one that goes with this question.
              auto tone = std::find_if(ev.rbegin(), ev.rend(), [](const pc::Event& e) {
                  return e.kind == pc::Event::Kind::Tone;
              });
              ASSERT_NE(tone, ev.rend());
              EXPECT_EQ(tone->a, 1200);
              EXPECT_EQ(tone->b, 3);
              keys("x{F1}y");  // only Y and N answer
          },
          [&] {
              EXPECT_TRUE(asks(kPrintNow));
              keys("Y");
          },
          [&] {
              EXPECT_TRUE(asks(kPrepare));
              // Nothing may reach the printer while the program still asks for it to be made
              // ready; the job starts with the next key.
              EXPECT_EQ(s->headless.print_jobs(), 0);
              keys("{Down}");  // any key, extended ones too
          },
          [&] {
              EXPECT_TRUE(on_menu());
              EXPECT_TRUE(asks("The order sheet went to the printer."));
              // A sheet that went to the printer as asked is reported in a plain colour, in
              // contrast to the reversed 0x71 for one that ended up elsewhere.
              EXPECT_EQ(s->attr(25, 1), 0x0F);
          }});
    EXPECT_EQ(s->headless.print_jobs(), 1);
    // With all the address fields blank the last address line is a comma, two blanks and the seven
    // of the zip.
    expect_sheet(s->headless.printed(), sheet({sp(35), sp(35), ",  " + sp(7)}, "Check/Money Order",
                                              {"1 Greyhound Handicapper"}, "$30.00"));
}

TEST_F(OrderSession, AllThreeProductsAndACardTypedIn) {
    // Field by field: Enter leaves a field, and a full field moves on by itself.
    play(harness::kEdition, "y3",
         {[&] {
              EXPECT_TRUE(in_field(1));
              EXPECT_EQ(s->text(22, 20, 1), "Y");  // harness marked by default
              keys("Ada Quill{CR}12 Elm Row{CR}{CR}Dayton{CR}oh{CR}45990{CR}");
          },
          [&] {
              EXPECT_TRUE(in_field(7));
              // n, y and m fill fields 7 to 9 and move on by themselves. The number has 16 of 19
              // characters and needs Enter; 1299 fills the date around its slash, and yy marks
              // fields 12 and 13.
              keys("nym5123456789012345{CR}1299yy");
          },
          [&] {
              EXPECT_TRUE(in_field(14));
              keys("y{Esc}");
          },
          [&] { keys("YY "); }, [&] { EXPECT_TRUE(on_menu()); }});
    // Typed in lower case, printed in capitals: the form changes the letters as they are entered.
    expect_sheet(
        s->headless.printed(),
        sheet({"ADA QUILL" + sp(26), "12 ELM ROW" + sp(25), "DAYTON, OH 45990  "},
              "MasterCard 5123456789012345    Exp. 12/99",
              {"1 Throughbred Handicapper", "1 Harness Handicapper", "1 Greyhound Handicapper"},
              "$70.00"));
}

TEST_F(OrderSession, ChecksSendTheUserBackToTheFieldTheyName) {
    play(hound::kEdition, "n3",
         {[&] { keys("{Up}{Up}{Up}{Up}"); },  // field 1 -> 14 -> 13 -> 12 -> 11
          [&] {
              EXPECT_TRUE(in_field(11));
              // Up goes from 11 to 8, and the y fills that field. Moving on from it is what sets
              // off the check of the pair.
              keys("{Up}{Up}{Up}y");  // field 8: Y as well as Y in field 7
          },
          [&] {
              EXPECT_TRUE(asks(" You may choose either check OR credit card "));
              EXPECT_TRUE(in_field(7));
              keys("n{CR}");  // field 7 N, then leave field 8 as Y
          },
          [&] {
              EXPECT_TRUE(in_field(9));
              EXPECT_EQ(bar(), sp(78));
              keys("{CR}");  // no card type
          },
          [&] {
              EXPECT_TRUE(asks(" Use M for MasterCard or V for Visa, please "));
              EXPECT_TRUE(in_field(9));
              // The v fills field 9 and moves to 10, where the leading 3 is refused; the digits
              // typed stay in the field.
              keys("v3711{CR}");
          },
          [&] {
              EXPECT_TRUE(asks(" Sorry -- Not a valid Visa or Master Card Number "));
              EXPECT_TRUE(in_field(10));
              // Overtypes just the first digit, so 3711 becomes 4711 and passes. The digits after
              // Enter then give 13/01, which has no valid month.
              keys("4{CR}1301");
          },
          [&] {
              EXPECT_TRUE(asks(" Can't seem to make sense out of this date. Use MM/DD "));
              EXPECT_TRUE(in_field(11));
              keys("0101");
          },
          [&] {
              EXPECT_TRUE(in_field(12));
              EXPECT_EQ(bar(), sp(78));
              keys("{Esc}yy ");
          },
          [&] { EXPECT_TRUE(on_menu()); }});
    auto lines = printed_lines(s->headless.printed());
    // Guards the index below, which would be out of range on a short or empty print.
    ASSERT_GT(lines.size(), 20u);
    // Index 19 is the payment line after a three-line address. The 4 digits and 15 blanks make up
    // the 19 characters of the number field.
    EXPECT_EQ(lines[19], sp(4) + "Type of payment: VISA 4711" + sp(15) + " Exp. 01/01");
}

TEST_F(OrderSession, DecliningReopensTheFormWithWhatWasTyped) {
    play(harness::kEdition, "n3",
         {[&] { keys("Ada{Esc}"); },
          [&] {
              EXPECT_TRUE(asks(kCorrect));
              keys("n");  // not correct: the form again, as typed
          },
          [&] {
              EXPECT_TRUE(in_field(1));
              EXPECT_EQ(s->text(11, 15, 4), "ADA ");
              // Typing replaces what stands there, character by character: Bo over ADA gives BOA,
              // which shows that the earlier text was kept.
              keys("Bo{Esc}");
          },
          [&] { keys("yn"); },  // correct, but do not print
          [&] {
              EXPECT_TRUE(asks(kReturn));
              keys("n");  // nor return: the form again
          },
          [&] {
              EXPECT_TRUE(in_field(1));
              EXPECT_EQ(s->text(11, 15, 4), "BOA ");
              // Closes the form, confirms it, declines to print and this time agrees to return to
              // the menu.
              keys("{Esc}ynY");
          },
          [&] {
              EXPECT_TRUE(on_menu());
              EXPECT_EQ(bar(), sp(78));
              keys("3");  // a new visit starts from the defaults
          },
          [&] { EXPECT_EQ(s->text(11, 15, 4), sp(4)); }});
    // Checked after all three passes through the form, none of which agreed to print.
    EXPECT_EQ(s->headless.print_jobs(), 0);
    EXPECT_EQ(s->headless.printed(), "");
}

TEST_F(OrderSession, ASheetThatWentElsewhereIsNewsOnTheMenu) {
    play(hound::kEdition, "y3",
         {[&] {
              // Set inside the stage because the session does not exist before play() makes it,
              // and ahead of the keys that start the print, which will report this outcome.
              s->headless.print_outcome = {true, "/var/lib/houndcap-order-sheets.txt",
                                           "No print spooler (lp) here"};
              keys("{Esc}yy ");
          },
          [&] {
              EXPECT_TRUE(
                  asks("No print spooler (lp) here -- sheet in "
                       "/var/lib/houndcap-order-sheets.txt"));
              EXPECT_EQ(s->attr(25, 1), 0x71);  // reversed
              // Leaving the menu and coming back must blank the bar, so the news does not stay on
              // after it has been seen.
              keys("2 ");                       // the about screen, and back
          },
          [&] { EXPECT_EQ(bar(), sp(78)) << "shown once"; }});
}

}  // namespace
