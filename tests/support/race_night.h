#pragma once
// A seeded simulator of race nights: fields of valid entrants of a program, rated by its own
// card rules; scratches; the whole finishing order drawn from the logit at a known scale; a
// noisy market's morning lines and the winner's odds. For the tests of the report, the
// sample histories and the choice of each program's default scale.
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "card/race_card.h"
#include "odds/history.h"

namespace testing_support {

struct NightSettings {
    unsigned seed = 1;
    int races = 300;
    // The truth: p_i ~ exp(scale * u_i), u_i the rating, or sum_k weights[k] * points_ik
    // where weights are given.
    double scale = 0.03;
    std::vector<double> weights;
    // Entrants of a race, before scratches; 0: the program's own, from 6 to its kit's most.
    int fewest_starters = 0, most_starters = 0;
    double scratch_chance = 0.05;  // of each entrant, leaving two at least
    // The market: the truth's log-chances with normal noise of this spread, less the takeout.
    double market_noise = 0.4;
    double takeout = 0.17;
    double morning_line_chance = 0.9;   // of a race having a morning line printed
    double missing_line_chance = 0.02;  // of one entrant of such a race lacking it
    double known_odds_chance = 0.9;     // of the winner's odds being recorded
    // The finishing order after the winner: each place drawn from those left at the scale
    // times its discount (the win chances raised to that power), the third's for every place
    // from the third on.
    double second_discount = 1, third_discount = 1;
    // Where given, the winner is drawn from the blend of the truth's chances and the public's,
    // p ~ exp(model ln m + public ln q), q the chances of the tote's odds as written.
    std::optional<std::pair<double, double>> blend;
    // The tote's final odds (column odds) of every starter, from the market the winner is paid
    // from, at the board's nearest step.
    bool tote_odds = false;
    // Races of a night, each night a day after the one before from first_date, at the tracks
    // in turn (columns date and track); 0: no dates.
    int races_a_night = 0;
    std::string first_date = "2024-04-05";
    std::vector<std::string> tracks;
    // A bettor's bets (column bet): the simultaneous Kelly stakes at a quarter of it on this
    // bankroll, the smallest $2, from the truth's chances at the tote's odds; 0: none.
    double bankroll = 0;
};

// The settings of the program's sample history: 300 races of 6 to its most starters from its
// kit's seed at its default scale, ten a night at two tracks, with the tote's odds and bets.
NightSettings sample_history_settings(const card::CardRules& rules);

// One entrant: its row's values by column, its rating, and its results.
struct SimEntrant {
    std::vector<std::pair<std::string, std::string>> values;
    card::Entrant rated;
    bool scratched = false;
    std::string morning_line;  // as printed, "5-2"; empty where none
    std::optional<int> finish;
    std::optional<double> win_odds;  // the winner's, where recorded
    std::string odds;                // the tote's, as the board writes them; empty: none
    std::optional<double> bet;
};

struct SimRace {
    std::string name;
    std::vector<SimEntrant> entrants;
    std::string date = {}, track = {};
};

struct Night {
    const card::CardRules* rules = nullptr;
    std::vector<SimRace> races;
};

// A field of n valid entrants of the program, as a race card would have them: a row of values
// each. Throws for a program the simulator does not know.
std::vector<std::vector<std::pair<std::string, std::string>>> draw_field(
    const card::CardRules& rules, int n, std::mt19937& random);

// An entrant rated by the program's own rules; throws where they refuse the row.
card::Entrant rate_values(const card::CardRules& rules,
                          const std::vector<std::pair<std::string, std::string>>& values);

Night simulate_night(const card::CardRules& rules, const NightSettings& settings);

// The night as a card file: race, the program's columns, scratched, morning_line, finish,
// win_odds; and odds, bet, date and track where the night has them.
std::string night_csv(const Night& night);

// The night as the report reads it: the starters of each race.
odds::History night_history(const Night& night);

// The programs' default scales are what the rule gives: the scale at which the top-rated of
// random fields of eight wins as often as the favourite does in its sport (its kit's
// favourite_win_rate). build/tests/default_scale prints 0.0348 and 0.0499, rounded: the
// top-rated then wins 40.2 % and 32.0 % of those fields.
inline constexpr int kDefaultScaleStarters = 8, kDefaultScaleRaces = 20000;
inline constexpr unsigned kDefaultScaleSeed = 1987;

// The ratings of `races` random fields of n valid entrants each, as draw_field makes them.
std::vector<std::vector<double>> random_fields(const card::CardRules& rules, int starters,
                                               int races, unsigned seed);
// How often the top-rated of those fields wins at a scale: the mean of the top-rated's
// probability.
double top_rated_win_rate(const std::vector<std::vector<double>>& fields, double scale);
// The scale at which that rate is `target`, to 1e-6.
double scale_for_top_rated(const std::vector<std::vector<double>>& fields, double target);

}  // namespace testing_support
