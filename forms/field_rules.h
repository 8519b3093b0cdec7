#pragma once
// What a field takes, as pure functions of its definition: the editor asks them key by key
// and on leaving a field, and a value that comes from a file is held to the same rules.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// A field's text held in place, as the field would hold it, without a string made: a card
// holds every field of every row so.
struct HeldText {
    static constexpr size_t kRoom = 80;  // a field is at most a screen's width
    HeldText() {}                        // its bytes left as they are until held
    char bytes[kRoom];
    uint8_t size = 0;
    operator std::string_view() const { return {bytes, size}; }
};

// Why a field would not take a value, kept without a text: most values are taken, and the
// message is made only for one that is not.
struct ValueFault {
    enum class Kind : uint8_t {
        message,     // `message`, as the editor or the check has it
        decimals,    // more decimals than the picture has room for
        digits,      // more digits than the picture has room for
        characters,  // longer than the field
        picture,     // a literal of the picture not as it shows
        maximum,
        minimum,
        date_range,
    } kind;
    std::string_view message = {};
};
// The text of a fault, as field_text_for gives it.
kit::Text fault_text(const field_def& field, const ValueFault& fault);

// A value held to everything the field's editor and its check allow, the text the field holds
// for it in `held`: nothing where the field takes it, else why not.
std::optional<ValueFault> hold_value(const field_def& field, std::string_view value,
                                     HeldText& held);

// The same rules resolved once for the many values a card holds: for each kind of position in
// the field's picture, what every byte typed there becomes, as the editor's key check says,
// looked up rather than asked again at every character.
class FieldRule {
  public:
    explicit FieldRule(const field_def& field);
    const field_def& field() const { return field_; }
    // As hold_value; a number field's value, as kit::numeric_value reads the text held, into
    // `number` where it is given, so that it need not be read again.
    std::optional<ValueFault> hold(std::string_view value, HeldText& held,
                                   double* number = nullptr) const;

  private:
    std::optional<ValueFault> hold_number(std::string_view value, HeldText& held,
                                          double* number) const;

    field_def field_;
    size_t len_ = 0;  // the positions held: the field's, at most a held text's room
    // By kind of position: the byte held for each byte typed, 0 where it is refused.
    std::vector<std::array<uint8_t, 256>> keys_;
    // Of each position: its kind's bytes, or none for a literal of the picture.
    std::vector<const uint8_t*> keys_at_;
    // What the field holds of a value too short for it: blanks, and the picture's literals.
    std::vector<char> blanks_;
    std::string picture_;  // the mask, with blanks past its end
    // A number's picture: where its point is (npos without one), and the digits either side.
    size_t point_ = 0;
    int whole_ = 0, decimals_ = 0;
};
std::vector<FieldRule> field_rules(std::span<const field_def> fields);

// A value given as text, held to everything the field's editor and its check allow: the text
// the field holds for it, or why the field would not take it. The editor's own messages are
// used where it has one; the rest (a value the field has no room for) are ours.
std::variant<kit::Text, kit::Text> field_text_for(const field_def& field, std::string_view value);

}  // namespace forms
