#include "forms/form_engine.h"

namespace forms {

void FormEngine::edit_field() {}

}  // namespace forms
