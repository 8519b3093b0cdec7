#include "card/card_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "card/csv_table.h"
#include "odds/odds_text.h"
#include "odds/probability.h"

namespace card {
namespace {

constexpr int kWidth = 80;
constexpr int kRankWidth = 4, kNumberWidth = 7, kFactorWidth = 5;
constexpr int kChanceWidth = 7, kOddsWidth = 7, kValueWidth = 7;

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

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// What the odds columns show of one starter.
struct Chance {
    double probability;
    std::optional<double> fair;  // none for a chance too small to hold in a double
    std::optional<double> value;
};

Chance chance_of(const Entrant& e, double probability) {
    Chance c{probability, std::nullopt, std::nullopt};
    if (probability > 0) c.fair = odds::fair_odds(probability);
    if (e.morning_line) c.value = c.fair ? odds::value(*e.morning_line, *c.fair) : 0;
    return c;
}

bool any_morning_line(const Race& race) {
    return std::any_of(race.placings.begin(), race.placings.end(),
                       [](const Placing& p) { return p.entrant.morning_line.has_value(); });
}

// The name's column for the race, and the rank's text before it; a name too long for its
// column has a line of its own, the numbers under it.
struct NameColumn {
    int width;
    std::string start_line(std::string& out, std::string_view rank, std::string_view name) const {
        const std::string lead = right(rank, kRankWidth) + ' ';
        if (static_cast<int>(name.size()) > width) {
            out += rstrip(lead + std::string(name)) + '\n';
            return std::string(lead.size(), ' ') + std::string(width, ' ');
        }
        return lead + left(name, width);
    }
};

NameColumn name_column(const Race& race, int budget) {
    int longest = 4;
    for (const Placing& p : race.placings)
        longest = std::max(longest, static_cast<int>(p.entrant.name.size()));
    return {std::min(longest, budget)};
}

void chances_table(std::string& out, const Race& race, double scale) {
    const bool lines = any_morning_line(race);
    const int budget = kWidth - kRankWidth - 1 - kChanceWidth - kOddsWidth -
                       (lines ? kOddsWidth + kValueWidth + 2 : 0);
    const NameColumn names = name_column(race, budget);
    std::string head = right("Rank", kRankWidth) + ' ' + left("Name", names.width) +
                       right("Win %", kChanceWidth) + right("Fair", kOddsWidth);
    if (lines) head += right("ML", kOddsWidth) + right("Value", kValueWidth);
    out += rstrip(head) + '\n';
    const std::vector<double> p = win_chances(race, scale);
    for (size_t i = 0; i < race.placings.size(); ++i) {
        const Placing& placing = race.placings[i];
        const Chance c = chance_of(placing.entrant, p[i]);
        std::string line =
            names.start_line(out, std::to_string(placing.rank), placing.entrant.name);
        line += right(fixed(100 * c.probability, 1), kChanceWidth);
        line += right(odds::tote_odds(c.fair.value_or(INFINITY)), kOddsWidth);
        if (lines && placing.entrant.morning_line) {
            line += right(odds::tote_odds(*placing.entrant.morning_line), kOddsWidth);
            line += right(fixed(*c.value, 2), kValueWidth);
            if (*c.value > 1) line += " +";
        }
        out += rstrip(line) + '\n';
    }
}

void scratched_line(std::string& out, const Race& race) {
    if (race.scratched.empty()) return;
    std::string line = "Scratched:";
    for (size_t i = 0; i < race.scratched.size(); ++i) {
        const std::string item =
            race.scratched[i].name + (i + 1 < race.scratched.size() ? "," : "");
        if (line.size() + 1 + item.size() > static_cast<size_t>(kWidth)) {
            out += line + '\n';
            line = " ";
        }
        line += ' ' + item;
    }
    out += line + '\n';
}

// What the weights are and what they did, under the factors' legend.
void weights_legend(std::string& out, std::span<const Factor> factors,
                    const odds::Weights& weights) {
    out +=
        "\nRated with your weights (--weights): the rating is the sum of each factor's\n"
        "points times its weight, rounded to a whole point; the factor columns are the\n"
        "points before they are weighed.\n";
    std::string line = " ";
    for (size_t k = 0; k < factors.size() && k < weights.thousandths.size(); ++k) {
        const std::string item =
            "  " + std::string(factors[k].heading) + " x" + weight_text(weights.thousandths[k]);
        if (line.size() + item.size() > static_cast<size_t>(kWidth)) {
            out += line + '\n';
            line = " ";
        }
        line += item;
    }
    out += line + '\n';
}

std::string csv_number(const std::optional<double>& value) {
    return value ? exact_number(*value) : std::string();
}

nlohmann::ordered_json json_number(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

}  // namespace

// nlohmann's own conversion, so that CSV and JSON write a number alike on every system (the
// page's C++ library has no std::to_chars for a double).
std::string exact_number(double value) {
    return nlohmann::ordered_json(value).dump();
}

std::string weight_text(int32_t thousandths) {
    const int32_t magnitude = thousandths < 0 ? -thousandths : thousandths;
    std::string text = (thousandths < 0 ? "-" : "") + std::to_string(magnitude / odds::kWeightUnit);
    if (const int32_t part = magnitude % odds::kWeightUnit; part != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%03d", part);
        std::string decimals = digits;
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += decimals;
    }
    return text;
}

std::string card_text(std::span<const Race> races, std::span<const Factor> factors, double scale,
                      const odds::Weights* weights) {
    const int factor_columns = static_cast<int>(factors.size()) * kFactorWidth;
    const int budget = kWidth - kRankWidth - 1 - 2 * kNumberWidth - factor_columns;
    std::string out;
    bool lines = false;
    for (const Race& race : races) {
        const NameColumn names = name_column(race, budget);
        if (!out.empty()) out += '\n';
        out += "Race " + race.name + '\n';
        std::string head = right("Rank", kRankWidth) + ' ' + left("Name", names.width) +
                           right("Rating", kNumberWidth) + right("Behind", kNumberWidth);
        for (const Factor& f : factors) head += right(f.heading, kFactorWidth);
        out += head + '\n';
        for (const Placing& p : race.placings) {
            std::string line = names.start_line(out, std::to_string(p.rank), p.entrant.name);
            line += right(std::to_string(p.entrant.rating()), kNumberWidth);
            line += right(std::to_string(p.behind), kNumberWidth);
            for (int16_t points : p.entrant.breakdown.points)
                line += right(std::to_string(points), kFactorWidth);
            out += rstrip(line) + '\n';
        }
        if (!race.placings.empty()) {
            out += '\n';
            chances_table(out, race, scale);
        }
        scratched_line(out, race);
        lines = lines || any_morning_line(race);
    }
    if (!races.empty()) {
        out += "\nPoints of each factor, as they count in the rating:\n";
        for (const Factor& f : factors)
            out += "  " + left(f.heading, kFactorWidth) + std::string(f.meaning) + '\n';
        if (weights) weights_legend(out, factors, *weights);
        out += "\nWin % is each starter's chance by the logit of the ratings at scale " +
               exact_number(scale) +
               "\n(--scale); Fair is 1 / chance as the tote board writes odds.\n";
        if (lines)
            out +=
                "ML is the morning line; Value is its decimal odds over the fair odds, and +\n"
                "marks an overlay: a price that pays more than the chance is worth.\n";
    }
    return out;
}

std::string card_csv(std::span<const Race> races, std::span<const Factor> factors, double scale) {
    std::string out = "race,rank,name,rating,behind";
    for (const Factor& f : factors) out.append(1, ',').append(f.name);
    out += ",probability,fair_odds,morning_line,value,scratched\n";
    for (const Race& race : races) {
        const std::vector<double> p = win_chances(race, scale);
        for (size_t i = 0; i < race.placings.size(); ++i) {
            const Placing& placing = race.placings[i];
            const Entrant& e = placing.entrant;
            const Chance c = chance_of(e, p[i]);
            out += csv_field(race.name) + ',' + std::to_string(placing.rank) + ',' +
                   csv_field(e.name) + ',' + std::to_string(e.rating()) + ',' +
                   std::to_string(placing.behind);
            for (int16_t points : e.breakdown.points) out += ',' + std::to_string(points);
            out += ',' + exact_number(c.probability) + ',' + csv_number(c.fair) + ',' +
                   csv_number(e.morning_line) + ',' + csv_number(c.value) + ",N\n";
        }
        for (const Entrant& e : race.scratched) {
            out += csv_field(race.name) + ",," + csv_field(e.name) + ',' +
                   std::to_string(e.rating()) + ',';
            for (int16_t points : e.breakdown.points) out += ',' + std::to_string(points);
            out += ",,," + csv_number(e.morning_line) + ",,Y\n";
        }
    }
    return out;
}

std::string card_json(std::span<const Race> races, std::span<const Factor> factors,
                      std::string_view program, double scale, const odds::Weights* weights) {
    nlohmann::ordered_json doc;
    doc["program"] = program;
    doc["scale"] = scale;
    doc["weights"] = nullptr;
    if (weights)
        for (size_t k = 0; k < factors.size() && k < weights->thousandths.size(); ++k)
            doc["weights"][std::string(factors[k].name)] =
                static_cast<double>(weights->thousandths[k]) / odds::kWeightUnit;
    doc["factors"] = nlohmann::ordered_json::array();
    for (const Factor& f : factors) doc["factors"].push_back(f.name);
    doc["races"] = nlohmann::ordered_json::array();
    auto points_of = [&](const Entrant& e) {
        nlohmann::ordered_json points;
        for (size_t i = 0; i < factors.size(); ++i)
            points[std::string(factors[i].name)] = e.breakdown.points[i];
        return points;
    };
    for (const Race& race : races) {
        nlohmann::ordered_json entrants = nlohmann::ordered_json::array();
        const std::vector<double> p = win_chances(race, scale);
        for (size_t i = 0; i < race.placings.size(); ++i) {
            const Placing& placing = race.placings[i];
            const Entrant& e = placing.entrant;
            const Chance c = chance_of(e, p[i]);
            entrants.push_back({{"rank", placing.rank},
                                {"name", e.name},
                                {"rating", e.rating()},
                                {"behind", placing.behind},
                                {"points", points_of(e)},
                                {"probability", c.probability},
                                {"fair_odds", json_number(c.fair)},
                                {"morning_line", json_number(e.morning_line)},
                                {"value", json_number(c.value)},
                                {"scratched", false}});
        }
        for (const Entrant& e : race.scratched)
            entrants.push_back({{"rank", nullptr},
                                {"name", e.name},
                                {"rating", e.rating()},
                                {"behind", nullptr},
                                {"points", points_of(e)},
                                {"probability", nullptr},
                                {"fair_odds", nullptr},
                                {"morning_line", json_number(e.morning_line)},
                                {"value", nullptr},
                                {"scratched", true}});
        doc["races"].push_back({{"race", race.name}, {"entrants", entrants}});
    }
    return doc.dump(2) + '\n';
}

std::string format_card(Format format, std::span<const Race> races, const CardRules& rules,
                        double scale, const odds::Weights* weights) {
    switch (format) {
        case Format::csv:
            return card_csv(races, rules.factors, scale);
        case Format::json:
            return card_json(races, rules.factors, rules.program, scale, weights);
        case Format::text:
            break;
    }
    return card_text(races, rules.factors, scale, weights);
}

}  // namespace card
