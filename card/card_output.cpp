#include "card/card_output.h"

#include <charconv>

#include "card/card_writer.h"

namespace card {
namespace {

// A whole card through the writer that --rate streams with.
std::string written(Format format, std::span<const Race> races, std::span<const Factor> factors,
                    std::string_view program, double scale) {
    std::string out;
    CardWriter writer(format, factors, program, scale, out);
    std::vector<StarterView> starters;
    std::vector<EntrantView> scratched;
    auto view = [](const Entrant& e) {
        return EntrantView{e.name, e.rating(), e.breakdown.points, e.morning_line};
    };
    for (const Race& race : races) {
        starters.clear();
        scratched.clear();
        for (const Placing& p : race.placings)
            starters.push_back({p.rank, p.behind, view(p.entrant)});
        for (const Entrant& e : race.scratched) scratched.push_back(view(e));
        writer.race(race.name, starters, scratched);
    }
    writer.finish();
    return out;
}

}  // namespace

std::string exact_number(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string card_text(std::span<const Race> races, std::span<const Factor> factors, double scale) {
    return written(Format::text, races, factors, {}, scale);
}

std::string card_csv(std::span<const Race> races, std::span<const Factor> factors, double scale) {
    return written(Format::csv, races, factors, {}, scale);
}

std::string card_json(std::span<const Race> races, std::span<const Factor> factors,
                      std::string_view program, double scale) {
    return written(Format::json, races, factors, program, scale);
}

std::string format_card(Format format, std::span<const Race> races, const CardRules& rules,
                        double scale) {
    return written(format, races, rules.factors, rules.program, scale);
}

}  // namespace card
