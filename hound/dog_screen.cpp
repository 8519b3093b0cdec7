#include "hound/dog_screen.h"

#include "forms/form_engine.h"
#include "kit/message_bar.h"
#include "pc/machine.h"

namespace hound {

namespace {

constexpr double kBeepHz = 800, kBeepTicks = 0.25 / pc::kTickSeconds;

int16_t integer_value(const kit::Text& text) {
    return static_cast<int16_t>(kit::round_half_even(kit::numeric_value(text)));
}

}  // namespace

float stored_speed(const kit::Text& typed) {
    return static_cast<float>(kit::numeric_value(typed) + 0.005);
}

bool remark_total_refused(shell::Program& program) {
    auto& form = program.forms;
    if (!too_many_remarks(kit::numeric_value(form.field_text[kInsideRemarksField]),
                          kit::numeric_value(form.field_text[kOutsideRemarksField])))
        return false;
    program.pc.tone(kBeepHz, kBeepTicks);
    const auto& scheme = program.display_scheme;
    kit::SHOWMSG(program.pc, kit::kMessageRow, scheme.normal_bg, scheme.normal_fg,
                 kit::Text(kTooManyRemarks));
    form.current_field = kInsideRemarksField;
    return true;
}

void remark_total_check(shell::Program& program) {
    const auto& form = program.forms;
    if (form.last_field == kOutsideRemarksField && form.current_field == kFirstTurnField)
        remark_total_refused(program);
}

DogScreen::DogScreen(shell::Program& program, DogEntry& dog) : program_(program), dog_(dog) {
    for (int screen : {kDogScreenMono, kDogScreenColour})
        forms::install_screen(program.forms.screens(), screen, kDogFields, *this);
}

void DogScreen::set_defaults() {
    dog_ = DogEntry{};
}

void DogScreen::load_fields(forms::FormEngine& form) {
    auto& t = form.field_text;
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

void DogScreen::store_fields(forms::FormEngine& form) {
    store_dog_fields(form.field_text, dog_);
}

void store_dog_fields(const forms::FieldTexts& t, DogEntry& dog_) {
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

void DogScreen::field_change_hook(forms::FormEngine& form) {
    shell::show_field_help(program_, kFieldHelp, form.current_field);
    remark_total_check(program_);
}

}  // namespace hound
