#pragma once
// A form as a screen's steps see it, with its state set by the test: for a hook run on its
// own, as if the editor had just left a field.
#include "forms/form.h"
#include "kit/screen.h"

namespace testing_support {

struct FakeForm : forms::Form {
    explicit FakeForm(kit::Screen& screen) : screen_(screen) {}

    int current = 1, last = 1;
    forms::FieldTexts text{};

    int current_field() const override { return current; }
    int last_field() const override { return last; }
    const forms::FieldTexts& texts() const override { return text; }
    kit::Screen& screen() const override { return screen_; }
    void go_to_field(int field) override { current = field; }
    // As the form engine refuses a field: the bar's alert, and the cursor sent back.
    void refuse_field(int field, kit::Tone tone, const kit::Text& message) override {
        screen_.bar.alert(tone, message);
        go_to_field(field);
    }

  private:
    kit::Screen& screen_;
};

}  // namespace testing_support
