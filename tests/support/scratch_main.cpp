// main() of the test programs: what they write (their scratch folders, and the home, caches and
// runtime files of the programs they start: kitty, PulseAudio, mesa) goes to the run's own
// scratch folder, never to the tree, the user's home or a shared name in /tmp. And no process
// a test started outlives it: each test program takes in the orphans of whatever it started,
// and a test that leaves one running fails, naming it, and the process is ended.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef TEST_SCRATCH_DIR
#error "TEST_SCRATCH_DIR names the run's scratch folder"
#endif

namespace {

// A file of /proc, read as it is at the moment: empty where its process has gone meanwhile
// (a stream would throw on the read that finds it gone).
std::string proc_file(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// The processes whose parent is this one and that have not ended, with their command lines.
std::vector<std::pair<pid_t, std::string>> living_children() {
    std::vector<std::pair<pid_t, std::string>> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        const std::string stat = proc_file("/proc/" + std::to_string(pid) + "/stat");
        const size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &parent) != 2) continue;
        if (parent != getpid() || state == 'Z') continue;
        std::string line = proc_file("/proc/" + std::to_string(pid) + "/cmdline");
        for (char& c : line)
            if (c == '\0') c = ' ';
        found.emplace_back(pid, line);
    }
    closedir(proc);
    return found;
}

void reap_ended() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// What is left of the processes the tests started, once they have had a few seconds to end
// by themselves (a speaker's process ends after its silence): each named, then ended.
bool none_left_behind() {
    auto left = living_children();
    for (int i = 0; i < 500 && !left.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reap_ended();
        left = living_children();
    }
    for (const auto& [pid, command] : left) {
        std::fprintf(stderr, "A process outlived the test that started it: %d %s\n",
                     static_cast<int>(pid), command.c_str());
        kill(pid, SIGKILL);
    }
    reap_ended();
    return left.empty();
}

}  // namespace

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
#ifdef __linux__
    // Whatever the tests start and leaves an orphan becomes this process's child, not init's,
    // so that it can be seen at the end.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
#ifdef __linux__
    if (!none_left_behind()) return 1;
#endif
    return status;
}
