#include "hound/dog_card.h"

#include "forms/field_rules.h"
#include "hound/dog_screen.h"
#include "hound/greyhound_rating.h"
#include "pc/cp437.h"

namespace hound {
namespace {

constexpr int kNameField = 1;

std::string trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

}  // namespace

std::variant<DogEntry, std::vector<card::Refusal>> dog_from_row(const card::Row& row) {
    std::vector<card::Refusal> refused;
    forms::FieldTexts text{};
    for (int n = 1; n <= kFieldCount; ++n) {
        const std::string column(kDogColumns[n - 1]);
        const std::string value(row.value(column).value_or(""));
        if (value.empty() && n != kNameField) {
            refused.push_back({column, value, "a value is needed"});
            continue;
        }
        auto held = forms::field_text_for(forms::read_field(kDogFields[n - 1]), value);
        if (held.index() == 1) {
            refused.push_back({column, value, std::get<1>(held)});
            continue;
        }
        text[n] = std::get<0>(held);
    }
    // The remarks' total is named beside the row's other faults once both counts are read.
    if (!text[kInsideRemarksField].empty() && !text[kOutsideRemarksField].empty() &&
        too_many_remarks(kit::numeric_value(text[kInsideRemarksField]),
                         kit::numeric_value(text[kOutsideRemarksField])))
        refused.push_back({std::string(kDogColumns[kOutsideRemarksField - 1]),
                           trimmed(text[kOutsideRemarksField]), std::string(kTooManyRemarks)});
    if (!refused.empty()) return refused;
    DogEntry dog;
    store_dog_fields(text, dog);
    return dog;
}

card::CardRow dog_card_row(const forms::FieldTexts& text) {
    card::CardRow row;
    for (int n = 1; n <= kFieldCount; ++n)
        row.push_back({kDogColumns[n - 1], pc::cp437_to_utf8(trimmed(text[n]))});
    return row;
}

const card::CardRules& dog_card_rules() {
    static const card::CardRules rules{
        "houndcap",
        kDogColumns,
        {},
        kDogFactors,
        [](const card::Row& row) -> std::variant<card::Entrant, std::vector<card::Refusal>> {
            auto dog = dog_from_row(row);
            if (auto* refused = std::get_if<std::vector<card::Refusal>>(&dog)) return *refused;
            const DogEntry& d = std::get<DogEntry>(dog);
            return card::Entrant{trimmed(d.dog_name), dog_rating(d)};
        }};
    return rules;
}

}  // namespace hound
