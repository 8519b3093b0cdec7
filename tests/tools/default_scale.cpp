// Each program's default scale, as the README gives it: the scale at which the top-rated of an
// eight-starter race, over 20,000 random fields of valid entrants drawn by the simulator of
// race nights (tests/support/race_night.h, seed 1987), wins as often as favourites do in its
// sport (its kit's favourite_win_rate). Run from the build tree:
//   build/tests/default_scale
#include <cstdio>

#include "shell/all_programs.h"
#include "tests/support/program_kit.h"
#include "tests/support/race_night.h"

int main() {
    using namespace testing_support;
    for (const shell::Deliverable* program : shell::all_programs()) {
        if (!program->card_rules) continue;
        const card::CardRules& rules = *program->card_rules;
        const double rate = kit_of(rules.program).favourite_win_rate;
        const auto fields =
            random_fields(rules, kDefaultScaleStarters, kDefaultScaleRaces, kDefaultScaleSeed);
        const double scale = scale_for_top_rated(fields, rate);
        std::printf("%.*s: favourites win %.0f %%: scale %.4f (top-rated wins %.4f there)\n",
                    static_cast<int>(rules.program.size()), rules.program.data(), 100 * rate, scale,
                    top_rated_win_rate(fields, scale));
    }
    return 0;
}
