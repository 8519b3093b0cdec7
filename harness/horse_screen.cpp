#include "harness/horse_screen.h"

#include "kit/message_bar.h"
#include "shell/program.h"

namespace harness {

HorseScreen::HorseScreen(shell::Program& program, HorseEntry& horse_entry)
    : program_(program), horse_entry_(horse_entry) {
    for (int screen : {kMonoScreen, kColourScreen})
        forms::install_screen(program.forms.screens(), screen, kHorseFields, *this);
}

void HorseScreen::set_defaults() {
    HorseEntry defaults;
    defaults.tier_last = horse_entry_.tier_last;  // only the tier question sets these
    defaults.tier_this = horse_entry_.tier_this;
    horse_entry_ = defaults;
}

void HorseScreen::load_fields(forms::FormEngine& forms) {
    auto& t = forms.field_text;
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

void HorseScreen::store_fields(forms::FormEngine& forms) {
    store_horse_fields(forms.field_text, horse_entry_);
}

void store_horse_fields(const forms::FieldTexts& t, HorseEntry& h) {
    auto number = [](const kit::Text& text) {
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

void HorseScreen::field_change_hook(forms::FormEngine& forms) {
    const auto& s = forms.scheme();
    kit::SHOWMSG(forms.pc(), kit::kMessageRow, s.normal_fg, s.normal_bg, "  ");
    show_horse_help(forms.current_field);
    const int left = forms.last_field;
    if (left == 2 && kit::numeric_value(forms.field_text[2]) > 8)
        ask_tier(horse_entry_.tier_last, kTierLastQuestion);
    if (left == 3 && kit::numeric_value(forms.field_text[3]) > 8)
        ask_tier(horse_entry_.tier_this, kTierThisQuestion);
    if (left == kHalfTime.field) check_time(forms, kHalfTime);
    if (left == kFinalTime.field) check_time(forms, kFinalTime);
}

void HorseScreen::show_horse_help(int field) {
    shell::show_field_help(program_, kHorseHelp, field);
}

void HorseScreen::ask_tier(int16_t& tier, std::string_view question) {
    auto& pc = program_.pc;
    const auto& s = program_.display_scheme;
    pc.tone(1200, 2);
    kit::SHOWMSG(pc, kit::kMessageRow, s.normal_bg, s.normal_fg, kit::Text(question));
    tier = program_.wait_yes_no() == 'Y' ? 2 : 1;
    kit::SHOWMSG(pc, kit::kMessageRow, s.normal_fg, s.normal_bg, " ");
}

void HorseScreen::check_time(forms::FormEngine& forms, const TimeRule& rule) {
    const TimeFault fault = time_fault(rule, forms.field_text[rule.field]);
    if (fault == TimeFault::none) return;
    const auto& s = forms.scheme();
    forms.pc().tone(1200, 5);
    kit::SHOWMSG(forms.pc(), kit::kMessageRow, s.normal_bg, s.normal_fg,
                 kit::Text(fault_message(rule, fault)));
    forms.current_field = rule.field;
    show_horse_help(rule.field);
}

}  // namespace harness
