#include "pc/files/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc {
namespace {

// Why something that is not a regular file cannot take a text, worded as the system words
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

// The whole file is locked while one text goes in, so that two programs appending to it
// never interleave and a failed text is cut off without touching another's. Another holder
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

void unlock_file(int fd) {
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    fcntl(fd, F_SETLK, &whole);
}

// Puts the file back as it was before the text; the error that made it necessary stays the
// one reported.
void cut_back(int fd, off_t size) {
    while (ftruncate(fd, size) != 0 && errno == EINTR) {
    }
    fsync(fd);
}

// Appends to a regular file open with O_APPEND: locked while the text goes in.
std::string append_whole(int fd, std::string_view text) {
    if (std::string why = lock_file(fd); !why.empty()) return why;
    struct Unlocker {
        int fd;
        ~Unlocker() { unlock_file(fd); }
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

struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::string append_to_file(const std::string& path, std::string_view text) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        if (std::string why = not_a_file(st.st_mode); !why.empty()) return why;
    // Non-blocking, so that a named pipe put there meanwhile cannot hold the program; never
    // taken as the controlling terminal.
    const int fd =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return error_text(errno);
    Closer closer{fd};
    if (fstat(fd, &st) != 0) return error_text(errno);
    if (std::string why = not_a_file(st.st_mode); !why.empty()) return why;
    if (std::string why = append_whole(fd, text); !why.empty()) return why;
    closer.fd = -1;
    if (close(fd) != 0 && errno != EINTR) return error_text(errno);
    return "";
}

AppendFile::Opened AppendFile::open(const std::string& path) {
    Opened out;
    constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        out.made = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kFlags);
    }
    if (fd < 0) {
        out.error = "cannot open " + path + ": " + error_text(errno);
        return out;
    }
    Closer closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.error = "cannot read " + path + ": " + error_text(errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = path + " is not a regular file";
        return out;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    closer.fd = -1;
    out.file.reset(new AppendFile(fd));
    return out;
}

AppendFile::~AppendFile() {
    ::close(static_cast<int>(handle_));
}

std::string AppendFile::read_all(std::string& text) const {
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(static_cast<int>(handle_), buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error_text(errno);
        if (n == 0) return "";
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

std::string AppendFile::append(std::string_view text) {
    return append_whole(static_cast<int>(handle_), text);
}

bool AppendFile::is_at(const std::string& path) const {
    struct stat held {
    }, there{};
    return ::fstat(static_cast<int>(handle_), &held) == 0 && ::stat(path.c_str(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

std::string replace_file(const std::string& path, std::string_view text) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        if (std::string why = not_a_file(st.st_mode); !why.empty()) return why;
    // The new file beside the old one, so that the rename stays on one file system.
    std::string name = path + ".new-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return error_text(errno);
    Closer closer{fd};
    auto undo = [&](int error) {
        ::unlink(name.c_str());
        return error_text(error);
    };
    // A file replaced keeps its permissions.
    if (st.st_mode != 0 && ::fchmod(fd, st.st_mode & 07777) != 0) return undo(errno);
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return undo(n < 0 ? errno : EIO);
        text.remove_prefix(static_cast<size_t>(n));
    }
    if (::fsync(fd) != 0 && errno != EINVAL) return undo(errno);
    closer.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) return undo(errno);
    if (::rename(name.c_str(), path.c_str()) != 0) return undo(errno);
    sync_folder_of(path);
    return "";
}

std::FILE* open_to_read(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

void remove_file(const std::string& path) {
    ::unlink(path.c_str());
}

void sync_folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace pc
