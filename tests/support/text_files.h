#pragma once
// Files and screen rows as text, for the tests' checks.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#ifdef _WIN32
#include <windows.h>
#endif

namespace testing_support {

// The whole file, byte for byte; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Without the blanks at either end, as a screen row is read.
inline std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

// A template for mkdtemp in the run's own scratch folder: TMPDIR, which ctest points at a
// folder of the run's (tests/CMakeLists.txt), else /tmp.
inline std::string scratch_template(std::string_view prefix) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + std::string(prefix) + "XXXXXX";
}

// A file of the test's own, removed when it is closed, for a program's standard streams. Windows'
// tmpfile names its files from a count of the process's own, so tests run at once take each
// other's names and one gets none; there, Windows names one that is new.
inline std::FILE* temporary_file() {
#ifdef _WIN32
    char dir[MAX_PATH + 1], name[MAX_PATH + 1];
    if (GetTempPathA(sizeof dir, dir) == 0 || GetTempFileNameA(dir, "hc", 0, name) == 0)
        return nullptr;
    return std::fopen(name, "w+bD");  // D: removed once closed
#else
    return std::tmpfile();
#endif
}

}  // namespace testing_support
