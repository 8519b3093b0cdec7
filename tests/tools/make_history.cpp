// The sample histories in each program's samples/: 300 races of each program from the
// simulator of race nights (tests/support/race_night.h), winners drawn at the program's default
// scale, for the README's worked --report: thirty nights of ten races from 2024-04-05 at two
// tracks in turn, every starter with the tote's final odds, and the bets of a bettor who staked
// a quarter of the Kelly stakes on a bankroll of $1000 (sample_history_settings). Made with
//   build/tests/make_history --in-tree
// which writes harness/samples/harncap-history.csv and hound/samples/houndcap-history.csv,
// both from seed 2603 (each program's kit names its seed); the same seed makes the same files. The
// seed is the first from 2601 on whose histories are typical of the model for both programs (the
// fitted scale within one standard error of the truth, every fitted weight within two of 1), so
// that the worked report shows the model at work rather than a stroke of luck: 2602 gives harncap a
// scale 1.1 errors off, 2604 houndcap one 2.1 off. `make_history FOLDER SEED` writes each program's
// history into FOLDER from another seed, to try it, and `make_history FOLDER SEED RACES` one of
// another size.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/all_programs.h"
#include "tests/support/program_files.h"
#include "tests/support/program_kit.h"
#include "tests/support/race_night.h"

namespace {

constexpr int kRaces = 300;

}  // namespace

int main(int argc, char** argv) {
    using namespace testing_support;
    // A seed of its own, for trying others.
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: make_history --in-tree|FOLDER [SEED [RACES]]\n");
        return 2;
    }
    const unsigned other_seed = argc >= 3 ? static_cast<unsigned>(std::stoul(argv[2])) : 0;
    const int races = argc == 4 ? std::stoi(argv[3]) : kRaces;
    for (const shell::Deliverable* program : shell::all_programs()) {
        if (!program->card_rules) continue;
        const card::CardRules& rules = *program->card_rules;
        NightSettings settings = sample_history_settings(rules);
        if (other_seed) settings.seed = other_seed;
        settings.races = races;
        const std::filesystem::path folder = std::string(argv[1]) == "--in-tree"
                                                 ? program_folder(rules.program) / "samples"
                                                 : std::filesystem::path(argv[1]);
        const std::string path = (folder / (std::string(rules.program) + "-history.csv")).string();
        std::ofstream out(path, std::ios::binary);
        out << night_csv(simulate_night(rules, settings));
        if (!out.flush()) {
            std::fprintf(stderr, "make_history: %s could not be written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
