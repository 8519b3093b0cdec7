#include "tests/support/race_night.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "card/csv_table.h"
#include "odds/odds_text.h"
#include "odds/probability.h"

namespace testing_support {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// The draws are made here from the generator's own numbers, which every C++ library gives
// alike, not by the library's distributions, whose ways are each library's own: a seed makes
// the same night wherever the tests run (the page's build has another library).
double uniform(std::mt19937& random) {
    return (random() + 0.5) / 4294967296.0;
}

int pick(std::mt19937& random, int low, int high) {
    const int n = high - low + 1;
    return low + std::min(n - 1, static_cast<int>(uniform(random) * n));
}

bool chance(std::mt19937& random, double p) {
    return uniform(random) < p;
}

double normal(std::mt19937& random, double mean, double spread) {
    // Box and Muller's: two uniform draws make one normal one.
    const double u = uniform(random), v = uniform(random);
    return mean + spread * std::sqrt(-2 * std::log(u)) * std::cos(2 * 3.141592653589793 * v);
}

// An index drawn with the weights given.
size_t weighted(std::mt19937& random, const std::vector<double>& weights) {
    double total = 0;
    for (double w : weights) total += w;
    double at = uniform(random) * total;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (at < weights[i]) return i;
        at -= weights[i];
    }
    return weights.size() - 1;
}

template <typename T, size_t N>
const T& one_of(std::mt19937& random, const T (&table)[N]) {
    return table[pick(random, 0, static_cast<int>(N) - 1)];
}

// Names made of two words, distinct within a race.
constexpr const char* kFirstWords[] = {
    "SILVER", "NORTHERN", "LUCKY",  "QUICK",    "MISTY", "BIG",    "GOLDEN", "RED",
    "WILD",   "SOUTHERN", "LITTLE", "MIDNIGHT", "ROYAL", "SPEEDY", "BLUE",   "IRON"};
constexpr const char* kSecondWords[] = {"STAR",  "GLORY", "LAD",     "QUINN", "MEADOW", "BOB",
                                        "ARROW", "DREAM", "ROCKET",  "COMET", "LEGEND", "FLASH",
                                        "MAGIC", "RIVER", "THUNDER", "SPIRIT"};

std::vector<std::string> names(std::mt19937& random, int n) {
    std::vector<std::string> chosen;
    while (static_cast<int>(chosen.size()) < n) {
        // One draw after the other: in a single expression the order would be the compiler's.
        const char* second = one_of(random, kSecondWords);
        const char* first = one_of(random, kFirstWords);
        std::string name = std::string(first) + ' ' + second;
        if (std::find(chosen.begin(), chosen.end(), name) == chosen.end()) chosen.push_back(name);
    }
    return chosen;
}

std::vector<int> shuffled_posts(std::mt19937& random, int n) {
    std::vector<int> posts(n);
    std::iota(posts.begin(), posts.end(), 1);
    for (int i = n - 1; i > 0; --i) std::swap(posts[i], posts[pick(random, 0, i)]);
    return posts;
}

// A time m:ss:f from fifths of a second.
std::string fifths_time(int fifths) {
    const int seconds = fifths / 5;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d:%d", seconds / 60, seconds % 60, fifths % 5);
    return text;
}

Values::value_type yes_no(std::string column, std::mt19937& random, double yes) {
    return {std::move(column), chance(random, yes) ? "Y" : "N"};
}

// A field of one class: its horses' times about the class's par, posts 1..n this race (the
// ninth and tenth mostly behind the gate, in the second tier), the rest as cards show them.
std::vector<Values> horse_field(int n, std::mt19937& random) {
    const int par_final = 5 * pick(random, 119, 125) + pick(random, 0, 4);
    const int par_half = 5 * pick(random, 59, 63) + pick(random, 0, 4);
    const std::vector<int> posts = shuffled_posts(random, n);
    const std::vector<std::string> name = names(random, n);
    constexpr int kLengths[] = {0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 6, 8};
    constexpr int kParked[] = {0, 0, 0, 0, 1, 1, 2, 3, 4};
    constexpr const char* kClassMoves[] = {"U", "D", "S", "S"};
    std::vector<Values> field;
    for (int i = 0; i < n; ++i) {
        auto tier = [&](int post) {
            return post >= 9 ? std::string(chance(random, 0.8) ? "2" : "1") : std::string();
        };
        const int post_last = pick(random, 1, 10), post_this = posts[i];
        const int final_time =
            std::clamp(par_final + static_cast<int>(std::lround(normal(random, 0, 7.5))), 510, 720);
        const int half_time =
            std::clamp(par_half + static_cast<int>(std::lround(normal(random, 0, 5))), 250, 400);
        field.push_back({{"horse_name", name[i]},
                         {"post_last", std::to_string(post_last)},
                         {"tier_last", tier(post_last)},
                         {"post_this", std::to_string(post_this)},
                         {"tier_this", tier(post_this)},
                         {"half_time", fifths_time(half_time)},
                         {"final_time", fifths_time(final_time)},
                         {"lengths_gained", std::to_string(one_of(random, kLengths))},
                         {"parked_out", std::to_string(one_of(random, kParked))},
                         yes_no("driver_last", random, 0.35),
                         yes_no("driver_this", random, 0.35),
                         {"class_move", one_of(random, kClassMoves)}});
    }
    return field;
}

