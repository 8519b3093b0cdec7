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
    const auto run = fuzz::run_key_stream(*program, {data, size});
    if (!run.fault.empty()) {
        std::fprintf(stderr, "%s: %s (after %d keys)\n", FUZZ_PROGRAM, run.fault.c_str(),
                     run.keys_read);
        std::abort();
    }
    return 0;
}
