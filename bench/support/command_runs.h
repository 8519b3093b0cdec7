#pragma once
// A real binary run as the benchmarks that race it against its peers run it: through peak_rss,
// which gives the time from fork to exit and the peak resident memory; and the median of a run's
// turns.
#include <stdio.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct CommandRun {
    double seconds = 0;
    long max_rss_kib = 0;
};

// One run of `command` through the peak_rss binary, its output thrown away; nothing where it did
// not end with 0.
inline std::optional<CommandRun> run_command(const std::string& peak_rss,
                                             const std::vector<std::string>& command) {
    std::string line = "'" + peak_rss + "'";
    for (const std::string& arg : command) line += " '" + arg + "'";
    line += " 2>/dev/null";
    FILE* p = popen(line.c_str(), "r");
    if (!p) return std::nullopt;
    int status = -1;
    CommandRun r;
    const bool read = fscanf(p, "%d %lf %ld", &status, &r.seconds, &r.max_rss_kib) == 3;
    pclose(p);
    if (!read || status != 0) return std::nullopt;
    return r;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace bench
