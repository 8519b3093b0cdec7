/*
 * Moves a dog between the entry form's texts and a DogEntry, and refuses remark counts that add up
 * to more than six. The form engine calls the DogScreen steps; storing goes through a free
 * function that the race card uses too, so a typed dog and a card row are converted alike. Texts
 * are indexed by field number from 1, in the order of kDogFields.
 */
#include "hound/dog_screen.h"

#include "forms/form_engine.h"
#include "kit/message_bar.h"
#include "pc/machine.h"

namespace hound {

namespace {

// The beep's length is given in timer ticks, so a quarter of a second is divided by the length of
// one tick.
constexpr double kBeepHz = 800, kBeepTicks = 0.25 / pc::kTickSeconds;

int16_t integer_value(std::string_view text) {
    return static_cast<int16_t>(kit::round_half_even(kit::numeric_value(text)));
}

}  // namespace

float stored_speed(std::string_view typed) {
    return stored_speed(kit::numeric_value(typed));
}

// A typed 30.00 becomes about 30.005, which puts it just past the whole second when speed_points
// takes it from 46.
float stored_speed(double typed_value) {
    return static_cast<float>(typed_value + 0.005);
}

bool remark_total_refused(forms::Form& form) {
    const forms::FieldTexts& text = form.texts();
    if (!too_many_remarks(kit::numeric_value(text[kInsideRemarksField]),
                          kit::numeric_value(text[kOutsideRemarksField])))
        return false;
    // Refuses the first of the two counts although the user has just left the second, so that both
    // can be typed again: 4 inside and 3 outside make 7, and either may be wrong.
    form.refuse_field(kInsideRemarksField, {kBeepHz, kBeepTicks}, kit::Text(kTooManyRemarks));
    return true;
}

void remark_total_check(forms::Form& form) {
    // Going from field 7 on to field 8 is the point at which both counts have been passed, so the
    // total is not judged half typed.
    if (form.last_field() == kOutsideRemarksField && form.current_field() == kFirstTurnField)
        remark_total_refused(form);
}

// Both screen numbers share one field table and this one object, so the steps act on the same dog
// on either display. The dog is held by reference and must outlive the screen.
DogScreen::DogScreen(forms::FormEngine& forms, DogEntry& dog) : dog_(dog) {
    for (int screen : {kDogScreenMono, kDogScreenColour})
        forms::install_screen(forms.screens(), screen, kDogFields, *this);
}

void DogScreen::set_defaults() {
    dog_ = DogEntry{};
}

void DogScreen::load_fields(forms::FieldTexts& t) {
    t[1] = dog_.dog_name;
    t[2] = kit::number_text(dog_.last_speed);
    t[3] = kit::number_text(long{dog_.last_class});
    t[4] = kit::number_text(long{dog_.tonight_class});
    t[5] = kit::number_text(long{dog_.box});
    t[6] = kit::number_text(long{dog_.inside_remarks});
    t[7] = kit::number_text(long{dog_.outside_remarks});
    for (int i = 0; i < 4; ++i) t[8 + i] = kit::number_text(long{dog_.first_turn[i]});
    t[12] = dog_.beaten_favourite;
    t[13] = dog_.top_kennel;
}

void DogScreen::store_fields(const forms::FieldTexts& text) {
    store_dog_fields(forms::views_of(text), dog_);
}

void store_dog_fields(const forms::FieldViews& t, DogEntry& dog_) {
    dog_.dog_name = t[1];
    dog_.last_speed = stored_speed(t[2]);
    dog_.last_class = integer_value(t[3]);
    dog_.tonight_class = integer_value(t[4]);
    dog_.box = integer_value(t[5]);
    dog_.inside_remarks = integer_value(t[6]);
    dog_.outside_remarks = integer_value(t[7]);
    for (int i = 0; i < 4; ++i) dog_.first_turn[i] = integer_value(t[8 + i]);
    dog_.beaten_favourite = t[12];
    dog_.top_kennel = t[13];
}

// The help is chosen before the check, while the current field is still the one entered; a refusal
// then sends the user back to field 6.
void DogScreen::field_change_hook(forms::Form& form) {
    shell::show_field_help(form.screen(), kFieldHelp, form.current_field());
    remark_total_check(form);
}

}  // namespace hound
