#include "pc/files/append_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/files/whole_texts.h"
#include "pc/quoted.h"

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
    return FileCalls::error_text(error);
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

}  // namespace

LockTry try_lock(Handle h, std::string& why) {
    const int fd = static_cast<int>(h);
    const Lock file = try_file_lock(fd);
    if (file == Lock::failed) {
        why = error_text(errno);
        return LockTry::failed;
    }
    if (file != Lock::busy) {
        const Lock record = try_record_lock(fd);
        if (record == Lock::failed) {
            why = error_text(errno);
            unlock(h);
            return LockTry::failed;
        }
        if (record != Lock::busy) return LockTry::taken;
        if (file == Lock::taken) flock(fd, LOCK_UN);
    }
    return LockTry::busy;
}

void pause_for_lock() {
    timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
}

void unlock(Handle h) {
    const int fd = static_cast<int>(h);
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    fcntl(fd, F_SETLK, &whole);
    flock(fd, LOCK_UN);
}

std::string read_from_start(Handle h, std::string& text) {
    const int fd = static_cast<int>(h);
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

namespace {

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
std::string append_at(const std::string& path, std::string_view text, const LockWait& wait,
                      bool own, bool& not_ours, const FileCalls& calls) {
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
    if (std::string why = append_whole(calls, fd, text, wait); !why.empty()) {
        // Held by another program for longer than waited: another file of the user's own
        // will do as well.
        not_ours = own && why == kInUse;
        return why;
    }
    // The text is on disk already: what closing says can no longer take it back.
    closer.fd = -1;
    calls.close(fd);
    return "";
}

AppendFile::Opened AppendFile::open(const std::string& path, bool make, const FileCalls& calls) {
    Opened out;
    constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT && make) {
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        out.made = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kFlags);
    }
    if (fd < 0) {
        out.error = "cannot open " + escaped(path, 4096) + ": " + error_text(errno);
        return out;
    }
    Closer closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.error = "cannot read " + escaped(path, 4096) + ": " + error_text(errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = escaped(path, 4096) + " is not a regular file";
        return out;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    closer.fd = -1;
    out.file.reset(new AppendFile(fd, path, calls));
    return out;
}

AppendFile::~AppendFile() {
    ::close(static_cast<int>(handle_));
}

bool AppendFile::is_at(const std::string& path) const {
    struct stat at_path {
    }, held{};
    return ::stat(path.c_str(), &at_path) == 0 && ::fstat(static_cast<int>(handle_), &held) == 0 &&
           at_path.st_dev == held.st_dev && at_path.st_ino == held.st_ino;
}

FileChange AppendFile::replace_after(
    const std::function<std::optional<std::string>(std::string_view)>& change,
    std::string* written) {
    const int fd_ = static_cast<int>(handle_);
    std::optional<Unlocker> lock;
    std::string held;
    const FileChange read = lock_and_read(*this, handle_, held, lock);
    if (read.outcome != FileChange::done) return read;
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
        ::fchmod(fd, st.st_mode & 07777) == 0 ? write_new(*calls_, fd, *next) : error_text(errno);
    if (why.empty())
        if (const FileCalls::Error e = calls_->rename(temp, path_)) why = error_text(e);
    if (!why.empty()) {
        ::unlink(temp.c_str());
        return {FileChange::failed, why};
    }
    sync_folder_of(path_);
    // The new file is the one at the path now: it is held from here on, for appending.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    closer.fd = -1;
    lock->h = fd;  // the old file's lock goes with it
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

std::string replace_file(const std::string& path, std::string_view text, const FileCalls& calls) {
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
    if (std::string why = write_new(calls, fd, text); !why.empty()) {
        ::unlink(name.c_str());
        return why;
    }
    closer.fd = -1;
    if (const FileCalls::Error e = calls.close(fd)) return undo(e);
    if (const FileCalls::Error e = calls.rename(name, path)) return undo(e);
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

// ---- the system's calls ---------------------------------------------------------------------

FileCalls::Error FileCalls::write(Handle h, std::string_view bytes, size_t& written) const {
    for (;;) {
        const ssize_t n = ::write(static_cast<int>(h), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        written = static_cast<size_t>(n);
        return 0;
    }
}

FileCalls::Error FileCalls::sync(Handle h) const {
    // A file system that cannot sync (EINVAL) has nothing more to give.
    return ::fsync(static_cast<int>(h)) != 0 && errno != EINVAL ? errno : 0;
}

FileCalls::Error FileCalls::size(Handle h, uint64_t& bytes) const {
    struct stat st {};
    if (::fstat(static_cast<int>(h), &st) != 0) return errno;
    bytes = static_cast<uint64_t>(st.st_size);
    return 0;
}

FileCalls::Error FileCalls::truncate(Handle h, uint64_t bytes) const {
    while (::ftruncate(static_cast<int>(h), static_cast<off_t>(bytes)) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

FileCalls::Error FileCalls::rename(const std::string& from, const std::string& to) const {
    return ::rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
}

FileCalls::Error FileCalls::close(Handle h) const {
    // After EINTR the descriptor is gone all the same.
    return ::close(static_cast<int>(h)) != 0 && errno != EINTR ? errno : 0;
}

std::string FileCalls::error_text(Error e) {
    if (e == kNothingWritten) return "nothing more could be written";
    return std::strerror(e);
}

const FileCalls& FileCalls::system() {
    static const FileCalls calls;
    return calls;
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
