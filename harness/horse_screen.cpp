/*
 * Moves a horse between its entry and the texts of the form, with load_fields and store_fields
 * using the same field numbers. field_change_hook acts on the field just left: it asks for a tier
 * after a post above 8 and refuses a faulty time. The tiers have no field, so the answers go
 * straight into the entry.
 */
#include "harness/horse_screen.h"

#include "kit/message_bar.h"
#include "shell/context.h"

namespace harness {

HorseScreen::HorseScreen(forms::FormEngine& forms, HorseEntry& horse_entry)
    : horse_entry_(horse_entry) {
    // Both screens get this same object, and so work on the same entry.
    for (int screen : {kMonoScreen, kColourScreen})
        forms::install_screen(forms.screens(), screen, kHorseFields, *this);
}

void HorseScreen::set_defaults() {
    HorseEntry defaults;
    defaults.tier_last = horse_entry_.tier_last;  // only the tier question sets these
    defaults.tier_this = horse_entry_.tier_this;
    horse_entry_ = defaults;
}

void HorseScreen::load_fields(forms::FieldTexts& t) {
    const HorseEntry& h = horse_entry_;
    t[1] = h.horse_name;
    t[2] = kit::number_text(long{h.post_last});
    t[3] = kit::number_text(long{h.post_this});
    t[4] = h.half_time;
    t[5] = h.final_time;
    t[6] = kit::number_text(long{h.lengths_gained});
    t[7] = kit::number_text(long{h.parked_out});
    t[8] = h.driver_last;
    t[9] = h.driver_this;
    t[10] = h.class_move;
}

void HorseScreen::store_fields(const forms::FieldTexts& text) {
    store_horse_fields(forms::views_of(text), horse_entry_);
}

void store_horse_fields(const forms::FieldViews& t, HorseEntry& h) {
    auto number = [](std::string_view text) {
        // Halves go to the even neighbour: "2.5" is stored as 2 and "3.5" as 4.
        return static_cast<int16_t>(kit::round_half_even(kit::numeric_value(text)));
    };
    h.horse_name = t[1];
    h.post_last = number(t[2]);
    h.post_this = number(t[3]);
    h.half_time = t[4];
    h.final_time = t[5];
    h.lengths_gained = number(t[6]);
    h.parked_out = number(t[7]);
    h.driver_last = t[8];
    h.driver_this = t[9];
    h.class_move = t[10];
}

void HorseScreen::field_change_hook(forms::Form& form) {
    const kit::Screen& screen = form.screen();
    screen.bar.show("  ");
    shell::show_field_help(screen, kHorseHelp, form.current_field());
    const int left = form.last_field();
    const forms::FieldTexts& text = form.texts();
    // A post of 8 or below asks nothing and leaves the tier as it was. A 2 from an earlier answer
    // does not change the rating there, since posts 1-8 score the same in both tiers.
    if (left == 2 && kit::numeric_value(text[2]) > 8)
        ask_tier(screen, horse_entry_.tier_last, kTierLastQuestion);
    if (left == 3 && kit::numeric_value(text[3]) > 8)
        ask_tier(screen, horse_entry_.tier_this, kTierThisQuestion);
    if (left == kHalfTime.field) check_time(form, kHalfTime);
    if (left == kFinalTime.field) check_time(form, kFinalTime);
}

void HorseScreen::ask_tier(const kit::Screen& screen, int16_t& tier, std::string_view question) {
    screen.bar.alert({1200, 2}, kit::Text(question));
    // Writes through the reference into the horse's entry; an answer other than Y means the first
    // tier.
    tier = shell::wait_yes_no(screen.pc) == 'Y' ? 2 : 1;
    screen.bar.show(" ");
}

void HorseScreen::check_time(forms::Form& form, const TimeRule& rule) {
    const TimeFault fault = time_fault(rule, form.texts()[rule.field]);
    if (fault == TimeFault::none) return;
    form.refuse_field(rule.field, {1200, 5}, kit::Text(fault_message(rule, fault)));
    // The hook has already shown the help of the current field, so the help of the refused time
    // has to be shown after it.
    shell::show_field_help(form.screen(), kHorseHelp, rule.field);
}

}  // namespace harness
