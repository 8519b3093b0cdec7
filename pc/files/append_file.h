#pragma once
// Files that only ever grow by whole texts: the order sheets' file and the card files. A text
// goes in whole or not at all (a failure cuts the file back to its size before), locked
// against another program appending meanwhile, and on disk before the call returns. Only
// regular files are written to; nothing here waits on another program.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/files/file_calls.h"

namespace pc {

// How long a lock another program holds is waited for, and what is done meanwhile (the
// program's signals answered: it may throw).
struct LockWait {
    double seconds = 2;
    std::function<void()> meanwhile = {};
};

// Appends the whole text to the file at path, made readable by its owner only when it is
// new (a sheet may carry a card number). Anything but a regular file is refused without
// being opened. Returns an empty string when it worked, otherwise the reason.
std::string append_to_file(const std::string& path, std::string_view text,
                           const LockWait& wait = {}, const FileCalls& calls = FileCalls::system());

// The same for a file the program chose, not the user (the sheets' file in the home
// directory): a link there is not followed, and only a regular file of the user's own, with
// no access for others and no other name, takes the text. `not_ours` says when another file
// of the user's own would do instead: this one is not the user's, or another program holds
// it longer than waited.
std::string append_to_own_file(const std::string& path, std::string_view text, const LockWait& wait,
                               bool& not_ours, const FileCalls& calls = FileCalls::system());

// What tells whether the file at a path has changed, without reading it: which file it is, its
// size and when it was last written. Nothing found: no file there (or none that can be looked
// at).
struct FileStamp {
    bool found = false;
    uint64_t device = 0, file = 0, size = 0;
    int64_t written = 0;  // nanoseconds, or the system's own units
    bool operator==(const FileStamp&) const = default;
};

// What became of a change made under a file's lock.
struct FileChange {
    enum Outcome {
        done,
        moved,  // the path no longer names the file held (an editor saved over it, it was
                // deleted or moved): nothing was written; open the path again
        failed,
    } outcome = done;
    std::string why;  // failed: the reason
};

// A regular file held open to read it and to change it, by its path.
class AppendFile {
  public:
    struct Opened;
    // Opens the file at path, made (with the usual permissions) when it is missing and `make`
    // says so. Never blocks on a named pipe and never becomes the controlling terminal.
    static Opened open(const std::string& path, bool make = true,
                       const FileCalls& calls = FileCalls::system());

    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    const std::string& path() const { return path_; }
    // Whether the file at path is still this one (not renamed away, removed or replaced).
    bool is_at(const std::string& path) const;
    // All it holds, from its start: empty when it worked, otherwise the reason.
    std::string read_all(std::string& text) const;
    // The text appended whole, as append_to_file does.
    std::string append(std::string_view text);
    // Under the lock, so that nothing comes between: what the file holds, and the bytes
    // `more` makes of it appended whole (none when it gives none).
    FileChange append_after(const std::function<std::string(std::string_view held)>& more);
    // Under the lock: the whole file replaced by what `change` makes of what it holds (left
    // as it is when it gives nothing): a new file beside it, on disk, renamed over it, so
    // that a crash at any moment leaves the old file or the new one, whole. This then holds
    // the new file, and `written`, where given, what it holds.
    //
    // The file replaced is the one the path leads to: a symbolic link stays a link, and its
    // target is written anew in the target's own folder. The new file has the old one's owner,
    // group and permissions; a file whose owner or group could not be kept, or that has
    // another name (a hard link, which a new file would part from it), is left as it is and
    // the change refused. What a program that takes no lock appends to the old file after it
    // was read is carried into the new one, then and at each look_back().
    FileChange replace_after(
        const std::function<std::optional<std::string>(std::string_view held)>& change,
        std::string* written = nullptr);

    // What programs that take no lock (a shell's >>) appended to a file this one replaced,
    // after it was read, carried into this one: whole lines, at the end, under the lock (not
    // waited for: where another program holds it, at the next look). True where it carried
    // anything.
    bool look_back();

    // The file as the last read or change under the lock left it, stamped before the lock was
    // let go (as stamp_of would stamp it): what the caller then knows it to hold.
    const FileStamp& stamp_left() const { return left_; }

  private:
    // The system's handle of the open file: a descriptor, or a Windows HANDLE.
    using Handle = std::intptr_t;
    AppendFile(Handle handle, std::string path, const FileCalls& calls)
        : handle_(handle), path_(std::move(path)), calls_(&calls) {}
    // A file this one replaced, held open a while for what is appended to it late: a program
    // that opened it before the rename may write to it after.
    struct Former {
        Handle handle;
        uint64_t carried;     // its bytes up to here are in the file held
        int64_t quiet_since;  // when it last grew (or was replaced), on the steady clock
    };
    // Carries what the former files gained into this one, locked by the caller; `all` takes an
    // unfinished last line too, and lets every former file go. True where it carried anything.
    bool carry_formers(bool all);
    // Stamps the file held now, as left_, where it is `known` bytes long: a program that takes no
    // lock may have appended to it since it was read, and then nothing is known of it.
    void stamp_held(std::optional<uint64_t> known);
    Handle handle_;
    std::string path_;
    const FileCalls* calls_;
    std::vector<Former> formers_;
    FileStamp left_;
};

struct AppendFile::Opened {
    std::unique_ptr<AppendFile> file;  // none: `error` says why
    bool made = false;                 // it did not exist before
    std::string error;
};

// Replaces the file at path with the whole text, or leaves it as it was: the text goes into a
// new file beside it, on disk before it is renamed over the old one. A file there must be a
// regular file; one is made when there is none, readable by its owner alone. Returns an
// empty string when it worked, otherwise the reason.
std::string replace_file(const std::string& path, std::string_view text,
                         const FileCalls& calls = FileCalls::system());

// Opens the file at path to read it from its start, as std::fopen(path, "rb") does, with the
// path in UTF-8 on every system; nullptr, with errno set, where it cannot. Only a regular
// file is opened: anything else (a named pipe, a device, a folder) gives nullptr at once,
// without waiting on it, with `why` saying what it is.
std::FILE* open_to_read(const std::string& path, std::string& why);

FileStamp stamp_of(const std::string& path);

// Removes a file made by mistake; the folder holding path has its entries made durable.
void remove_file(const std::string& path);
void sync_folder_of(const std::string& path);

}  // namespace pc
