#include "pc/printer/file_printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/printer/sheet_text.h"

namespace pc {
namespace {

// Why something that is not a regular file cannot take a sheet, worded as the system words
// its errors; empty for a regular file.
std::string not_a_file(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "Is a directory";
    if (S_ISFIFO(mode)) return "Is a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device";
    if (S_ISSOCK(mode)) return "Is a socket";
    return "Not a regular file";
}

std::string error_text(int error) {
    return std::strerror(error);
}

// The whole file is locked while one sheet goes in, so that two programs appending to it
// never interleave and a failed sheet is cut off without touching another's. Another holder
// is waited for a little, never for good. Where the file system has no locks, the single
// append has to do.
std::string lock_file(int fd) {
    constexpr int kTries = 200;  // 10 ms apart
    for (int i = 0; i < kTries; ++i) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &whole) == 0) return "";
        if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return "";
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return error_text(errno);
        timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    return "In use by another program";
}

// Puts the file back as it was before the sheet; the error that made it necessary stays the
// one reported.
void cut_back(int fd, off_t size) {
    while (ftruncate(fd, size) != 0 && errno == EINTR) {
    }
    fsync(fd);
}

}  // namespace

std::string append_whole(int fd, std::string_view text) {
    if (std::string why = lock_file(fd); !why.empty()) return why;
    struct Unlocker {
        int fd;
        ~Unlocker() {
            struct flock whole {};
            whole.l_type = F_UNLCK;
            whole.l_whence = SEEK_SET;
            fcntl(fd, F_SETLK, &whole);
        }
    } unlocker{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) return error_text(errno);  // its size now that it is ours
    const off_t before = st.st_size;

    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            cut_back(fd, before);
            return error_text(error);
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    // A file system that cannot sync (EINVAL) has nothing more to give.
    if (fsync(fd) != 0 && errno != EINVAL) {
        const int error = errno;
        cut_back(fd, before);
        return error_text(error);
    }
    return "";
}

std::string append_to_file(const std::string& path, std::string_view text) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        if (std::string why = not_a_file(st.st_mode); !why.empty()) return why;
    // Non-blocking, so that a named pipe put there meanwhile cannot hold the program; never
    // taken as the controlling terminal.
    const int fd =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return error_text(errno);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) close(fd);
        }
    } closer{fd};

    if (fstat(fd, &st) != 0) return error_text(errno);
    if (std::string why = not_a_file(st.st_mode); !why.empty()) return why;
    if (std::string why = append_whole(fd, text); !why.empty()) return why;
    closer.fd = -1;
    if (close(fd) != 0 && errno != EINTR) return error_text(errno);
    return "";
}

PrintOutcome keep_in_fallback(const std::string& fallback, std::string_view sheet, std::string why,
                              std::string why_file) {
    PrintOutcome out{true, fallback, std::move(why), std::move(why_file), ""};
    if (fallback.empty()) {
        out.ok = false;
        out.where_why = "no home directory to keep it in";
    } else if (std::string error = append_to_file(fallback, sheet); !error.empty()) {
        out.ok = false;
        out.where_why = std::move(error);
    }
    return out;
}

PrintOutcome FilePrinter::finish_job(const JobInterrupts&) {
    const std::string sheet = sheet_text(job_);
    job_.clear();
    std::string error = append_to_file(path_, sheet);
    if (error.empty()) return {true, path_, ""};
    if (fallback_.empty() || fallback_ == path_) return {false, "", error, path_};
    return keep_in_fallback(fallback_, sheet, std::move(error), path_);
}

}  // namespace pc
