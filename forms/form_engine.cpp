#include "forms/form_engine.h"

#include <stdexcept>

namespace forms {

FormEngine::FormEngine(pc::Machine& pc, const kit::DisplayScheme& scheme, EngineStyle style)
    : pc_(pc), scheme_(scheme), style_(style) {}

void FormEngine::run_form(int, bool) {
    throw std::logic_error("the form engine is being built");
}
void FormEngine::normalise_fields() {}
void FormEngine::paint_field() {}
void FormEngine::picture_error(char) {
    throw std::logic_error("the form engine is being built");
}

}  // namespace forms
