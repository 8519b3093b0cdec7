/*
 * Takes an order for the handicapper programs on a form and prints it as a sheet to mail.
 * load_fields and store_fields copy between the form engine's texts and Order through one table of
 * member pointers, and field_change_hook checks the payment fields between edits. order_form_loop
 * shows the form again until the user prints it or returns to the menu. print_order_form writes
 * the sheet and ends with finish_printout, which closes the printer job and leaves its outcome for
 * the menu as one line that fits the message bar.
 */
#include "shell/order_form.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/message_bar.h"
#include "pc/cp437.h"
#include "shell/maker.h"
#include "shell/program.h"

namespace shell {
namespace {

// Fields 1-14: col, row, len, type, mask, min, max, fg, bg, literal count.
constexpr forms::field_item kOrderFields[] = {
    {15, 11, 35, 'C', "UUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUU", "0", "0", 0, 7, 0},
    {15, 12, 35, 'C', "UUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUU", "0", "0", 0, 7, 0},
    {15, 13, 35, 'C', "UUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUU", "0", "0", 0, 7, 0},
    {15, 14, 28, 'C', "UUUUUUUUUUUUUUUUUUUUUUUUUUUU", "0", "0", 0, 7, 0},
    {58, 14, 3, 'C', "UUU", "0", "0", 0, 7, 0},
    {68, 14, 7, 'C', "UUUUUUU", "0", "0", 0, 7, 0},
    {45, 16, 1, 'Y', "U", "0", "0", 0, 7, 0},
    {70, 16, 1, 'Y', "U", "0", "0", 0, 7, 0},
    {30, 18, 1, 'C', "U", "0", "0", 0, 7, 0},
    {37, 18, 19, 'C', "###################", "0", "0", 0, 7, 0},
    {70, 18, 5, 'C', "99/88", "0", "0", 0, 7, 1},
    {20, 21, 1, 'Y', "U", "0", "0", 0, 7, 0},
    {20, 22, 1, 'Y', "U", "0", "0", 0, 7, 0},
    {20, 23, 1, 'Y', "U", "0", "0", 0, 7, 0},
};

// Which value each field shows, field 1 first.
constexpr kit::Text Order::*kFieldValues[] = {
    &Order::order_name,    &Order::order_address1,  &Order::order_address2,
    &Order::order_city,    &Order::order_state,     &Order::order_zip,
    &Order::pay_by_check,  &Order::pay_by_card,     &Order::card_type,
    &Order::card_number,   &Order::card_expiry,     &Order::order_thoroughbred,
    &Order::order_harness, &Order::order_greyhound,
};
// Field n is row n - 1 of both tables, so a field added to one needs its row at the same place in
// the other. This catches a missing row, but not two rows in the wrong order.
static_assert(std::size(kOrderFields) == std::size(kFieldValues));

// Field numbers count from 1 and the tables from 0: kCheck is 7, and kFieldValues[6] is
// pay_by_check. Moving a row means changing these as well.
constexpr int kCheck = 7, kCard = 8, kCardType = 9, kCardNumber = 10, kExpiry = 11;

// The products in the order they print, with the field that marks each.
struct Product {
    kit::Text Order::*marked;
    std::string_view line;
};
// set_defaults pairs row i with entry i of the edition's order_products_marked, so the order here
// matters to more than the printout.
constexpr Product kProducts[] = {
    {&Order::order_thoroughbred, "1 Throughbred Handicapper"},
    {&Order::order_harness, "1 Harness Handicapper"},
    {&Order::order_greyhound, "1 Greyhound Handicapper"},
};
// The fee by the number of products marked; with none, the fee of the last printout stays.
constexpr int16_t kFees[] = {0, 30, 50, 70};

constexpr int kLeftMargin = 5;

void margin_line(kit::Printer& printer, const kit::Text& text, int column = kLeftMargin) {
    printer.tab(column);
    printer.print(text);
    printer.line_end();
}

void empty_lines(kit::Printer& printer, int n) {
    for (int i = 0; i < n; ++i) printer.line_end();
}

// The picture "$##.##".
kit::Text fee_text(int16_t fee) {
    char buf[16];
    // The width of 2 pads a one-digit fee with a blank: 0 gives "$ 0.00" and 50 gives "$50.00".
    std::snprintf(buf, sizeof buf, "$%2d.00", fee);
    return buf;
}

// Text from the outside world (file names, the spooler's words) for the code page 437 screen:
// what the code page lacks shows as "?", the rest as it is.
kit::Text screen_text(std::string_view utf8) {
    // Code page 437 has one byte for each character, so from here on a text's size is its width in
    // columns, which is what fit counts.
    return pc::utf8_to_cp437_or(utf8, '?');
}

// A file name as a shell user writes it: the home directory as "~/".
std::string home_relative(const std::string& path, std::string_view home) {
    if (home.empty() || home == "/") return path;
    // The slash at the end makes the match stop at a whole folder name: with home "/home/u",
    // "/home/u/a.txt" becomes "~/a.txt" while "/home/u2/a.txt" stays as it is.
    std::string prefix(home);
    if (prefix.back() != '/') prefix += '/';
    return path.rfind(prefix, 0) == 0 ? "~/" + path.substr(prefix.size()) : path;
}

// One piece of a message for the bar, and how it may give way when the bar is too short.
struct Piece {
    enum Kind { kFixed, kLead, kPath, kReason } kind;
    kit::Text text;
    // The columns the piece may take, the three dots of a cut included. It starts from the size of
    // text, so it must stay declared after it.
    size_t shown = text.size();
};

// Makes the pieces fit the width. A file name gives way first, from its start, as its end
// tells which file it is; the lead is shortened where the names alone cannot make room; a
// reason is cut only when the rest cannot give way any more (a spooler's message can be
// nearly as long as the bar).
kit::Text fit(std::vector<Piece> pieces, size_t width) {
    // A name keeps its last dozen characters, down to eight only to keep a reason whole.
    constexpr size_t kLeastPath = 12, kLastOfPath = 8, kLeastReason = 10;
    // The width of the line if no file name took more than least_path columns; shorter names count
    // as they are.
    auto total = [&](size_t least_path) {
        size_t n = 0;
        for (const Piece& p : pieces)
            n += p.kind == Piece::kPath ? std::min(p.shown, least_path) : p.shown;
        return n;
    };
    constexpr size_t kAsShown = SIZE_MAX;
    for (Piece& p : pieces) {
        // The short wording, 13 characters, is used only if the line is too long even with its
        // names at 12 columns, so a long path alone does not cost the user the full lead.
        if (p.kind == Piece::kLead && total(kLeastPath) > width) {
            p.text = "Not printed: ";
            p.shown = p.text.size();
        }
    }
    auto longest = [&](Piece::Kind kind, size_t least) -> Piece* {
        Piece* found = nullptr;
        for (Piece& p : pieces)
            if (p.kind == kind && p.shown > least && (!found || p.shown > found->shown)) found = &p;
        return found;
    };
    // Takes one column at a time from the longest piece of the kind, so long names even out: with
    // names of 40 and 20 columns and 10 columns too many, only the first shrinks, to 30. It ends
    // when the line fits or no such piece is above least.
    auto shorten = [&](Piece::Kind kind, size_t least) {
        while (total(kAsShown) > width)
            if (Piece* p = longest(kind, least))
                --p->shown;
            else
                break;
    };
    // The order of the calls decides what gives way first; once the line fits, the calls that
    // remain change nothing.
    shorten(Piece::kPath, kLeastPath);
    shorten(Piece::kPath, kLastOfPath);
    shorten(Piece::kReason, kLeastReason);
    kit::Text out;
    for (const Piece& p : pieces) {
        // A name cut to 12 columns is "..." and its last 9 characters. The least sizes of 8 and 10
        // keep shown - 3 above zero for the pieces that were cut.
        if (p.shown >= p.text.size())
            out += p.text;
        else if (p.kind == Piece::kPath)
            out += "..." + p.text.substr(p.text.size() - (p.shown - 3));
        else
            out += p.text.substr(0, p.shown - 3) + "...";
    }
    // Holds the limit even when the fixed texts and the least sizes together are wider than the
    // bar.
    return out.substr(0, width);
}

}  // namespace

std::span<const forms::field_item> order_fields() {
    return kOrderFields;
}

OrderForm::OrderForm(const Edition& edition, forms::ScreenTable& screens) : edition_(edition) {
    // The edition's order screens get the same fields and this same object as their steps, so they
    // share one Order.
    for (int screen : edition_.order_screens)
        forms::install_screen(screens, screen, kOrderFields, *this);
}

// Resets the Order only; card_name and order_fee keep what the last printout gave them, as
// print_order_form may still need them.
void OrderForm::set_defaults() {
    // Whole strings moved in: GCC 12 misreads assigning a literal here as an overlapping
    // copy (-Wrestrict) at -O2 and above.
    order = Order{};
    order.pay_by_check = kit::Text("Y");
    order.pay_by_card = kit::Text("N");
    order.card_expiry = kit::Text("  /");
    for (size_t i = 0; i < std::size(kProducts); ++i)
        order.*kProducts[i].marked = kit::Text(edition_.order_products_marked[i]);
}

void OrderForm::load_fields(forms::FormEngine& form) {
    for (int n = 1; n <= 14; ++n) form.field_text[n] = order.*kFieldValues[n - 1];
}

void OrderForm::store_fields(forms::FormEngine& form) {
    for (int n = 1; n <= 14; ++n) order.*kFieldValues[n - 1] = form.field_text[n];
}

// Checks the rules of last_field. A refusal sets current_field, which puts the user on the field
// to correct, and leaves the texts as typed.
void OrderForm::field_change_hook(forms::FormEngine& form) {
    pc::Machine& pc = form.pc();
    const kit::DisplayScheme& s = form.scheme();
    const auto& text = form.field_text;
    auto refuse = [&](int field, const char* message) {
        pc.tone(1200, 5);
        // The two colours are passed the other way round from the bar's other messages, so a
        // refusal stands out in reverse.
        kit::SHOWMSG(pc, kit::kMessageRow, s.normal_bg, s.normal_fg, message);
        form.current_field = field;
    };

    // The bar is cleared before the checks, as clearing it after them would wipe out a refusal
    // just shown.
    if (edition_.order_clears_bar_each_edit)
        kit::SHOWMSG(pc, kit::kMessageRow, s.normal_fg, s.normal_bg, "  ");
    if (form.current_field >= 6) kit::SHOWMSG(pc, kit::kMessageRow, s.normal_fg, s.normal_bg, " ");

    switch (form.last_field) {
        case kCard:
            // Equal answers are refused, both Y as well as both N, and the user goes back to the
            // first of the two fields instead of the one just left.
            if (text[kCheck] == text[kCard])
                refuse(kCheck, " You may choose either check OR credit card ");
            break;
        case kCardType:
            // The type matters only when the payment is by card and not by check, so a user paying
            // by check can pass this field whatever it holds.
            if (text[kCheck] != "Y" && text[kCard] == "Y" &&
                kit::Text("MV").find(text[kCardType]) == kit::Text::npos)
                refuse(kCardType, " Use M for MasterCard or V for Visa, please ");
            break;
        case kCardNumber:
            if (text[kCard] != "N") {
                kit::Text number = kit::TRIM(text[kCardNumber]);
                // Only the first character is tested, and a blank number passes.
                if (!number.empty() && number[0] != '4' && number[0] != '5')
                    refuse(kCardNumber, " Sorry -- Not a valid Visa or Master Card Number ");
            }
            break;
        case kExpiry:
            // A payment by check or a blank date passes. Otherwise the number read from the text
            // must lie from 1 to 12, so 0 and 13 are refused.
            if (text[kCheck] != "Y" && !kit::TRIM(text[kExpiry]).empty()) {
                double month = kit::numeric_value(text[kExpiry]);
                if (month < 1 || month > 12)
                    refuse(kExpiry, " Can't seem to make sense out of this date. Use MM/DD ");
            }
            break;
        default:
            break;
    }
}

void order_form_loop(Program& p) {
    const kit::DisplayScheme& s = p.display_scheme;
    p.normal_colours();
    p.pc.locate(1, 1);
    p.pc.show_cursor(false);
    p.pc.cls();
    p.forms.shown_screen = p.edition.redraw_screen;
    // order_screens holds the monochrome screen at 0 and the colour screen at 1.
    const int screen = p.edition.order_screens[s.is_colour() ? 1 : 0];
    p.forms.run_form(screen, true);

    auto ask = [&](const char* question) {
        kit::SHOWMSG(p.pc, kit::kMessageRow, s.normal_fg, s.normal_bg, question);
        return p.wait_yes_no() == 'Y';
    };
    // The loop ends only after a printout or a yes to the menu question. A no to the first
    // question skips the other two and goes straight back to the form.
    for (;;) {
        p.pc.tone(1200, 3);
        if (ask("Is this information correct? (Y/N)")) {
            if (ask("Print the registration form now? (Y/N)")) {
                kit::SHOWMSG(p.pc, kit::kMessageRow, s.normal_fg, s.normal_bg,
                             "Prepare printer and strike any key to continue");
                p.pc.wait_key();
                print_order_form(p);
                return;
            }
            if (ask("Return to Main Menu? (Y/N)")) return;
        }
        p.forms.run_form(screen, false);
    }
}

void print_order_form(Program& p) {
    kit::Printer& pr = p.printer;
    OrderForm& form = p.order_form;
    const Order& o = form.order;

    empty_lines(pr, 3);
    margin_line(pr, p.rule_line);
    for (std::string_view line :
         {std::string_view("The Quillmore Handicapper"),
          std::string_view("Software Registration Form"), maker::name, maker::street, maker::city})
        kit::LCENTER(pr, kit::Text(line));
    kit::LCENTER(pr, "Phone " + kit::Text(maker::phone));
    margin_line(pr, p.rule_line);
    empty_lines(pr, 2);

    kit::LCENTER(pr, "Please register the following software to");
    empty_lines(pr, 1);
    margin_line(pr, o.order_name);
    margin_line(pr, o.order_address1);
    if (!kit::TRIM(o.order_address2).empty()) margin_line(pr, kit::TRIM(o.order_address2));
    margin_line(pr, kit::TRIM(o.order_city) + ", " + kit::TRIM(o.order_state) + " " + o.order_zip);
    empty_lines(pr, 1);

    // Any other card type leaves card_name as an earlier printout set it. The name reaches the
    // sheet only when the payment is not by check.
    if (o.card_type == "M") form.card_name = "MasterCard";
    if (o.card_type == "V") form.card_name = "VISA";
    margin_line(pr, "Type of payment: " +
                        (o.pay_by_check == "Y"
                             ? kit::Text("Check/Money Order")
                             : form.card_name + " " + o.card_number + " Exp. " + o.card_expiry));
    empty_lines(pr, 2);

    // Each comparison adds 0 or 1, so marked runs from 0 to 3 and stays inside kFees: two marked
    // products give kFees[2], and the sheet shows "$50.00".
    int marked = 0;
    for (const Product& product : kProducts) marked += o.*product.marked == "Y";
    if (marked > 0) form.order_fee = kFees[marked];
    for (const Product& product : kProducts)
        if (o.*product.marked == "Y") margin_line(pr, kit::Text(product.line));
    empty_lines(pr, 2);

    margin_line(pr, "Total registion fee: " + fee_text(form.order_fee));
    empty_lines(pr, 2);
    margin_line(pr, "SIGNATURE:");
    margin_line(pr, kit::Text(40, '-'), 17);
    empty_lines(pr, 3);

    margin_line(pr, p.rule_line, 1);
    kit::LCENTER(pr, "Thank you for your confidence in Ardenvale Software.");
    kit::LCENTER(pr, "Send this form to us at the address at the top of the sheet");
    kit::LCENTER(pr, "And we'll ship your enhanced handicapper software right away.");
    margin_line(pr, p.rule_line, 1);
    // This closes the printer job, so everything that belongs on the sheet has to be printed
    // before it.
    finish_printout(p, kOrderSheet);
}

void finish_printout(Program& p, Printout what) {
    p.printer.form_feed();
    p.printer.line_end();
    // A spooler can take seconds: the user is told meanwhile, and keys typed wait as ever.
    if (p.pc.printer_job_waits()) {
        kit::SHOWMSG(p.pc, kit::kMessageRow, p.display_scheme.normal_fg, p.display_scheme.normal_bg,
                     "Sending the " + kit::Text(what.name) + " to the printer...");
        // The frame is shown before the job is finished; otherwise the message could stay unseen
        // until the wait was over.
        p.pc.show_frame();
    }
    const pc::PrintOutcome outcome = p.pc.printer_finish_job();
    // The flag is true for a failure, and also for a job that succeeded but has something to
    // report in why.
    p.note_for_menu(print_outcome_message(outcome, p.home(), what),
                    !outcome.ok || !outcome.why.empty());
}

// Builds the line for one of four outcomes, tested in this order: failed, no printer, done with
// nothing to report, done with a reason to give. The last two are told apart by why alone, so they
// must come after the others.
kit::Text print_outcome_message(const pc::PrintOutcome& outcome, std::string_view home,
                                Printout what) {
    const std::string name(what.name);
    constexpr size_t kWidth = 78;
    std::vector<Piece> pieces;
    auto add = [&](Piece::Kind kind, std::string_view text) {
        pieces.push_back({kind, screen_text(text)});
    };
    auto add_path = [&](const std::string& path) { add(Piece::kPath, home_relative(path, home)); };
    auto add_reason = [&](const std::string& file, const std::string& why) {
        // Without a file the reason stands alone, with no colon before it.
        if (!file.empty()) {
            add_path(file);
            add(Piece::kFixed, ": ");
        }
        add(Piece::kReason, why);
    };
    if (!outcome.ok) {
        add(Piece::kLead, "The " + name + " was not printed: ");
        add_reason(outcome.why_file, outcome.why);
        if (!outcome.where_why.empty()) {
            add(Piece::kFixed, "; ");
            add_reason(outcome.where, outcome.where_why);
        }
    } else if (outcome.no_printer) {
        // No printer at all: how to choose one, and the folder the sheet waits in (the file's
        // name does not fit beside that).
        add(Piece::kFixed, "No printer: lpoptions -d NAME, or HANDICAP_PRINTER=file:PATH");
        add(Piece::kFixed, " -- " + std::string(what.short_name) + " in ");
        const std::string where = home_relative(outcome.where, home);
        // Keeps only the folder: "~/sheets/a.txt" gives "~/sheets", "/a.txt" gives "/", and a name
        // without a slash is shown whole.
        const size_t slash = where.rfind('/');
        add(Piece::kPath, screen_text(slash == std::string::npos ? where
                                      : slash == 0               ? std::string("/")
                                                                 : where.substr(0, slash)));
    } else if (outcome.why.empty()) {
        add(Piece::kFixed, "The " + name + " went to ");
        add_path(outcome.where);
        add(Piece::kFixed, ".");
    } else {
        add_reason(outcome.why_file, outcome.why);
        add(Piece::kFixed, " -- " + std::string(what.short_name) + " in ");
        add_path(outcome.where);
    }
    return fit(std::move(pieces), kWidth);
}

}  // namespace shell
