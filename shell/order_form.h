#pragma once
// Main-menu action 3: an order for the enhanced handicappers, filled in on one form, checked
// and printed as a sheet to mail in.
#include <cstdint>
#include <string_view>

#include "forms/field_table.h"
#include "forms/form_engine.h"
#include "kit/text.h"
#include "shell/edition.h"

namespace shell {

struct Context;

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
    void load_fields(forms::FieldTexts& text) override;
    void store_fields(const forms::FieldTexts& text) override;
    void field_change_hook(forms::Form& form) override;

    Order order;
    // Only a printout sets these; they carry over to the next one.
    kit::Text card_name;
    int16_t order_fee = 0;

  private:
    const Edition& edition_;
};

// The field table of the order form.
std::span<const forms::field_item> order_fields();

void order_form_loop(Context& context, OrderForm& form);
void print_order_form(Context& context, OrderForm& form);

}  // namespace shell
