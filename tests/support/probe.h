#pragma once
// What tests look at inside the programs' parts, beyond what the parts show to each other:
// the horse and the dog as the entry screens stored them, and the form engine's field texts
// put out of order on purpose, to see that the fuzz checks notice.
#include "forms/form_engine.h"
#include "harness/horse_loop.h"
#include "hound/handicapper.h"

namespace testing_support {

struct Probe {
    static const harness::HorseEntry& horse(const harness::HorseHandicapper& h) {
        return h.horse_entry_;
    }
    static const hound::DogEntry& dog(const hound::DogHandicapper& d) { return d.dog_entry_; }
    static forms::FieldTexts& field_texts(forms::FormEngine& engine) { return engine.field_text_; }
    // Every field painted again from its text, as a run of the form does at its start.
    static void normalise_fields(forms::FormEngine& engine) { engine.normalise_fields(); }
};

}  // namespace testing_support
