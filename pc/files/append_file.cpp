#include "pc/files/append_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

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
    char last = '\n';
    // A program that appends without the lock may be in the middle of its write: one that
    // crosses a page is seen a page at a time, so a last line without its line end is waited
    // for a moment, until the file has stopped growing.
    constexpr int kQuietChecks = 5, kMostChecks = 50;
    int quiet = 0, checks = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error_text(errno);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
            at += n;
            last = buffer[n - 1];
            quiet = 0;
            continue;
        }
        if (last == '\n' || quiet == kQuietChecks || checks == kMostChecks) return "";
        const timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
        ++quiet;
        ++checks;
    }
}

namespace {

struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) close(fd);
    }
};

int64_t steady_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A file replaced is held this long after it last grew, for a program that opened it before
// the rename and writes after; and at most this many are held at once.
constexpr int64_t kFormerQuiet = 2'000'000'000;
constexpr size_t kMostFormers = 64;

// The bytes of fd from `from` to its end: empty when there are none (or it cannot be read).
std::string read_from(int fd, uint64_t from) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) <= from) return {};
    std::string out(static_cast<size_t>(static_cast<uint64_t>(st.st_size) - from), '\0');
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n =
            ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
}

// How much of a text is whole lines: up to its last line end. A lone CR ends a line only where
// something follows it, as it may yet be the first half of a CR LF.
size_t whole_lines(std::string_view text) {
    const size_t lf = text.rfind('\n');
    if (lf != std::string_view::npos) return lf + 1;
    const size_t cr = text.size() < 2 ? std::string_view::npos : text.rfind('\r', text.size() - 2);
    return cr == std::string_view::npos ? 0 : cr + 1;
}

// Whether this program may give a file it makes the owner and group `st` names: the
// superuser's, or the user's own in one of the user's groups.
bool can_give(const struct stat& st) {
    const uid_t me = ::geteuid();
    if (me == 0) return true;
    if (st.st_uid != me) return false;
    if (st.st_gid == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 &&
           std::find(groups.begin(), groups.begin() + got, st.st_gid) != groups.begin() + got;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Puts the new file at `target` where the file held is still the one there; `moved` where
// another program has put a file of its own there meanwhile, which is then left as it is.
// Where the system can swap two names at once, the swap itself tells what it displaced, so
// that not even a rename made a moment before this one is written over.
FileChange put_in_place(const FileCalls& calls, const std::string& temp, const std::string& target,
                        const struct stat& held) {
    if (const FileCalls::Error e = calls.exchange(temp, target); !e) {
        struct stat displaced {};
        if (::lstat(temp.c_str(), &displaced) == 0 && same_file(displaced, held)) {
            ::unlink(temp.c_str());
            return {};
        }
        // Another program's file was there: it goes back, and the new one goes.
        if (const FileCalls::Error back = calls.exchange(temp, target))
            return {FileChange::failed, error_text(back)};
        ::unlink(temp.c_str());
        return {FileChange::moved, ""};
    } else if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP && e != ENOTSUP) {
        ::unlink(temp.c_str());
        return {FileChange::failed, error_text(e)};
    }
    // A file system that cannot swap names: looked at, then renamed over.
    struct stat there {};
    if (::stat(target.c_str(), &there) != 0 || !same_file(there, held)) {
        ::unlink(temp.c_str());
        return {FileChange::moved, ""};
    }
    if (const FileCalls::Error e = calls.rename(temp, target)) {
        ::unlink(temp.c_str());
        return {FileChange::failed, error_text(e)};
    }
    return {};
}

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
    // What the files replaced gained at the last moment goes in with the rest.
    if (!formers_.empty() && lock_file(handle_, {0, {}}).empty()) {
        carry_formers(true);
        unlock(handle_);
    }
    for (const Former& f : formers_) ::close(static_cast<int>(f.handle));
    ::close(static_cast<int>(handle_));
}

