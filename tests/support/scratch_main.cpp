// main() of the test programs: what they write (their scratch folders, and the home, caches and
// runtime files of the programs they start: kitty, PulseAudio, mesa) goes to the run's own
// scratch folder, never to the tree, the user's home or a shared name in /tmp.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#ifndef TEST_SCRATCH_DIR
#error "TEST_SCRATCH_DIR names the run's scratch folder"
#endif

int main(int argc, char** argv) {
    const std::filesystem::path scratch = TEST_SCRATCH_DIR;
    std::error_code error;
    for (const char* sub : {"tmp", "home/.cache", "home/.config"})
        std::filesystem::create_directories(scratch / sub, error);
    mkdir((scratch / "runtime").c_str(), 0700);
    setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
    setenv("HOME", (scratch / "home").c_str(), 1);
    setenv("XDG_CACHE_HOME", (scratch / "home/.cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "home/.config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
