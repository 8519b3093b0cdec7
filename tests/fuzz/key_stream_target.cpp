// libFuzzer target: random key streams through a whole run of one program on the headless
// PC. The build makes one target per program, naming it in FUZZ_PROGRAM.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/key_stream_fuzz.h"

#ifndef FUZZ_PROGRAM
#error "FUZZ_PROGRAM names the program under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const shell::Deliverable* program = fuzz::deliverable_named(FUZZ_PROGRAM);
    if (!program) {
        std::fprintf(stderr, "no program named %s\n", FUZZ_PROGRAM);
        std::abort();
    }
    // Each stream twice: as a plain run, and as a run with --card.
    for (auto with_card : {fuzz::WithCard::no, fuzz::WithCard::in_memory}) {
        const auto run = fuzz::run_key_stream(*program, {data, size}, with_card);
        if (!run.fault.empty()) {
            std::fprintf(stderr, "%s%s: %s (after %d keys)\n", FUZZ_PROGRAM,
                         with_card == fuzz::WithCard::no ? "" : " --card", run.fault.c_str(),
                         run.keys_read);
            std::abort();
        }
    }
    return 0;
}
