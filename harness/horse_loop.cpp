#include "harness/horse_loop.h"

#include "harness/harness_rating.h"
#include "harness/horse_card.h"

namespace harness {
namespace {

constexpr std::string_view kClassMoves[] = {"U", "D", "S"};

}  // namespace

std::optional<std::string_view> record_fault(const HorseEntry& h) {
    if (time_fault(kHalfTime, h.half_time) != TimeFault::none ||
        time_fault(kFinalTime, h.final_time) != TimeFault::none)
        return kBadTimes;
    for (auto move : kClassMoves)
        if (h.class_move == move) return std::nullopt;
    return kNoClass;
}

card::CardRow HorseHandicapper::card_row() {
    return horse_card_row(context_.forms.texts(), horse_entry_);
}

int16_t HorseHandicapper::rate() {
    return compute_horse_rating(horse_entry_);
}

}  // namespace harness
