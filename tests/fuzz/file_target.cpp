// libFuzzer target: random files of the race night through every program that keeps cards,
// one kind a target, named in FUZZ_KIND: report (--report's history), weights (--weights) or
// board (a kept card changed by the board while other programs edit it).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/fuzz/card_fuzz.h"
#include "tests/fuzz/file_fuzz.h"

#ifndef FUZZ_KIND
#error "FUZZ_KIND names the kind of file under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr std::string_view kind = FUZZ_KIND;
    for (const card::CardRules* rules : fuzz::card_rules()) {
        const std::span<const uint8_t> bytes(data, size);
        const std::string fault = kind == "report"    ? fuzz::run_report(*rules, bytes)
                                  : kind == "weights" ? fuzz::run_weights(*rules, bytes)
                                                      : fuzz::run_board(*rules, bytes);
        if (!fault.empty()) {
            std::fprintf(stderr, "%.*s %.*s: %s\n", static_cast<int>(rules->program.size()),
                         rules->program.data(), static_cast<int>(kind.size()), kind.data(),
                         fault.c_str());
            std::abort();
        }
    }
    return 0;
}
