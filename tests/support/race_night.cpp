/*
 * Simulates races whose winning chances are known, for checking what is later estimated from them.
 * A program's kit draws the entrants and its card rules rate them; the ratings, or weighted
 * points, become utilities, and a logit over the utilities gives the true chances. simulate_night
 * adds noisy markets, scratches, bets and finishing orders to these, and the Night it returns can
 * be written as a card file by night_csv or turned into an odds::History by night_history. The
 * last three functions work apart from this, on ratings alone: they find the scale at which the
 * top-rated entrant wins at a given rate.
 */
#include "tests/support/race_night.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "card/csv_table.h"
#include "card/money.h"
#include "odds/blend.h"
#include "odds/kelly.h"
#include "odds/odds_text.h"
#include "odds/probability.h"
#include "tests/support/draws.h"
#include "tests/support/program_kit.h"

namespace testing_support {
namespace {

using Values = CardValues;

// The truth's utility of an entrant: its rating, or its points weighted.
double utility(const card::Entrant& e, const std::vector<double>& weights) {
    if (weights.empty()) return e.breakdown.rating();
    double u = 0;
    // Stops at the shorter of the two lists: points without a weight add nothing, and weights
    // beyond the last factor are ignored.
    for (size_t k = 0; k < e.breakdown.points.size() && k < weights.size(); ++k)
        u += weights[k] * e.breakdown.points[k];
    return u;
}

// Chances with the market's error in their logarithms, summing to 1.
std::vector<double> market(const std::vector<double>& utilities, double scale, double noise,
                           std::mt19937& random) {
    std::vector<double> noisy;
    // The scale is applied here, before the noise, so the noise keeps its size whatever the scale
    // is. That is why the call below passes 1.0: passing the scale again would apply it twice.
    for (double u : utilities) noisy.push_back(scale * u + normal(random, 0, noise));
    return odds::win_probabilities(noisy, 1.0);
}

// The payout of one unit on the winner: the pool less the takeout over the winner's share,
// broken to 0.05 below (a $2 payout to the dime), and never less than 1.05.
double payout(double chance, double takeout) {
    const double fair = (1 - takeout) / chance;
    // Twenty steps to the unit make 0.05. With a chance of 0.30 and a takeout of 0.17 the fair
    // payout is 2.767, times 20 is 55.3, cut to 55, which pays 2.75. The 1e-9 keeps a payout that
    // is exactly on a step from dropping to the one below through floating-point error.
    return std::max(1.05, std::floor(fair * 20 + 1e-9) / 20);
}

// Days since 1970-01-01 of a date and back, by the civil calendar.
int days_of(int y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end, where it shifts no other month.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Day of the March-based year, from 0: 1 March gives 0, 1 April gives 155 / 5 = 31, and 1
    // January gives 1532 / 5 = 306.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string date_of(int days) {
    // Undoes days_of step by step, so the two must change together. Day 0 becomes 719468: era 4,
    // day 135080 of the era, year 369 of it, day 306 of that year, which is 1970-01-01.
    days += 719468;
    const int era = (days >= 0 ? days : days - 146096) / 146097;
    const int doe = days - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp + (mp < 10 ? 3 : -9);
    const int y = yoe + era * 400 + (m <= 2);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

// Reads the date by position, so it must be in the form YYYY-MM-DD with four-digit years;
// std::stoi throws where there are no digits. Going through the day count carries over month ends
// and leap days: 2024-02-28 and 2 days give 2024-03-01.
std::string day_after(const std::string& first, int days) {
    const int y = std::stoi(first.substr(0, 4)), m = std::stoi(first.substr(5, 2)),
              d = std::stoi(first.substr(8, 2));
    return date_of(days_of(y, m, d) + days);
}

}  // namespace

// Fields not set here keep the defaults of NightSettings. At 10 races a night the 300 races fill
// 30 nights, which alternate between the two tracks.
NightSettings sample_history_settings(const card::CardRules& rules) {
    const ProgramKit& kit = kit_of(rules.program);
    NightSettings settings;
    settings.seed = kit.history_seed;
    settings.races = 300;
    settings.fewest_starters = 6;
    settings.most_starters = kit.most_starters;
    settings.scale = rules.default_scale;
    settings.tote_odds = true;
    settings.races_a_night = 10;
    settings.tracks = {"Riverside", "Lakeview"};
    settings.bankroll = 1000;
    return settings;
}

std::vector<Values> draw_field(const card::CardRules& rules, int n, std::mt19937& random) {
    return kit_of(rules.program).draw_field(n, random);
}

// Sends drawn values through the program's own rules, as a card's row would go. A refusal means
// that the kit drew an invalid entrant, so it throws instead of leaving the entrant out.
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
    // One generator serves the whole night, so a seed gives the same races each time. Adding,
    // removing or reordering a draw anywhere below changes what follows it for the same seed.
    std::mt19937 random(s.seed);
    Night night{&rules, {}};
    for (int r = 1; r <= s.races; ++r) {
        SimRace race{std::to_string(r), {}};
        const int n = pick(random, s.fewest_starters ? s.fewest_starters : 6,
                           s.most_starters ? s.most_starters : kit_of(rules.program).most_starters);
        for (Values& values : draw_field(rules, n, random)) {
            SimEntrant e;
            // Rated before the values are moved away on the next line.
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
        // Scratching stops once two entrants are left, so a race of six loses four at most.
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
        // A second market with errors of its own, over the runners only: the scratched entrants'
        // chances are shared out among those left. Entry k here belongs to entrant running[k], as
        // it does in utilities and shown.
        const std::vector<double> tote = market(utilities, s.scale, s.market_noise, random);
        // The tote's final odds as the board shows them, and as decimal odds read back.
        std::vector<double> shown;
        if (s.tote_odds || s.blend)
            for (size_t k = 0; k < running.size(); ++k) {
                SimEntrant& e = race.entrants[running[k]];
                e.odds = odds::tote_odds((1 - s.takeout) / tote[k]);
                shown.push_back(std::get<double>(odds::read_odds(e.odds)));
            }
        // The bets know the true chances but see only the rounded odds of the board, so they need
        // tote odds or a blend to be set. They are placed before the finish is drawn.
        if (s.bankroll > 0 && !shown.empty()) {
            const std::vector<double> truth = odds::win_probabilities(utilities, s.scale);
            const std::vector<double> shares = odds::kelly_shares(truth, shown);
            for (size_t k = 0; k < running.size(); ++k) {
                // A quarter of the Kelly share, cut down to a multiple of 2: a share of 0.05 of
                // 1000 gives 12.5, so a bet of 12. Anything under 2 becomes 0 and is left as no
                // bet.
                const double stake = std::floor(shares[k] * s.bankroll / 4 / 2 + 1e-9) * 2;
                if (stake > 0) race.entrants[running[k]].bet = stake;
            }
        }
        // The finishing order, a place at a time, each drawn from the logit over those left:
        // the winner at the scale (or from the blend), each place after at the scale times its
        // discount.
        std::vector<size_t> order = running;
        // order, u and board stay in step: each place removes the same index from all three.
        std::vector<double> u = utilities;
        std::vector<double> board = tote;
        for (int place = 1; !order.empty(); ++place) {
            const double discount = place == 1   ? 1
                                    : place == 2 ? s.second_discount
                                                 : s.third_discount;
            std::vector<double> p = odds::win_probabilities(u, s.scale * discount);
            // Only the first place can use the blend: shown is never shortened, so it lines up
            // with u only while every runner is still in.
            if (place == 1 && s.blend)
                p = odds::blend_chances(odds::log_win_probabilities(u, s.scale), shown,
                                        {s.blend->first, s.blend->second});
            const size_t k = weighted(random, p);
            SimEntrant& e = race.entrants[order[k]];
            e.finish = place;
            if (place == 1 && chance(random, s.known_odds_chance))
                e.win_odds = payout(board[k], s.takeout);
            order.erase(order.begin() + static_cast<long>(k));
            u.erase(u.begin() + static_cast<long>(k));
            board.erase(board.begin() + static_cast<long>(k));
        }
        if (s.races_a_night > 0) {
            // Races count from 1, so at 10 a night races 1 to 10 are night 0 and race 11 opens
            // night 1, a day later and at the next track.
            const int night_number = (r - 1) / s.races_a_night;
            race.date = day_after(s.first_date, night_number);
            if (!s.tracks.empty())
                race.track = s.tracks[static_cast<size_t>(night_number) % s.tracks.size()];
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
    // These columns appear only when at least one race or entrant has a value for them. The header
    // and the rows must add them in the same order.
    bool tote = false, bets = false, dates = false, tracks = false;
    for (const SimRace& race : night.races) {
        dates = dates || !race.date.empty();
        tracks = tracks || !race.track.empty();
        for (const SimEntrant& e : race.entrants) {
            tote = tote || !e.odds.empty();
            bets = bets || e.bet;
        }
    }
    std::string out = "race";
    for (std::string_view c : columns) out.append(1, ',').append(c);
    out += ",scratched,morning_line,finish,win_odds";
    out += std::string(tote ? ",odds" : "") + (bets ? ",bet" : "") + (dates ? ",date" : "") +
           (tracks ? ",track" : "") + '\n';
    for (const SimRace& race : night.races)
        for (const SimEntrant& e : race.entrants) {
            out += card::csv_field(race.name);
            for (std::string_view c : columns) {
                // Stays empty for a column the entrant has no value for, which keeps the row's
                // later fields under their headings.
                std::string value;
                for (const auto& [column, text] : e.values)
                    if (column == c) value = text;
                out += ',' + card::csv_field(value);
            }
            char odds_text[32] = "";
            if (e.win_odds) std::snprintf(odds_text, sizeof odds_text, "%.2f", *e.win_odds);
            out += std::string(",") + (e.scratched ? "Y" : "") + ',' + e.morning_line + ',' +
                   (e.finish ? std::to_string(*e.finish) : "") + ',' + odds_text;
            if (tote) out += ',' + e.odds;
            if (bets) out += ',' + (e.bet ? card::amount_text(*e.bet) : std::string());
            if (dates) out += ',' + race.date;
            if (tracks) out += ',' + card::csv_field(race.track);
            out += '\n';
        }
    return out;
}

odds::History night_history(const Night& night) {
    odds::History history;
    for (const card::Factor& f : night.rules->factors) history.factors.emplace_back(f.name);
    for (const SimRace& race : night.races) {
        odds::HistoryRace r{race.name, {}};
        r.date = race.date;
        r.track = race.track;
        const std::string_view post_column = night.rules->post_column;
        for (const SimEntrant& e : race.entrants) {
            // Scratched entrants are left out here, while night_csv writes them with a Y and no
            // finish.
            if (e.scratched) continue;
            odds::Starter s;
            // The rating is the program's own, even when the night's finishes were drawn from
            // weighted points.
            s.rating = e.rated.breakdown.rating();
            for (int16_t p : e.rated.breakdown.points) s.points.push_back(p);
            s.finish = e.finish;
            if (!e.morning_line.empty())
                s.morning_line = std::get<double>(odds::read_odds(e.morning_line));
            s.win_odds = e.win_odds;
            if (!e.odds.empty()) s.odds = std::get<double>(odds::read_odds(e.odds));
            s.bet = e.bet;
            for (const auto& [column, text] : e.values)
                if (column == post_column) s.post = std::stoi(text);
            r.starters.push_back(std::move(s));
        }
        history.races.push_back(std::move(r));
    }
    return history;
}

std::vector<std::vector<double>> random_fields(const card::CardRules& rules, int starters,
                                               int races, unsigned seed) {
    // The same seed gives the same fields, so different scales can be compared on identical races.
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
        // The top-rated entrant has the highest chance, so the mean of these maxima is its
        // expected win rate, with no races drawn and no sampling error from finishes.
        const std::vector<double> p = odds::win_probabilities(ratings, scale);
        sum += *std::max_element(p.begin(), p.end());
    }
    return fields.empty() ? 0 : sum / static_cast<double>(fields.size());
}

double scale_for_top_rated(const std::vector<std::vector<double>>& fields, double target) {
    // The rate only grows with the scale.
    double low = 0, high = 1;
    // Halves the range from 0 to 1 twenty times. A target that even scale 1 does not reach gives a
    // result just under 1, not an error.
    while (high - low > 1e-6) {
        const double mid = (low + high) / 2;
        (top_rated_win_rate(fields, mid) < target ? low : high) = mid;
    }
    return (low + high) / 2;
}

}  // namespace testing_support
