#pragma once
// The system calls with which the file service puts bytes into files, syncs them, cuts them
// back and renames them, as one table: the system's own for the programs, and one of a test's
// that makes any step fail (a short write, a full disk, a failed sync or rename) to see that a
// file is always the old one or the new one, whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

class FileCalls {
  public:
    // A descriptor, or a Windows HANDLE.
    using Handle = std::intptr_t;
    // A failure as the system numbers it (errno, or Windows' GetLastError()); 0 for none.
    using Error = int;

    virtual ~FileCalls() = default;

    // Writes at the file's end (open to append) or where it stands (a new file); `written` may
    // be fewer bytes than given, but not none: a write that takes nothing fails.
    virtual Error write(Handle h, std::string_view bytes, size_t& written) const;
    // The file's bytes on disk. A file system that cannot sync has nothing to fail.
    virtual Error sync(Handle h) const;
    virtual Error size(Handle h, uint64_t& bytes) const;
    virtual Error truncate(Handle h, uint64_t bytes) const;
    // The file at `from` put in the place of the one at `to`.
    virtual Error rename(const std::string& from, const std::string& to) const;
    // The files at `a` and `b` swap their names at once, where the system can: where it cannot
    // (ENOSYS, EINVAL, ENOTSUP), a rename has to do.
    virtual Error exchange(const std::string& a, const std::string& b) const;
    virtual Error close(Handle h) const;

    // A table's write that took nothing and said no error.
    static constexpr Error kNothingWritten = -1;

    // The system's words for a failure.
    static std::string error_text(Error e);
    // The system's own calls.
    static const FileCalls& system();
};

}  // namespace pc
