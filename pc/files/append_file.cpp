#include "pc/files/append_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

constexpr std::string_view kInUse = "In use by another program";

std::string error_text(int error) {
    return std::strerror(error);
}

// The whole file is locked while one text goes in, so that two programs appending to it
// never interleave and a failed text is cut off without touching another's. Both kinds of
// lock are taken, as on Linux neither sees the other: the record lock (fcntl) that lp, CUPS
// and most editors take, and the whole-file lock (flock) of flock(1) and scripts. Another
// holder is waited for a little, never for good. Where the file system has no locks, the
// single append has to do.
enum class Lock { taken, none_here, busy, failed };

Lock try_record_lock(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &whole) == 0) return Lock::taken;
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return Lock::none_here;
    if (errno == EACCES || errno == EAGAIN || errno == EINTR) return Lock::busy;
    return Lock::failed;
}

Lock try_file_lock(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::taken;
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return Lock::none_here;
    if (errno == EWOULDBLOCK || errno == EINTR) return Lock::busy;
    return Lock::failed;
}

void unlock_file(int fd) {
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    fcntl(fd, F_SETLK, &whole);
    flock(fd, LOCK_UN);
}

std::string lock_file(int fd, const LockWait& wait = {}) {
    // 10 ms apart, at least once.
    const int tries = std::max(1, static_cast<int>(wait.seconds * 100));
    for (int i = 0; i < tries; ++i) {
        if (i > 0 && wait.meanwhile) wait.meanwhile();
        const Lock file = try_file_lock(fd);
        if (file == Lock::failed) return error_text(errno);
        if (file != Lock::busy) {
            const Lock record = try_record_lock(fd);
            if (record == Lock::failed) {
                const int error = errno;
                unlock_file(fd);
                return error_text(error);
            }
            if (record != Lock::busy) return "";
            if (file == Lock::taken) flock(fd, LOCK_UN);
        }
        timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    return std::string(kInUse);
}

// Puts the file back as it was before the text; the error that made it necessary stays the
// one reported.
void cut_back(int fd, off_t size) {
    while (ftruncate(fd, size) != 0 && errno == EINTR) {
    }
    fsync(fd);
}

struct Unlocker {
    int fd;
    ~Unlocker() { unlock_file(fd); }
};

// Appends to a regular file open with O_APPEND and locked by the caller: whole, on disk, or
// cut back to the size it had.
std::string write_locked(int fd, std::string_view text) {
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

std::string append_whole(int fd, std::string_view text, const LockWait& wait = {}) {
    if (std::string why = lock_file(fd, wait); !why.empty()) return why;
    Unlocker unlocker{fd};
    return write_locked(fd, text);
}

std::string read_from_start(int fd, std::string& text) {
    // Room for the whole file at once: grown by doubling, a card of megabytes was held three
    // times over for a moment.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        text.reserve(text.size() + static_cast<size_t>(st.st_size));
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error_text(errno);
        if (n == 0) return "";
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

// Writes the whole text to a new file, flushed to disk.
std::string write_new(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return error_text(n < 0 ? errno : EIO);
        text.remove_prefix(static_cast<size_t>(n));
    }
    if (fsync(fd) != 0 && errno != EINVAL) return error_text(errno);
    return "";
}

struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

// Opens for appending (made readable by its owner alone when new), and appends. `own`: the
// file the program chose, taken only as a regular file of the user's own, with no access for
// others and no other name, and never through a link.
static std::string append_at(const std::string& path, std::string_view text, const LockWait& wait,
                             bool own, bool& not_ours) {
    not_ours = false;
    struct stat st {};
    if ((own ? lstat(path.c_str(), &st) : stat(path.c_str(), &st)) == 0) {
        if (own && S_ISLNK(st.st_mode)) {
            not_ours = true;
            return "Is a symbolic link";
        }
        if (std::string why = not_a_file(st.st_mode); !why.empty()) return why;
    }
    // Non-blocking, so that a named pipe put there meanwhile cannot hold the program; never
    // taken as the controlling terminal.
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const int fd = open(path.c_str(), own ? flags | O_NOFOLLOW : flags, 0600);
    if (fd < 0) {
        not_ours = own && errno == ELOOP;
        return not_ours ? "Is a symbolic link" : error_text(errno);
    }
    Closer closer{fd};
    if (fstat(fd, &st) != 0) return error_text(errno);
    if (std::string why = not_a_file(st.st_mode); !why.empty()) return why;
    if (own) {
        not_ours = true;
        if (st.st_uid != geteuid()) return "Belongs to another user";
        if (st.st_mode & 077) return "Open to other users";
        if (st.st_nlink > 1) return "Has another name (a hard link)";
        not_ours = false;
    }
    if (std::string why = append_whole(fd, text, wait); !why.empty()) {
        // Held by another program for longer than waited: another file of the user's own
        // will do as well.
        not_ours = own && why == kInUse;
        return why;
    }
    closer.fd = -1;
    if (close(fd) != 0 && errno != EINTR) return error_text(errno);
    return "";
}

std::string append_to_file(const std::string& path, std::string_view text, const LockWait& wait) {
    bool not_ours = false;
    return append_at(path, text, wait, false, not_ours);
}

std::string append_to_own_file(const std::string& path, std::string_view text, const LockWait& wait,
                               bool& not_ours) {
    return append_at(path, text, wait, true, not_ours);
}

AppendFile::Opened AppendFile::open(const std::string& path, bool make) {
    Opened out;
    constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT && make) {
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
    out.file.reset(new AppendFile(fd, path));
    return out;
}

AppendFile::~AppendFile() {
    ::close(static_cast<int>(handle_));
}

std::string AppendFile::read_all(std::string& text) const {
    return read_from_start(static_cast<int>(handle_), text);
}

std::string AppendFile::append(std::string_view text) {
    return append_whole(static_cast<int>(handle_), text);
}

bool AppendFile::is_at(const std::string& path) const {
    struct stat at_path {
    }, held{};
    return ::stat(path.c_str(), &at_path) == 0 && ::fstat(static_cast<int>(handle_), &held) == 0 &&
           at_path.st_dev == held.st_dev && at_path.st_ino == held.st_ino;
}

FileChange AppendFile::append_after(const std::function<std::string(std::string_view)>& more) {
    const int fd_ = static_cast<int>(handle_);
    if (std::string why = lock_file(fd_); !why.empty()) return {FileChange::failed, why};
    Unlocker unlocker{fd_};
    // Checked under the lock: a replacement made by one of us holds it while it renames.
    if (!is_at(path_)) return {FileChange::moved, ""};
    std::string held;
    if (std::string why = read_from_start(fd_, held); !why.empty())
        return {FileChange::failed, why};
    const std::string bytes = more(held);
    if (bytes.empty()) return {};
    if (std::string why = write_locked(fd_, bytes); !why.empty()) return {FileChange::failed, why};
    return {};
}

FileChange AppendFile::replace_after(
    const std::function<std::optional<std::string>(std::string_view)>& change,
    std::string* written) {
    const int fd_ = static_cast<int>(handle_);
    if (std::string why = lock_file(fd_); !why.empty()) return {FileChange::failed, why};
    Unlocker unlocker{fd_};
    if (!is_at(path_)) return {FileChange::moved, ""};
    std::string held;
    if (std::string why = read_from_start(fd_, held); !why.empty())
        return {FileChange::failed, why};
    std::optional<std::string> next = change(held);
    if (!next) return {};
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return {FileChange::failed, error_text(errno)};
    std::string temp = path_ + ".new-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return {FileChange::failed, error_text(errno)};
    Closer closer{fd};
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    std::string why =
        ::fchmod(fd, st.st_mode & 07777) == 0 ? write_new(fd, *next) : error_text(errno);
    if (why.empty() && ::rename(temp.c_str(), path_.c_str()) != 0) why = error_text(errno);
    if (!why.empty()) {
        ::unlink(temp.c_str());
        return {FileChange::failed, why};
    }
    sync_folder_of(path_);
    // The new file is the one at the path now: it is held from here on, for appending.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    closer.fd = -1;
    unlocker.fd = fd;  // the old file's lock goes with it
    ::close(fd_);
    handle_ = fd;
    if (written) *written = std::move(*next);
    return {};
}

FileStamp stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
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
    if (std::string why = write_new(fd, text); !why.empty()) {
        ::unlink(name.c_str());
        return why;
    }
    closer.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) return undo(errno);
    if (::rename(name.c_str(), path.c_str()) != 0) return undo(errno);
    sync_folder_of(path);
    return "";
}

std::FILE* open_to_read(const std::string& path, std::string& why) {
    // Non-blocking, so that a named pipe with no writer cannot hold the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = error_text(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = ::fstat(fd, &st) != 0 ? error_text(errno) : not_a_file(st.st_mode);
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        why = error_text(errno);
        ::close(fd);
    }
    return file;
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
