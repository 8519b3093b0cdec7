#pragma once
// A folder other users can reach, for the tests whose helpers run as another user (the print
// spooler's backend as lp, a program met as nobody). The run's scratch folder is inside the
// build, which may sit in a folder closed to others (a home of mode 0700, /root): these tests
// make their own folder where every user may pass, under the system's /tmp, and remove it.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testing_support {

// Whether every folder from the root down to `dir` lets other users through (and `dir`
// itself lets them look in); the first that does not, in `closed`.
inline bool open_to_others(const std::filesystem::path& dir, std::string& closed) {
    std::filesystem::path at;
    for (const auto& part : std::filesystem::absolute(dir)) {
        at /= part;
        struct stat st;
        if (stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) {
            closed = at.string();
            return false;
        }
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !(st.st_mode & S_IROTH)) {
        closed = dir.string();
        return false;
    }
    return true;
}

class OpenScratch {
  public:
    // A new folder named PREFIX followed by six random characters, of mode 0755.
    explicit OpenScratch(const std::string& prefix) {
        for (const char* base : {"/tmp", "/var/tmp", "/dev/shm"}) {
            std::string closed;
            if (!open_to_others(base, closed)) continue;
            std::string path = std::string(base) + "/" + prefix + "XXXXXX";
            if (!mkdtemp(path.data())) continue;
            std::error_code error;
            std::filesystem::permissions(path, std::filesystem::perms(0755), error);
            dir_ = path;
            return;
        }
        why_none_ = "no folder open to other users: /tmp, /var/tmp and /dev/shm are all closed";
    }
    ~OpenScratch() {
        if (dir_.empty()) return;
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
    }
    OpenScratch(const OpenScratch&) = delete;
    OpenScratch& operator=(const OpenScratch&) = delete;

    bool made() const { return !dir_.empty(); }
    const std::filesystem::path& dir() const { return dir_; }
    const std::string& why_none() const { return why_none_; }

  private:
    std::filesystem::path dir_;
    std::string why_none_;
};

}  // namespace testing_support
