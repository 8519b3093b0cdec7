// libFuzzer target: random card files through `--rate` of one program, in every format. The
// build makes one target per program, naming it in FUZZ_PROGRAM.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/card_fuzz.h"

#ifndef FUZZ_PROGRAM
#error "FUZZ_PROGRAM names the program under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const card::CardRules* rules = fuzz::card_rules_named(FUZZ_PROGRAM);
    if (!rules) {
        std::fprintf(stderr, "no program named %s\n", FUZZ_PROGRAM);
        std::abort();
    }
    const auto run = fuzz::run_card(*rules, {data, size});
    if (!run.fault.empty()) {
        std::fprintf(stderr, "%s --rate: %s (status %d)\n", FUZZ_PROGRAM, run.fault.c_str(),
                     run.status);
        std::abort();
    }
    return 0;
}
