#include "card/card_output.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "card/csv_table.h"

namespace card {
namespace {

constexpr int kWidth = 80;
constexpr int kRankWidth = 4, kNumberWidth = 7, kFactorWidth = 5;

std::string right(std::string_view text, int width) {
    const int pad = width - static_cast<int>(text.size());
    return std::string(pad > 0 ? pad : 0, ' ') + std::string(text);
}

std::string left(std::string_view text, int width) {
    const int pad = width - static_cast<int>(text.size());
    return std::string(text) + std::string(pad > 0 ? pad : 0, ' ');
}

std::string rstrip(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

std::string card_text(std::span<const Race> races, std::span<const Factor> factors) {
    const int factor_columns = static_cast<int>(factors.size()) * kFactorWidth;
    const int budget = kWidth - kRankWidth - 1 - 2 * kNumberWidth - factor_columns;
    std::string out;
    for (const Race& race : races) {
        int longest = 4;
        for (const Placing& p : race.placings)
            longest = std::max(longest, static_cast<int>(p.entrant.name.size()));
        const int name_width = std::min(longest, budget);
        if (!out.empty()) out += '\n';
        out += "Race " + race.name + '\n';
        std::string head = right("Rank", kRankWidth) + ' ' + left("Name", name_width) +
                           right("Rating", kNumberWidth) + right("Behind", kNumberWidth);
        for (const Factor& f : factors) head += right(f.heading, kFactorWidth);
        out += head + '\n';
        for (const Placing& p : race.placings) {
            const std::string rank = right(std::to_string(p.rank), kRankWidth) + ' ';
            std::string line = rank;
            // A name too long for its column has a line of its own, the numbers under it.
            if (static_cast<int>(p.entrant.name.size()) > name_width) {
                out += rank + p.entrant.name + '\n';
                line = std::string(rank.size(), ' ') + std::string(name_width, ' ');
            } else {
                line += left(p.entrant.name, name_width);
            }
            line += right(std::to_string(p.entrant.breakdown.rating()), kNumberWidth);
            line += right(std::to_string(p.behind), kNumberWidth);
            for (int16_t points : p.entrant.breakdown.points)
                line += right(std::to_string(points), kFactorWidth);
            out += rstrip(line) + '\n';
        }
    }
    if (!races.empty()) {
        out += "\nPoints of each factor, as they count in the rating:\n";
        for (const Factor& f : factors)
            out += "  " + left(f.heading, kFactorWidth) + std::string(f.meaning) + '\n';
    }
    return out;
}

std::string card_csv(std::span<const Race> races, std::span<const Factor> factors) {
    std::string out = "race,rank,name,rating,behind";
    for (const Factor& f : factors) out.append(1, ',').append(f.name);
    out += '\n';
    for (const Race& race : races)
        for (const Placing& p : race.placings) {
            out += csv_field(race.name) + ',' + std::to_string(p.rank) + ',' +
                   csv_field(p.entrant.name) + ',' + std::to_string(p.entrant.breakdown.rating()) +
                   ',' + std::to_string(p.behind);
            for (int16_t points : p.entrant.breakdown.points) out += ',' + std::to_string(points);
            out += '\n';
        }
    return out;
}

std::string card_json(std::span<const Race> races, std::span<const Factor> factors,
                      std::string_view program) {
    nlohmann::ordered_json doc;
    doc["program"] = program;
    doc["factors"] = nlohmann::ordered_json::array();
    for (const Factor& f : factors) doc["factors"].push_back(f.name);
    doc["races"] = nlohmann::ordered_json::array();
    for (const Race& race : races) {
        nlohmann::ordered_json entrants = nlohmann::ordered_json::array();
        for (const Placing& p : race.placings) {
            nlohmann::ordered_json points;
            for (size_t i = 0; i < factors.size(); ++i)
                points[std::string(factors[i].name)] = p.entrant.breakdown.points[i];
            entrants.push_back({{"rank", p.rank},
                                {"name", p.entrant.name},
                                {"rating", p.entrant.breakdown.rating()},
                                {"behind", p.behind},
                                {"points", points}});
        }
        doc["races"].push_back({{"race", race.name}, {"entrants", entrants}});
    }
    return doc.dump(2) + '\n';
}

std::string format_card(Format format, std::span<const Race> races, const CardRules& rules) {
    switch (format) {
        case Format::csv:
            return card_csv(races, rules.factors);
        case Format::json:
            return card_json(races, rules.factors, rules.program);
        case Format::text:
            break;
    }
    return card_text(races, rules.factors);
}

}  // namespace card
