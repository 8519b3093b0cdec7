/*
 * Builds one bundle of edition, handicapper factory and card rules on the first call, and returns
 * that same object from then on.
 */
#include "hound/deliverable.h"

#include "hound/dog_card.h"
#include "hound/edition.h"
#include "hound/handicapper.h"

namespace hound {

const shell::Deliverable& deliverable() {
    static const shell::Deliverable d{
        kEdition,
        [](shell::Context& context) {
            return std::unique_ptr<shell::Handicapper>(std::make_unique<DogHandicapper>(context));
        },
        &dog_card_rules()};
    return d;
}

}  // namespace hound
