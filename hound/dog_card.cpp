#include "hound/dog_card.h"

#include <algorithm>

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

// The last race's speed, typed as `typed_value`, `variant` hundredths faster, as the speed field
// would hold it: the time on a surface of par. Beyond the field's range it is held to its end.
kit::Text adjusted_speed(double typed_value, int variant) {
    const long hundredths = kit::round_half_even(typed_value * 100);
    const long adjusted = std::clamp<long>(hundredths - variant, kFastestSpeed, kSlowestSpeed);
    // "%ld.%02ld", for the field's range of two whole digits.
    const char text[] = {
        static_cast<char>('0' + adjusted / 1000), static_cast<char>('0' + adjusted / 100 % 10), '.',
        static_cast<char>('0' + adjusted / 10 % 10), static_cast<char>('0' + adjusted % 10)};
    return kit::Text(text, sizeof text);
}

// The entry screen's fields as a card holds its values, read once: a card of many rows checks
// each against them.
const std::vector<forms::FieldRule>& dog_field_rules() {
    static const std::vector<forms::FieldRule> fields =
        forms::field_rules(forms::read_field_table(kDogFields));
    return fields;
}

// A row the card has held field by field, rated as dog_from_row and the card's rating rate it,
// or false where they would refuse it.
bool quick_dog(const card::QuickRow& row, card::Breakdown& points) {
    const double* n = row.number;
    if (too_many_remarks(n[kInsideRemarksField], n[kOutsideRemarksField])) return false;
    auto number = [&](int field) { return static_cast<int16_t>(kit::round_half_even(n[field])); };
    DogFacts d;
    d.last_speed = row.variant ? stored_speed(adjusted_speed(n[kSpeedField], *row.variant))
                               : stored_speed(n[kSpeedField]);
    d.last_class = number(3);
    d.tonight_class = number(4);
    d.box = number(kBoxField);
    d.inside_remarks = number(kInsideRemarksField);
    d.outside_remarks = number(kOutsideRemarksField);
    for (int i = 0; i < 4; ++i) d.first_turn[static_cast<size_t>(i)] = number(kFirstTurnField + i);
    d.beaten_favourite = says_yes(row.text[12]);
    d.top_kennel = says_yes(row.text[13]);
    points = dog_rating(d);
    return true;
}

}  // namespace

std::variant<DogEntry, std::vector<card::Refusal>> dog_from_row(const card::Row& row) {
    card::FieldsRead read = card::read_fields(row, kDogColumns, dog_field_rules(), kNameField);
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
    static const card::QuickRules quick{dog_field_rules(), kNameField, quick_dog};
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
                d.last_speed = stored_speed(adjusted_speed(
                    kit::numeric_value(row.value(kDogColumns[kSpeedField - 1]).value_or("")),
                    *variant));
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
        "box",
        &quick};
    return rules;
}

}  // namespace hound
