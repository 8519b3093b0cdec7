#include "forms/form_engine.h"

namespace forms {

bool FormEngine::check_field() {
    return true;
}
void FormEngine::show_field_error(const kit::Text&) {}
void FormEngine::final_check() {}

}  // namespace forms
