#pragma once
// What a field takes, as pure functions of its definition: the editor asks them key by key
// and on leaving a field, and a value that comes from a file is held to the same rules.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "forms/field_table.h"
#include "kit/text.h"

namespace forms {

// How a field takes one typed character at a position whose picture character is mask_char.
struct KeyCheck {
    enum class Kind { stored, refused, bad_picture } kind;
    uint8_t stored = 0;             // stored: what the field holds (letters upper-cased, ...)
    std::string_view message = {};  // refused: the editor's message
};
// blanks_before: every position before this one is blank (a sign may start a number there).
KeyCheck check_typed_key(const field_def& field, char mask_char, bool blanks_before, uint8_t ch);

// The check of a field's whole text when the field is left: the message, or nothing.
std::optional<kit::Text> field_fault(const field_def& field, const kit::Text& text);

// A value given as text, held to everything the field's editor and its check allow: the text
// the field holds for it, or why the field would not take it. The editor's own messages are
// used where it has one; the rest (a value the field has no room for) are ours.
std::variant<kit::Text, kit::Text> field_text_for(const field_def& field, std::string_view value);

}  // namespace forms