bool AppendFile::carry_formers(bool all) {
    const int64_t now = steady_now();
    bool carried = false;
    for (size_t i = 0; i < formers_.size();) {
        Former& f = formers_[i];
        const int fd = static_cast<int>(f.handle);
        // The oldest go first where too many are held.
        const bool last = all || formers_.size() - i > kMostFormers;
        const bool quiet = now - f.quiet_since >= kFormerQuiet;
        std::string gained = read_from(fd, f.carried);
        // A line being written may be finished a moment later; one left unfinished for long,
        // or in a file let go, goes in as it is rather than be lost with the file.
        if (!last && !quiet) gained.resize(whole_lines(gained));
        if (!gained.empty()) {
            if (append_locked(*calls_, handle_, gained).empty()) {
                f.carried += gained.size();
                f.quiet_since = now;
                carried = true;
            }
        } else if (quiet) {
            // Nothing more for a while: whoever had it open has let it go.
            ::close(fd);
            formers_.erase(formers_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (last) {
            ::close(fd);
            formers_.erase(formers_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    return carried;
}

bool AppendFile::look_back() {
    if (formers_.empty()) return false;
    if (!lock_file(handle_, {0, {}}).empty()) return false;
    Unlocker unlocker{handle_};
    return carry_formers(false);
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
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return {FileChange::failed, error_text(errno)};
    // Refused before anything is made of it: a new file would take the other name's file away
    // from it, or the file away from its owner.
    if (st.st_nlink > 1)
        return {FileChange::failed,
                "the file has another name (a hard link), which writing it anew would part "
                "from it"};
    if (!can_give(st))
        return {FileChange::failed,
                "the file belongs to another user or group, which writing it anew could not "
                "keep"};
    // The file the path leads to: a link's target is written anew in its own folder.
    std::string target = path_;
    struct stat link {};
    if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code error;
        target = std::filesystem::canonical(path_, error).string();
        if (error) return {FileChange::failed, error.message()};
    }
    // What programs that take no lock appended to the files this one replaced goes in first.
    if (carry_formers(false)) {
        held.clear();
        if (std::string why = read_from_start(handle_, held); !why.empty())
            return {FileChange::failed, why};
    }
    std::optional<std::string> next = change(held);
    if (!next) {
        stamp_held(held.size());
        return {};
    }
    std::string temp = target + ".new-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return {FileChange::failed, error_text(errno)};
    Closer closer{fd};
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Locked before anyone can see it, so that it is this program's until the carrying is done.
    lock_file(fd, {0, {}});
    struct stat made {};
    std::string why;
    if (::fstat(fd, &made) != 0)
        why = error_text(errno);
    else if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
             ::fchown(fd, st.st_uid, st.st_gid) != 0)
        why = error_text(errno);
    else if (::fchmod(fd, st.st_mode & 07777) != 0)
        why = error_text(errno);
    else
        why = write_new(*calls_, fd, *next);
    if (!why.empty()) {
        ::unlink(temp.c_str());
        return {FileChange::failed, why};
    }
    const FileChange placed = put_in_place(*calls_, temp, target, st);
    if (placed.outcome != FileChange::done) return placed;
    sync_folder_of(target);
    // The new file is the one at the path now: it is held from here on, for appending, and
    // what was appended to the old one since it was read goes in after what it was made of.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    closer.fd = -1;
    unlock(handle_);
    lock->h = fd;
    handle_ = fd;
    formers_.push_back({fd_, held.size(), steady_now()});
    // Until the old file stops growing, within reason: what still comes goes in at a look.
    bool carried = false;
    for (int round = 0; round < 8 && carry_formers(false); ++round) carried = true;
    std::optional<uint64_t> known = carried ? std::nullopt : std::optional<uint64_t>(next->size());
    if (written) {
        written->clear();
        if (!carried || !read_from_start(handle_, *written).empty()) *written = std::move(*next);
        known = written->size();
    }
    stamp_held(known);
    return {};
}

static FileStamp stamp_from(const struct stat& st) {
    return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

FileStamp stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return stamp_from(st);
}

void AppendFile::stamp_held(std::optional<uint64_t> known) {
    struct stat st {};
    left_ = ::fstat(static_cast<int>(handle_), &st) == 0 ? stamp_from(st) : FileStamp{};
    if (!known || left_.size != *known) left_ = {};
}

std::string replace_file(const std::string& path, std::string_view text, const FileCalls& calls) {
    struct stat st {};
    const bool there = ::stat(path.c_str(), &st) == 0;
    if (there) {
        if (std::string why = not_a_file(st.st_mode); !why.empty()) return why;
        // As a card is: its other name kept, and its owner.
        if (st.st_nlink > 1)
            return "the file has another name (a hard link), which writing it anew would part "
                   "from it";
        if (!can_give(st))
            return "the file belongs to another user or group, which writing it anew could not "
                   "keep";
    }
    // A link's target is written anew, in its own folder, and the link stays a link.
    std::string target = path;
    struct stat link {};
    if (there && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code error;
        target = std::filesystem::canonical(path, error).string();
        if (error) return error.message();
    }
    // The new file beside the old one, so that the rename stays on one file system.
    std::string name = target + ".new-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return error_text(errno);
    Closer closer{fd};
    auto undo = [&](int error) {
        ::unlink(name.c_str());
        return error_text(error);
    };
    // A file replaced keeps its owner, group and permissions.
    struct stat made {};
    if (there && ::fstat(fd, &made) == 0 &&
        (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0)
        return undo(errno);
    if (there && ::fchmod(fd, st.st_mode & 07777) != 0) return undo(errno);
    if (std::string why = write_new(calls, fd, text); !why.empty()) {
        ::unlink(name.c_str());
        return why;
    }
    closer.fd = -1;
    if (const FileCalls::Error e = calls.close(fd)) return undo(e);
    if (const FileCalls::Error e = calls.rename(name, target)) return undo(e);
    sync_folder_of(target);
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

FileCalls::Error FileCalls::exchange(const std::string& a, const std::string& b) const {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0 ? errno : 0;
#else
    (void)a;
    (void)b;
    return ENOSYS;
#endif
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
