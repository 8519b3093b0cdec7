// The sample histories of samples/: 300 race nights' races of each program from the simulator
// of race nights (tests/support/race_night.h), winners drawn at the program's default scale,
// for the README's worked --report. Made with
//   build/tests/make_history samples
// which writes samples/harncap-history.csv and samples/houndcap-history.csv, both from seed
// 2604; the same seed makes the same files. The seed is the first from 2601 on whose histories
// are typical of the model for both programs (the fitted scale within one standard error of
// the truth, every fitted weight within two of 1), so that the worked report shows the model
// at work rather than a stroke of luck: 2602 gives houndcap a scale 2.9 errors off.

#include <cstdio>
#include <fstream>
#include <string>

#include "shell/all_programs.h"
#include "tests/support/race_night.h"

namespace {

constexpr int kRaces = 300;
constexpr struct {
    const char* program;
    unsigned seed;
    int fewest, most;  // entrants of a race
} kSamples[] = {{"harncap", 2604, 6, 10}, {"houndcap", 2604, 6, 8}};

}  // namespace

int main(int argc, char** argv) {
    using namespace testing_support;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_history FOLDER\n");
        return 2;
    }
    for (const shell::Deliverable* program : shell::all_programs()) {
        if (!program->card_rules) continue;
        const card::CardRules& rules = *program->card_rules;
        for (const auto& sample : kSamples) {
            if (rules.program != sample.program) continue;
            NightSettings settings;
            settings.seed = sample.seed;
            settings.races = kRaces;
            settings.fewest_starters = sample.fewest;
            settings.most_starters = sample.most;
            settings.scale = rules.default_scale;
            const std::string path = std::string(argv[1]) + "/" + sample.program + "-history.csv";
            std::ofstream out(path, std::ios::binary);
            out << night_csv(simulate_night(rules, settings));
            if (!out.flush()) {
                std::fprintf(stderr, "make_history: %s could not be written\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
