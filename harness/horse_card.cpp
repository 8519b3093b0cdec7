#include "harness/horse_card.h"

#include <algorithm>
#include <iterator>

#include "harness/harness_rating.h"
#include "harness/horse_loop.h"
#include "harness/horse_screen.h"
#include "harness/horse_times.h"
#include "pc/cp437.h"

namespace harness {
namespace {

constexpr int kNameField = 1, kPostLastField = 2, kPostThisField = 3, kClassField = 10;
constexpr int kFirstTierPost = 9;  // the screen asks for the tier above post 8
constexpr std::string_view kRecordQuestion = " Continue Handicapping? (Y/N)";
// The logit's scale at which the top-rated of eight random horses wins 40 % of the races,
// as favourites do in North American harness racing (tests/tools/default_scale).
constexpr double kDefaultScale = 0.035;
// A variant of five seconds either way is more than any surface but a bog or a frozen one.
constexpr card::VariantRule kVariant{"fifths of a second", -25, 25};

// A tier as the tier question leaves it: 2 for the second tier, else 1.
int16_t read_tier(const card::Row& row, std::string_view column, int post,
                  std::vector<card::Refusal>& refused) {
    const std::string_view given = row.value(column).value_or("");
    if (given.empty()) {
        if (post >= kFirstTierPost)
            refused.push_back({std::string(column), std::string(given),
                               "a post of 9 and above needs its tier: 1, or 2 for the second "
                               "tier"});
        return 1;
    }
    if (given != "1" && given != "2") {
        refused.push_back(
            {std::string(column), std::string(given), "the tier is 1, or 2 for the second tier"});
        return 1;
    }
    return static_cast<int16_t>(given[0] - '0');
}

// A text without the blanks before and after it, as kit::trimmed has it, in place.
std::string_view unblanked(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The record check's message without the question it ends with on the screen.
std::string_view without_question(std::string_view message) {
    if (message.ends_with(kRecordQuestion)) message.remove_suffix(kRecordQuestion.size());
    return message;
}

// "01:02:03", "1:02:03 AM": hours, minutes and seconds, as a spreadsheet shows a time of day.
bool clock_time(std::string_view text) {
    auto digits = [&](size_t from, size_t n) {
        if (from + n > text.size()) return false;
        for (size_t i = from; i < from + n; ++i)
            if (text[i] < '0' || text[i] > '9') return false;
        return true;
    };
    const size_t hours = digits(0, 2) ? 2 : digits(0, 1) ? 1 : 0;
    if (hours == 0 || !digits(hours + 1, 2) || !digits(hours + 4, 2)) return false;
    if (text[hours] != ':' || text[hours + 3] != ':') return false;
    const std::string_view rest = text.substr(hours + 6);
    return rest.empty() || rest == " AM" || rest == " PM" || rest == " am" || rest == " pm";
}

// A tier given for a post the screen asks no tier for: taken as 1, which may hide a slip in
// the post.
std::optional<card::Refusal> tier_not_asked(const card::Row& row) {
    for (int i = 0; i < 2; ++i) {
        const std::string_view tier = row.value(kTierColumns[i]).value_or("");
        if (tier.empty()) continue;
        const int field = i == 0 ? kPostLastField : kPostThisField;
        if (kit::numeric_value(row.value(kHorseColumns[field - 1]).value_or("")) < kFirstTierPost)
            return card::Refusal{std::string(kTierColumns[i]), std::string(tier),
                                 "a post of 8 or below has no tier, so it is not counted"};
    }
    return std::nullopt;
}

// The entry screen's fields as a card holds its values, read once: a card of many rows checks
// each against them.
const std::vector<forms::FieldRule>& horse_field_rules() {
    static const std::vector<forms::FieldRule> fields =
        forms::field_rules(forms::read_field_table(kHorseFields));
    return fields;
}

// A tier as the card gives it, 1 or 2; 0 where read_tier would refuse it. A post of 9 and above
// needs one.
int16_t quick_tier(std::string_view given, int post) {
    if (given.empty()) return post >= kFirstTierPost ? 0 : 1;
    if (given != "1" && given != "2") return 0;
    return static_cast<int16_t>(given[0] - '0');
}

// A row the card has held field by field, rated as horse_from_row and the card's rating rate it,
// or false where they would refuse it or tier_not_asked would say a word of it.
bool quick_horse(const card::QuickRow& row, card::Breakdown& points) {
    const forms::HeldText* t = row.text;
    const double* n = row.number;
    // The times as the screen checks them when their field is left, and the class as the record's
    // check does.
    if (time_fault(kHalfTime, t[kHalfTime.field]) != TimeFault::none ||
        time_fault(kFinalTime, t[kFinalTime.field]) != TimeFault::none)
        return false;
    const std::string_view class_move = t[kClassField];
    if (std::find(std::begin(kClassMoves), std::end(kClassMoves), class_move) ==
        std::end(kClassMoves))
        return false;
    auto number = [&](int field) { return static_cast<int16_t>(kit::round_half_even(n[field])); };
    // read_tier takes the posts as the fields hold them, tier_not_asked as the card gives them:
    // for a post the field takes, the same number.
    const int post_last = static_cast<int>(n[kPostLastField]);
    const int post_this = static_cast<int>(n[kPostThisField]);
    const std::string_view given_last = row.optional[0], given_this = row.optional[1];
    if ((!given_last.empty() && n[kPostLastField] < kFirstTierPost) ||
        (!given_this.empty() && n[kPostThisField] < kFirstTierPost))
        return false;
    const int16_t tier_last = quick_tier(given_last, post_last);
    const int16_t tier_this = quick_tier(given_this, post_this);
    if (tier_last == 0 || tier_this == 0) return false;
    kit::Text adjusted;
    std::string_view final_time = t[kFinalTime.field];
    if (row.variant) final_time = adjusted = adjusted_time(kFinalTime, final_time, *row.variant);
    HorseFacts h;
    h.half_time = t[kHalfTime.field];
    h.final_time = final_time;
    h.driver_last = t[8];
    h.driver_this = t[9];
    h.class_move = class_move;
    h.post_last = number(kPostLastField);
    h.post_this = number(kPostThisField);
    h.tier_last = tier_last;
    h.tier_this = tier_this;
    h.lengths_gained = number(6);
    h.parked_out = number(7);
    points = horse_rating(h);
    return true;
}

}  // namespace

std::variant<HorseEntry, std::vector<card::Refusal>> horse_from_row(const card::Row& row) {
    // The times are checked as the screen checks them when their field is left.
    auto times = [](int field, std::string_view text) -> std::optional<std::string> {
        for (const TimeRule* rule : {&kHalfTime, &kFinalTime})
            if (rule->field == field)
                if (const TimeFault fault = time_fault(*rule, text); fault != TimeFault::none)
                    return kit::trimmed(fault_message(*rule, fault));
        return std::nullopt;
    };
    card::FieldsRead read =
        card::read_fields(row, kHorseColumns, horse_field_rules(), kNameField, times);
    const auto& text = read.text;
    std::vector<card::Refusal>& refused = read.refused;
    // The tiers go with their posts whatever else the row gets wrong, so that one reading of
    // the file names them too; a refused post asks for no tier.
    auto post = [&](int field) { return static_cast<int>(kit::numeric_value(text[field])); };
    const int16_t tier_last = read_tier(row, kTierColumns[0], post(kPostLastField), refused);
    const int16_t tier_this = read_tier(row, kTierColumns[1], post(kPostThisField), refused);
    // The class, which only the record's check refuses, is named beside the row's other
    // faults too.
    const std::string_view class_move = card::unpadded(text[kClassField]);
    if (!refused.empty() && !class_move.empty() &&
        std::find(std::begin(kClassMoves), std::end(kClassMoves), class_move) ==
            std::end(kClassMoves))
        refused.push_back({std::string(kHorseColumns[kClassField - 1]),
                           std::string(std::string_view(text[kClassField])),
                           std::string(without_question(kNoClass))});
    // A time a spreadsheet has turned into a clock time gets a word on what happened.
    for (card::Refusal& r : refused)
        if ((r.column == "half_time" || r.column == "final_time") && clock_time(r.value))
            r.message =
                "a clock time, as a spreadsheet writes one: write the race time as "
                "m:ss:f (1:02:3), in a column formatted as text";
    if (!refused.empty()) return refused;

    HorseEntry horse;
    // The name without the field's blanks, which the card shows it without.
    forms::FieldViews views = read.views();
    views[kNameField] = unblanked(views[kNameField]);
    store_horse_fields(views, horse);
    horse.tier_last = tier_last;
    horse.tier_this = tier_this;
    if (auto fault = record_fault(horse))
        refused.push_back({std::string(kHorseColumns[kClassField - 1]),
                           std::string(std::string_view(text[kClassField])),
                           std::string(without_question(*fault))});
    if (!refused.empty()) return refused;
    return horse;
}

card::CardRow horse_card_row(const forms::FieldTexts& text, const HorseEntry& horse) {
    card::CardRow row;
    for (int n = 1; n <= static_cast<int>(std::size(kHorseColumns)); ++n)
        row.push_back({kHorseColumns[n - 1], pc::cp437_to_utf8(kit::trimmed(text[n]))});
    auto tier = [](int post, int16_t tier) {
        return post >= kFirstTierPost ? std::to_string(tier) : std::string();
    };
    row.push_back({kTierColumns[0], tier(horse.post_last, horse.tier_last)});
    row.push_back({kTierColumns[1], tier(horse.post_this, horse.tier_this)});
    return row;
}

const card::CardRules& horse_card_rules() {
    static const card::QuickRules quick{horse_field_rules(), kNameField, quick_horse};
    static const card::CardRules rules{
        "harncap",
        kHorseColumns,
        kTierColumns,
        kHorseFactors,
        [](const card::Row& row) -> std::variant<card::Entrant, std::vector<card::Refusal>> {
            auto horse = horse_from_row(row);
            std::vector<card::Refusal> refused;
            if (auto* faults = std::get_if<std::vector<card::Refusal>>(&horse)) refused = *faults;
            const std::optional<int> variant = card::read_variant(row, kVariant, refused);
            if (!refused.empty()) return refused;
            // The half-mile time is the leader's, run over the same surface, but the variant
            // is told of final times: it is left as it was.
            HorseEntry h = std::move(std::get<HorseEntry>(horse));
            if (variant) h.final_time = adjusted_time(kFinalTime, h.final_time, *variant);
            card::Entrant e{
                card::entrant_name(row.value(kHorseColumns[kNameField - 1]).value_or("")),
                horse_rating(h)};
            e.variant = variant;
            return e;
        },
        kHorseHeader,
        kHorseColumns[kPostThisField - 1],
        "Post",
        tier_not_asked,
        kDefaultScale,
        kVariant,
        "post",
        &quick};
    return rules;
}

}  // namespace harness
