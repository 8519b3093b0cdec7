/*
 * Turns ranked races into one string of text, CSV or JSON. The public card functions differ only
 * in the format and the pricing they pass on: each ends in the helper `written`, which copies a
 * race's entrants into views, hands them to a CardWriter race by race and returns the string that
 * writer was given. The two number helpers stand apart from that path.
 */
#include "card/card_output.h"

#include <cstdio>

#include "card/card_writer.h"

namespace card {
namespace {

// A whole card through the writer that --rate streams with.
std::string written(Format format, std::span<const Race> races, const CardRules& rules,
                    const Pricing& pricing) {
    std::string out;
    CardWriter writer(format, rules, pricing, out);
    std::vector<StarterView> starters;
    std::vector<EntrantView> scratched;
    auto view = [](const Entrant& e) {
        return EntrantView{e.name, e.rating(), e.breakdown.points, e.morning_line, e.post, e.odds};
    };
    // The two lists are emptied rather than made anew for each race, so one race's entrants never
    // reach the next.
    for (const Race& race : races) {
        starters.clear();
        scratched.clear();
        for (const Placing& p : race.placings)
            starters.push_back({p.rank, p.behind, view(p.entrant)});
        for (const Entrant& e : race.scratched) scratched.push_back(view(e));
        writer.race(race.name, starters, scratched);
    }
    // Comes once, after the last race and before `out` is returned; with no races it is the
    // writer's only call.
    writer.finish();
    return out;
}

std::string written(Format format, std::span<const Race> races, const CardRules& rules,
                    double scale, const odds::Weights* weights) {
    return written(format, races, rules, Pricing{scale, weights});
}

}  // namespace

std::string exact_number(double value) {
    std::string out;
    append_json_number(out, value);
    return out;
}

// Works on whole thousandths, so no rounding creeps in. The sign is written apart because -250 /
// 1000 is 0 and would lose it: "-" and "0", then ".25".
std::string weight_text(int32_t thousandths) {
    const int32_t magnitude = thousandths < 0 ? -thousandths : thousandths;
    std::string text = (thousandths < 0 ? "-" : "") + std::to_string(magnitude / odds::kWeightUnit);
    if (const int32_t part = magnitude % odds::kWeightUnit; part != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%03d", part);
        std::string decimals = digits;
        // 500 gives ".500" and then ".5". The part is not zero here, so a digit stays after the
        // point.
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += decimals;
    }
    return text;
}

std::string card_text(std::span<const Race> races, const CardRules& rules, double scale,
                      const odds::Weights* weights) {
    return written(Format::text, races, rules, scale, weights);
}

std::string card_text(std::span<const Race> races, const CardRules& rules, const Pricing& pricing) {
    return written(Format::text, races, rules, pricing);
}

std::string card_csv(std::span<const Race> races, const CardRules& rules, double scale) {
    return written(Format::csv, races, rules, scale, nullptr);
}

std::string card_json(std::span<const Race> races, const CardRules& rules, double scale,
                      const odds::Weights* weights) {
    return written(Format::json, races, rules, scale, weights);
}

std::string format_card(Format format, std::span<const Race> races, const CardRules& rules,
                        double scale, const odds::Weights* weights) {
    // CSV gets no weights, as in card_csv.
    return written(format, races, rules, scale, format == Format::csv ? nullptr : weights);
}

}  // namespace card
