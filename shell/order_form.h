#pragma once
// Main-menu action 3: an order for the enhanced handicappers, filled in on one form, checked
// and printed as a sheet to mail in.
#include <cstdint>
#include <string_view>

#include "forms/field_table.h"
#include "forms/form_engine.h"
#include "kit/text.h"
#include "pc/devices.h"
#include "shell/edition.h"

namespace shell {

class Program;

// The fourteen values of the form, in field order; texts as the form engine hands them back.
struct Order {
    kit::Text order_name, order_address1, order_address2, order_city, order_state, order_zip;
    kit::Text pay_by_check, pay_by_card, card_type, card_number, card_expiry;
    kit::Text order_thoroughbred, order_harness, order_greyhound;
};

// The order-form screen's steps and the values they keep for the whole run.
class OrderForm : public forms::ScreenSteps {
  public:
    // Takes the edition's two order-form entries of the screen table.
    OrderForm(const Edition& edition, forms::ScreenTable& screens);

    void set_defaults() override;
    void load_fields(forms::FormEngine& form) override;
    void store_fields(forms::FormEngine& form) override;
    void field_change_hook(forms::FormEngine& form) override;

    Order order;
    // Only a printout sets these; they carry over to the next one.
    kit::Text card_name;
    int16_t order_fee = 0;

  private:
    const Edition& edition_;
};

// The field table of the order form.
std::span<const forms::field_item> order_fields();

void order_form_loop(Program& program);
void print_order_form(Program& program);

// What was printed, as the messages name it: in full, and in short after a reason.
struct Printout {
    std::string_view name, short_name;
};
inline constexpr Printout kOrderSheet{"order sheet", "sheet"};
// What the message bar says about a finished print job (at most 78 characters); a file in
// the home directory `home` is named from "~/".
kit::Text print_outcome_message(const pc::PrintOutcome& outcome, std::string_view home,
                                Printout what = kOrderSheet);
// Ends the page and hands the job to the printer, saying so on the bar while a spooler takes
// it; what became of it waits on the menu's bar.
void finish_printout(Program& program, Printout what);

}  // namespace shell