// A graded field of greyhounds: boxes 1..n, speeds about the grade's par.
std::vector<Values> dog_field(int n, std::mt19937& random) {
    const double par = normal(random, 31.0, 0.4);
    const int grade = pick(random, 2, 6);
    const std::vector<int> boxes = shuffled_posts(random, n);
    const std::vector<std::string> name = names(random, n);
    std::vector<Values> field;
    for (int i = 0; i < n; ++i) {
        const double speed = std::clamp(normal(random, par, 0.35), 26.0, 59.99);
        char speed_text[16];
        std::snprintf(speed_text, sizeof speed_text, "%.2f", speed);
        const int inside = pick(random, 0, 3), outside = pick(random, 0, 3);
        Values v = {{"dog_name", std::to_string(boxes[i]) + ' ' + name[i]},
                    {"last_speed", speed_text},
                    {"last_class", std::to_string(std::clamp(grade + pick(random, -1, 1), 1, 7))},
                    {"tonight_class", std::to_string(grade)},
                    {"box", std::to_string(boxes[i])},
                    {"inside_remarks", std::to_string(inside)},
                    {"outside_remarks", std::to_string(outside)}};
        for (int turn = 1; turn <= 4; ++turn)
            v.push_back({"first_turn_" + std::to_string(turn), std::to_string(pick(random, 1, 8))});
        v.push_back(yes_no("beaten_favourite", random, 0.12));
        v.push_back(yes_no("top_kennel", random, 0.25));
        field.push_back(std::move(v));
    }
    return field;
}

// The truth's utility of an entrant: its rating, or its points weighted.
double utility(const card::Entrant& e, const std::vector<double>& weights) {
    if (weights.empty()) return e.breakdown.rating();
    double u = 0;
    for (size_t k = 0; k < e.breakdown.points.size() && k < weights.size(); ++k)
        u += weights[k] * e.breakdown.points[k];
    return u;
}

// Chances with the market's error in their logarithms, summing to 1.
std::vector<double> market(const std::vector<double>& utilities, double scale, double noise,
                           std::mt19937& random) {
    std::vector<double> noisy;
    for (double u : utilities) noisy.push_back(scale * u + normal(random, 0, noise));
    return odds::win_probabilities(noisy, 1.0);
}

// The payout of one unit on the winner: the pool less the takeout over the winner's share,
// broken to 0.05 below (a $2 payout to the dime), and never less than 1.05.
double payout(double chance, double takeout) {
    const double fair = (1 - takeout) / chance;
    return std::max(1.05, std::floor(fair * 20 + 1e-9) / 20);
}

}  // namespace

std::vector<Values> draw_field(const card::CardRules& rules, int n, std::mt19937& random) {
    if (rules.program == "harncap") return horse_field(n, random);
    if (rules.program == "houndcap") return dog_field(n, random);
    throw std::invalid_argument("no race nights of " + std::string(rules.program));
}

card::Entrant rate_values(const card::CardRules& rules, const Values& values) {
    std::vector<std::string> names, texts;
    for (const auto& [column, text] : values) {
        names.push_back(column);
        texts.push_back(text);
    }
    auto rated = rules.rate(card::Row(names, texts));
    if (auto* refused = std::get_if<std::vector<card::Refusal>>(&rated))
        throw std::logic_error("the simulator drew a refused row: " + refused->front().column +
                               " \"" + refused->front().value + "\": " + refused->front().message);
    return std::get<card::Entrant>(rated);
}

