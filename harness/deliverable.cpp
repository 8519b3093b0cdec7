/*
 * Builds one Deliverable on the first call and returns that same object afterwards; its factory
 * makes a new HorseHandicapper for the context it gets.
 */
#include "harness/deliverable.h"

#include "harness/edition.h"
#include "harness/horse_card.h"
#include "harness/horse_loop.h"

namespace harness {

const shell::Deliverable& deliverable() {
    static const shell::Deliverable d{
        kEdition,
        [](shell::Context& context) {
            return std::unique_ptr<shell::Handicapper>(std::make_unique<HorseHandicapper>(context));
        },
        &horse_card_rules()};
    return d;
}

}  // namespace harness
