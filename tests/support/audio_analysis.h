#pragma once
// Measures what a speaker played from its samples: where each sound starts and ends, and its
// pitch from the zero crossings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

struct Burst {
    std::size_t begin = 0;  // first loud sample
    std::size_t end = 0;    // one past the last loud sample
    double hz = 0;
    std::size_t length() const { return end - begin; }
};

// Pitch of a stretch of samples from its zero crossings, placed between samples by linear
// interpolation.
inline double zero_crossing_hz(const int16_t* s, std::size_t n, int rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < n; ++i) {
        bool before = s[i - 1] >= 0, now = s[i] >= 0;
        if (before == now) continue;
        double t = (i - 1) + double(s[i - 1]) / (double(s[i - 1]) - double(s[i]));
        if (first < 0) first = t;
        last = t;
        ++crossings;
    }
    if (crossings < 3) return 0;
    return (crossings - 1) / 2.0 / ((last - first) / rate);
}

// The sounds in a recording: runs of samples louder than threshold, apart from each other by
// at least min_gap quiet samples. The pitch is measured away from the fades at either end.
inline std::vector<Burst> find_bursts(const std::vector<int16_t>& s, int rate, int threshold = 1000,
                                      std::size_t min_gap = 240) {
    std::vector<Burst> out;
    std::size_t quiet = min_gap;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(int(s[i])) <= threshold) {
            ++quiet;
            continue;
        }
        if (quiet >= min_gap || out.empty())
            out.push_back({i, i + 1});
        else
            out.back().end = i + 1;
        quiet = 0;
    }
    const std::size_t trim = std::size_t(rate) / 200;  // 5 ms
    for (auto& b : out) {
        if (b.length() > 4 * trim)
            b.hz = zero_crossing_hz(s.data() + b.begin + trim, b.length() - 2 * trim, rate);
    }
    return out;
}

inline std::vector<int16_t> read_samples(const std::string& path) {
    std::vector<int16_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int16_t buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, sizeof buf[0], 4096, f)) > 0)
            out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

}  // namespace testing_support
