// Each program's default scale, as the README gives it: the scale at which the top-rated of an
// eight-starter race, over 20,000 random fields of valid entrants drawn by the simulator of
// race nights (tests/support/race_night.h, seed 1987), wins as often as favourites do in its
// sport. Run from the build tree:
//   build/tests/default_scale
#include <cstdio>

#include "shell/all_programs.h"
#include "tests/support/race_night.h"

int main() {
    using namespace testing_support;
    for (const shell::Deliverable* program : shell::all_programs()) {
        if (!program->card_rules) continue;
        const card::CardRules& rules = *program->card_rules;
        for (const FavouriteRate& f : kFavouriteWinRates) {
            if (f.program != rules.program) continue;
            const auto fields =
                random_fields(rules, kDefaultScaleStarters, kDefaultScaleRaces, kDefaultScaleSeed);
            const double scale = scale_for_top_rated(fields, f.rate);
            std::printf("%.*s: favourites win %.0f %%: scale %.4f (top-rated wins %.4f there)\n",
                        static_cast<int>(f.program.size()), f.program.data(), 100 * f.rate, scale,
                        top_rated_win_rate(fields, scale));
        }
    }
    return 0;
}
