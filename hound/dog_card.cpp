#include "hound/dog_card.h"

#include <algorithm>
#include <cstdio>

#include "hound/dog_screen.h"
#include "hound/greyhound_rating.h"
#include "pc/cp437.h"

namespace hound {
namespace {

constexpr int kNameField = 1, kSpeedField = 2, kBoxField = 5;
// The logit's scale at which the top-rated of eight random dogs wins 32 % of the races, as
// favourites of eight-dog races do (tests/tools/default_scale).
constexpr double kDefaultScale = 0.05;
// Going allowances of greyhound tracks seldom pass half a second; a second either way is
// the most the card takes.
constexpr card::VariantRule kVariant{"hundredths of a second", -99, 99};
// The range the speed field takes, in hundredths: its limits are held as whole numbers, so that
// its top, "59.99", lets 60.00 in (which rates apart from 59.99).
constexpr int kFastestSpeed = 2600, kSlowestSpeed = 6000;

// The last race's speed, `variant` hundredths faster, as the speed field would hold it: the
// time on a surface of par. Beyond the field's range it is held to its end.
kit::Text adjusted_speed(std::string_view typed, int variant) {
    const long hundredths = kit::round_half_even(kit::numeric_value(typed) * 100);
    const long adjusted = std::clamp<long>(hundredths - variant, kFastestSpeed, kSlowestSpeed);
    char text[16];
    std::snprintf(text, sizeof text, "%ld.%02ld", adjusted / 100, adjusted % 100);
    return text;
}

}  // namespace

std::variant<DogEntry, std::vector<card::Refusal>> dog_from_row(const card::Row& row) {
    // The table is read once: a card of many rows checks each against it.
    static const std::vector<forms::FieldRule> fields =
        forms::field_rules(forms::read_field_table(kDogFields));
    card::FieldsRead read = card::read_fields(row, kDogColumns, fields, kNameField);
    const auto& text = read.text;
    std::vector<card::Refusal>& refused = read.refused;
    // The remarks' total is named beside the row's other faults once both counts are read.
    if (text[kInsideRemarksField].size > 0 && text[kOutsideRemarksField].size > 0 &&
        too_many_remarks(kit::numeric_value(text[kInsideRemarksField]),
                         kit::numeric_value(text[kOutsideRemarksField])))
        refused.push_back({std::string(kDogColumns[kOutsideRemarksField - 1]),
                           kit::trimmed(std::string_view(text[kOutsideRemarksField])),
                           std::string(kTooManyRemarks)});
    if (!refused.empty()) return refused;
    DogEntry dog;
    store_dog_fields(read.views(), dog);
    return dog;
}

card::CardRow dog_card_row(const forms::FieldTexts& text) {
    card::CardRow row;
    for (int n = 1; n <= kFieldCount; ++n)
        row.push_back({kDogColumns[n - 1], pc::cp437_to_utf8(kit::trimmed(text[n]))});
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
            std::vector<card::Refusal> refused;
            if (auto* faults = std::get_if<std::vector<card::Refusal>>(&dog)) refused = *faults;
            const std::optional<int> variant = card::read_variant(row, kVariant, refused);
            if (!refused.empty()) return refused;
            DogEntry d = std::move(std::get<DogEntry>(dog));
            // The speed as the screen stores a typed one, so that the variant rates exactly as
            // the time it stands for.
            if (variant)
                d.last_speed = stored_speed(
                    adjusted_speed(row.value(kDogColumns[kSpeedField - 1]).value_or(""), *variant));
            card::Entrant e{card::entrant_name(row.value(kDogColumns[kNameField - 1]).value_or("")),
                            dog_rating(d)};
            e.variant = variant;
            return e;
        },
        {},
        kDogColumns[kBoxField - 1],
        "Box",
        {},
        kDefaultScale,
        kVariant,
        "box"};
    return rules;
}

}  // namespace hound
