#pragma once
// The programs whose cards the card benchmarks rate, every one of programs.txt: the binary,
// and the rules its cards are made by.
#include <string>
#include <vector>

#include "card/race_card.h"
#include "shell/all_programs.h"
#include "support/program_files.h"

namespace bench {

struct Program {
    std::string name;
    std::string binary;
    const card::CardRules* card_rules;
    const card::CardRules& rules() const { return *card_rules; }
};

// Those that rate cards, in the order of programs.txt.
inline const std::vector<Program>& card_programs() {
    static const std::vector<Program> programs = [] {
        std::vector<Program> out;
        for (const shell::Deliverable* d : shell::all_programs()) {
            if (!d->card_rules) continue;
            const std::string name(d->edition.program_name);
            out.push_back(
                {name, std::string(testing_support::program_files(name).binary), d->card_rules});
        }
        return out;
    }();
    return programs;
}

}  // namespace bench
