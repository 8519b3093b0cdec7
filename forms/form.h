#pragma once
// What a screen's own steps see of the form being edited, and what they may tell it. The form
// engine is one; a test can stand in another.
#include "forms/field_table.h"
#include "kit/message_bar.h"
#include "kit/screen.h"
#include "kit/text.h"

namespace forms {

class Form {
  public:
    virtual ~Form() = default;

    virtual int current_field() const = 0;  // where the cursor goes next
    virtual int last_field() const = 0;     // the field last edited
    virtual const FieldTexts& texts() const = 0;
    virtual kit::Screen& screen() const = 0;

    // The cursor goes to `field` next, its editing started afresh.
    virtual void go_to_field(int field) = 0;
    // A value the screen's own check refuses: the tone, the message reversed on the bottom
    // line, and the cursor back in `field`.
    virtual void refuse_field(int field, kit::Tone tone, const kit::Text& message) = 0;
};

}  // namespace forms
