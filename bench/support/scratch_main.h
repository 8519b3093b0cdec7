#pragma once
// A benchmark program's main: a scratch folder of its own for the files its benchmarks make
// (cards, the programs' home), the benchmarks registered with it and run, the folder removed.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/text_files.h"

namespace bench {

inline int scratch_main(int argc, char** argv, const char* prefix,
                        void (*register_all)(const std::string& dir)) {
    std::string dir_template = testing_support::scratch_template(prefix);
    const char* dir = mkdtemp(dir_template.data());
    if (!dir) {
        perror("mkdtemp");
        return 1;
    }
    register_all(dir);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}

}  // namespace bench
