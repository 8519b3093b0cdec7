#include "hound/handicapper.h"

#include "forms/form_engine.h"
#include "hound/dog_card.h"
#include "hound/greyhound_rating.h"

namespace hound {

// The form, and then the remark total once more: a form finished without the move from the
// outside-remarks field, or with the inside remarks raised afterwards, would otherwise be
// rated on more remarks than there were races.
void DogHandicapper::edit(int screen, bool fresh) {
    program_.forms.run_form(screen, fresh);
    while (remark_total_refused(program_)) {
        shell::show_field_help(program_, kFieldHelp, program_.forms.current_field);
        program_.forms.edit_form();
    }
}

card::CardRow DogHandicapper::card_row() {
    return dog_card_row(program_.forms.field_text);
}

int16_t DogHandicapper::rate() {
    rating_ = compute_dog_rating(dog_entry_);
    return rating_;
}

}  // namespace hound
