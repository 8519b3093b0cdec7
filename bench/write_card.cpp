// write_card PROGRAM ENTRANTS: the card the rate benchmarks generate for a program, on standard
// output, so that a run can be repeated or profiled by hand (perf stat, callgrind).
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "support/card_files.h"
#include "support/card_programs.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: write_card PROGRAM ENTRANTS\n");
        return 2;
    }
    for (const bench::Program& p : bench::card_programs())
        if (p.name == argv[1]) {
            const std::string card = bench::generate_card(p.rules(), atoi(argv[2]));
            return fwrite(card.data(), 1, card.size(), stdout) == card.size() ? 0 : 1;
        }
    fprintf(stderr, "write_card: no program %s\n", argv[1]);
    return 2;
}
