#include "shell/order_form.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/message_bar.h"
#include "pc/cp437.h"
#include "shell/context.h"
#include "shell/maker.h"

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
static_assert(std::size(kOrderFields) == std::size(kFieldValues));

constexpr int kCheck = 7, kCard = 8, kCardType = 9, kCardNumber = 10, kExpiry = 11;

// The products in the order they print, with the field that marks each.
struct Product {
    kit::Text Order::*marked;
    std::string_view line;
};
constexpr Product kProducts[] = {
    {&Order::order_thoroughbred, "1 Throughbred Handicapper"},
    {&Order::order_harness, "1 Harness Handicapper"},
    {&Order::order_greyhound, "1 Greyhound Handicapper"},
};
// The fee by the number of products marked; with none, the fee of the last printout stays.
constexpr int16_t kFees[] = {0, 30, 50, 70};

constexpr int kLeftMargin = 5;
const kit::Text kRuleLine(75, '=');
// The tone of a refused field.
constexpr kit::Tone kRefusal{1200, 5};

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
    std::snprintf(buf, sizeof buf, "$%2d.00", fee);
    return buf;
}

}  // namespace

std::span<const forms::field_item> order_fields() {
    return kOrderFields;
}

OrderForm::OrderForm(const Edition& edition, forms::ScreenTable& screens) : edition_(edition) {
    for (int screen : edition_.order_screens)
        forms::install_screen(screens, screen, kOrderFields, *this);
}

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

void OrderForm::load_fields(forms::FieldTexts& text) {
    for (int n = 1; n <= 14; ++n) text[n] = order.*kFieldValues[n - 1];
}

void OrderForm::store_fields(const forms::FieldTexts& text) {
    for (int n = 1; n <= 14; ++n) order.*kFieldValues[n - 1] = text[n];
}

void OrderForm::field_change_hook(forms::Form& form) {
    const kit::MessageBar& bar = form.screen().bar;
    const auto& text = form.texts();
    auto refuse = [&](int field, const char* message) {
        form.refuse_field(field, kRefusal, message);
    };

    if (edition_.order_clears_bar_each_edit) bar.show("  ");
    if (form.current_field() >= 6) bar.show(" ");

    switch (form.last_field()) {
        case kCard:
            if (text[kCheck] == text[kCard])
                refuse(kCheck, " You may choose either check OR credit card ");
            break;
        case kCardType:
            if (text[kCheck] != "Y" && text[kCard] == "Y" &&
                kit::Text("MV").find(text[kCardType]) == kit::Text::npos)
                refuse(kCardType, " Use M for MasterCard or V for Visa, please ");
            break;
        case kCardNumber:
            if (text[kCard] != "N") {
                kit::Text number = kit::TRIM(text[kCardNumber]);
                if (!number.empty() && number[0] != '4' && number[0] != '5')
                    refuse(kCardNumber, " Sorry -- Not a valid Visa or Master Card Number ");
            }
            break;
        case kExpiry:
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

void order_form_loop(Context& c, OrderForm& form) {
    kit::Screen& s = c.screen;
    s.normal_colours();
    s.pc.locate(1, 1);
    s.pc.show_cursor(false);
    s.pc.cls();
    c.forms.forget_screen();
    const int screen = c.edition.order_screens[s.scheme.is_colour() ? 1 : 0];
    c.forms.run_form(screen, true);

    auto ask = [&](const char* question) {
        s.bar.show(question);
        return wait_yes_no(s.pc) == 'Y';
    };
    for (;;) {
        s.pc.tone(1200, 3);
        if (ask("Is this information correct? (Y/N)")) {
            if (ask("Print the registration form now? (Y/N)")) {
                s.bar.show("Prepare printer and strike any key to continue");
                s.pc.wait_key();
                print_order_form(c, form);
                return;
            }
            if (ask("Return to Main Menu? (Y/N)")) return;
        }
        c.forms.run_form(screen, false);
    }
}

void print_order_form(Context& c, OrderForm& form) {
    kit::Printer& pr = c.printing.printer();
    const Order& o = form.order;

    empty_lines(pr, 3);
    margin_line(pr, kRuleLine);
    for (std::string_view line :
         {std::string_view("The Quillmore Handicapper"),
          std::string_view("Software Registration Form"), maker::name, maker::street, maker::city})
        kit::LCENTER(pr, kit::Text(line));
    kit::LCENTER(pr, "Phone " + kit::Text(maker::phone));
    margin_line(pr, kRuleLine);
    empty_lines(pr, 2);

    kit::LCENTER(pr, "Please register the following software to");
    empty_lines(pr, 1);
    margin_line(pr, o.order_name);
    margin_line(pr, o.order_address1);
    if (!kit::TRIM(o.order_address2).empty()) margin_line(pr, kit::TRIM(o.order_address2));
    margin_line(pr, kit::TRIM(o.order_city) + ", " + kit::TRIM(o.order_state) + " " + o.order_zip);
    empty_lines(pr, 1);

    if (o.card_type == "M") form.card_name = "MasterCard";
    if (o.card_type == "V") form.card_name = "VISA";
    margin_line(pr, "Type of payment: " +
                        (o.pay_by_check == "Y"
                             ? kit::Text("Check/Money Order")
                             : form.card_name + " " + o.card_number + " Exp. " + o.card_expiry));
    empty_lines(pr, 2);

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

    margin_line(pr, kRuleLine, 1);
    kit::LCENTER(pr, "Thank you for your confidence in Ardenvale Software.");
    kit::LCENTER(pr, "Send this form to us at the address at the top of the sheet");
    kit::LCENTER(pr, "And we'll ship your enhanced handicapper software right away.");
    margin_line(pr, kRuleLine, 1);
    c.printing.finish(kOrderSheet);
}

}  // namespace shell
