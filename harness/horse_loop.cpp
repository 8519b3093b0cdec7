/*
 * Ties the horse being described to its checks, its rating and its card row. HorseHandicapper
 * keeps one entry, which the screen fills or load_row replaces, and rate() scores it.
 */
#include "harness/horse_loop.h"

#include "harness/harness_rating.h"
#include "harness/horse_card.h"
#include "harness/horse_screen.h"

namespace harness {
std::optional<std::string_view> record_fault(const HorseEntry& h) {
    if (time_fault(kHalfTime, h.half_time) != TimeFault::none ||
        time_fault(kFinalTime, h.final_time) != TimeFault::none)
        return kBadTimes;
    for (auto move : kClassMoves)
        if (h.class_move == move) return std::nullopt;
    return kNoClass;
}

// The tiers come from the entry, so a row taken after rate() sees both as 1.
card::CardRow HorseHandicapper::card_row() {
    return horse_card_row(context_.forms.texts(), horse_entry_);
}

bool HorseHandicapper::load_row(const card::Row& row) {
    auto horse = horse_from_row(row);
    // A refused row leaves the entry and the form as they were.
    if (!std::holds_alternative<HorseEntry>(horse)) return false;
    // The tiers with the rest: the screen asks for them only as a post is left.
    horse_entry_ = std::get<HorseEntry>(horse);
    context_.forms.load_texts(card::read_fields(row, kHorseColumns, kHorseFields, 1).texts());
    return true;
}

int16_t HorseHandicapper::rate() {
    return compute_horse_rating(horse_entry_);
}

}  // namespace harness
