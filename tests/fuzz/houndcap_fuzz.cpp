// libFuzzer target: random key streams through a whole houndcap run on the headless PC.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/key_stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto run = fuzz::run_key_stream(fuzz::Deliverable::houndcap, {data, size});
    if (!run.fault.empty()) {
        std::fprintf(stderr, "houndcap: %s (after %d keys)\n", run.fault.c_str(), run.keys_read);
        std::abort();
    }
    return 0;
}
