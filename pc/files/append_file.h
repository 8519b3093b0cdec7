#pragma once
// Files that only ever grow by whole texts: the order sheets' file and the card files. A text
// goes in whole or not at all (a failure cuts the file back to its size before), locked
// against another program appending meanwhile, and on disk before the call returns. Only
// regular files are written to; nothing here waits on another program.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace pc {

// Appends the whole text to the file at path, made readable by its owner only when it is
// new (a sheet may carry a card number). Anything but a regular file is refused without
// being opened. Returns an empty string when it worked, otherwise the reason.
std::string append_to_file(const std::string& path, std::string_view text);

// A regular file held open to read it and to append to it.
class AppendFile {
  public:
    struct Opened;
    // Opens the file at path, made (with the usual permissions) when it is missing. Never
    // blocks on a named pipe and never becomes the controlling terminal.
    static Opened open(const std::string& path);

    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // All it holds, from its start: empty when it worked, otherwise the reason.
    std::string read_all(std::string& text) const;
    // The text appended whole, as append_to_file does.
    std::string append(std::string_view text);
    // Whether the file at path is still this one (not renamed away, removed or replaced).
    bool is_at(const std::string& path) const;

  private:
    // The system's handle of the open file: a descriptor, or a Windows HANDLE.
    using Handle = std::intptr_t;
    explicit AppendFile(Handle handle) : handle_(handle) {}
    Handle handle_;
};

struct AppendFile::Opened {
    std::unique_ptr<AppendFile> file;  // none: `error` says why
    bool made = false;                 // it did not exist before
    std::string error;
};

// Replaces the file at path with the whole text, or leaves it as it was: the text goes into a
// new file beside it, on disk before it is renamed over the old one, so that a crash or a full
// disk never leaves half a file. A file there must be a regular file; one is made when there is
// none, readable by its owner alone. Returns an empty string when it worked, otherwise the
// reason.
std::string replace_file(const std::string& path, std::string_view text);

// Opens the file at path to read it from its start, as std::fopen(path, "rb") does, with the
// path in UTF-8 on every system; nullptr, with errno set, where it cannot.
std::FILE* open_to_read(const std::string& path);

// Removes a file made by mistake; the folder holding path has its entries made durable.
void remove_file(const std::string& path);
void sync_folder_of(const std::string& path);

}  // namespace pc
