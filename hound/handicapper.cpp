#include "hound/handicapper.h"

#include "forms/form_engine.h"
#include "hound/dog_card.h"
#include "hound/greyhound_rating.h"

namespace hound {

// The form, and then the remark total once more: a form finished without the move from the
// outside-remarks field, or with the inside remarks raised afterwards, would otherwise be
// rated on more remarks than there were races.
void DogHandicapper::edit(int screen, bool fresh) {
    forms::FormEngine& forms = context_.forms;
    forms.run_form(screen, fresh);
    while (remark_total_refused(forms)) {
        shell::show_field_help(context_.screen, kFieldHelp, forms.current_field());
        forms.edit_form();
    }
}

card::CardRow DogHandicapper::card_row() {
    return dog_card_row(context_.forms.texts());
}

bool DogHandicapper::load_row(const card::Row& row) {
    auto dog = dog_from_row(row);
    if (!std::holds_alternative<DogEntry>(dog)) return false;
    dog_entry_ = std::get<DogEntry>(dog);
    context_.forms.load_texts(card::read_fields(row, kDogColumns, kDogFields, 1).texts());
    return true;
}

int16_t DogHandicapper::rate() {
    return compute_dog_rating(dog_entry_);
}

}  // namespace hound