Night simulate_night(const card::CardRules& rules, const NightSettings& s) {
    std::mt19937 random(s.seed);
    Night night{&rules, {}};
    for (int r = 1; r <= s.races; ++r) {
        SimRace race{std::to_string(r), {}};
        const bool dogs = rules.program == "houndcap";
        const int n = pick(random, s.fewest_starters ? s.fewest_starters : 6,
                           s.most_starters ? s.most_starters
                           : dogs          ? 8
                                           : 10);
        for (Values& values : draw_field(rules, n, random)) {
            SimEntrant e;
            e.rated = rate_values(rules, values);
            e.values = std::move(values);
            race.entrants.push_back(std::move(e));
        }
        std::vector<double> all;
        for (const SimEntrant& e : race.entrants) all.push_back(utility(e.rated, s.weights));
        // The morning line is printed before the scratches, over every entrant.
        if (chance(random, s.morning_line_chance)) {
            const std::vector<double> line = market(all, s.scale, s.market_noise, random);
            for (size_t i = 0; i < race.entrants.size(); ++i)
                if (!chance(random, s.missing_line_chance))
                    race.entrants[i].morning_line = odds::tote_odds((1 - s.takeout) / line[i]);
        }
        int left = n;
        for (SimEntrant& e : race.entrants)
            if (left > 2 && chance(random, s.scratch_chance)) {
                e.scratched = true;
                --left;
            }
        std::vector<size_t> running;
        std::vector<double> utilities;
        for (size_t i = 0; i < race.entrants.size(); ++i)
            if (!race.entrants[i].scratched) {
                running.push_back(i);
                utilities.push_back(all[i]);
            }
        const std::vector<double> tote = market(utilities, s.scale, s.market_noise, random);
        // The finishing order, a place at a time, each drawn from the logit over those left.
        std::vector<size_t> order = running;
        std::vector<double> u = utilities;
        std::vector<double> board = tote;
        for (int place = 1; !order.empty(); ++place) {
            const std::vector<double> p = odds::win_probabilities(u, s.scale);
            const size_t k = weighted(random, p);
            SimEntrant& e = race.entrants[order[k]];
            e.finish = place;
            if (place == 1 && chance(random, s.known_odds_chance))
                e.win_odds = payout(board[k], s.takeout);
            order.erase(order.begin() + static_cast<long>(k));
            u.erase(u.begin() + static_cast<long>(k));
            board.erase(board.begin() + static_cast<long>(k));
        }
        night.races.push_back(std::move(race));
    }
    return night;
}

std::string night_csv(const Night& night) {
    const card::CardRules& rules = *night.rules;
    std::vector<std::string_view> columns;
    if (!rules.header.empty()) {
        columns.assign(rules.header.begin(), rules.header.end());
    } else {
        columns.assign(rules.columns.begin(), rules.columns.end());
        columns.insert(columns.end(), rules.optional.begin(), rules.optional.end());
    }
    std::string out = "race";
    for (std::string_view c : columns) out.append(1, ',').append(c);
    out += ",scratched,morning_line,finish,win_odds\n";
    for (const SimRace& race : night.races)
        for (const SimEntrant& e : race.entrants) {
            out += card::csv_field(race.name);
            for (std::string_view c : columns) {
                std::string value;
                for (const auto& [column, text] : e.values)
                    if (column == c) value = text;
                out += ',' + card::csv_field(value);
            }
            char odds_text[32] = "";
            if (e.win_odds) std::snprintf(odds_text, sizeof odds_text, "%.2f", *e.win_odds);
            out += std::string(",") + (e.scratched ? "Y" : "") + ',' + e.morning_line + ',' +
                   (e.finish ? std::to_string(*e.finish) : "") + ',' + odds_text + '\n';
        }
    return out;
}

odds::History night_history(const Night& night) {
    odds::History history;
    for (const card::Factor& f : night.rules->factors) history.factors.emplace_back(f.name);
    for (const SimRace& race : night.races) {
        odds::HistoryRace r{race.name, {}};
        for (const SimEntrant& e : race.entrants) {
            if (e.scratched) continue;
            odds::Starter s;
            s.rating = e.rated.breakdown.rating();
            for (int16_t p : e.rated.breakdown.points) s.points.push_back(p);
            s.finish = e.finish;
            if (!e.morning_line.empty())
                s.morning_line = std::get<double>(odds::read_odds(e.morning_line));
            s.win_odds = e.win_odds;
            r.starters.push_back(std::move(s));
        }
        history.races.push_back(std::move(r));
    }
    return history;
}

std::vector<std::vector<double>> random_fields(const card::CardRules& rules, int starters,
                                               int races, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::vector<double>> fields;
    for (int r = 0; r < races; ++r) {
        std::vector<double> ratings;
        for (const Values& v : draw_field(rules, starters, random))
            ratings.push_back(rate_values(rules, v).breakdown.rating());
        fields.push_back(std::move(ratings));
    }
    return fields;
}

double top_rated_win_rate(const std::vector<std::vector<double>>& fields, double scale) {
    double sum = 0;
    for (const std::vector<double>& ratings : fields) {
        const std::vector<double> p = odds::win_probabilities(ratings, scale);
        sum += *std::max_element(p.begin(), p.end());
    }
    return fields.empty() ? 0 : sum / static_cast<double>(fields.size());
}

double scale_for_top_rated(const std::vector<std::vector<double>>& fields, double target) {
    // The rate only grows with the scale.
    double low = 0, high = 1;
    while (high - low > 1e-6) {
        const double mid = (low + high) / 2;
        (top_rated_win_rate(fields, mid) < target ? low : high) = mid;
    }
    return (low + high) / 2;
}

}  // namespace testing_support
