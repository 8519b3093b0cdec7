#pragma once
// Files that only ever grow by whole texts: the order sheets' file and the card files. A text
// goes in whole or not at all (a failure cuts the file back to its size before), locked
// against another program appending meanwhile, and on disk before the call returns. Only
// regular files are written to; nothing here waits on another program.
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

  private:
    explicit AppendFile(int fd) : fd_(fd) {}
    int fd_;
};

struct AppendFile::Opened {
    std::unique_ptr<AppendFile> file;  // none: `error` says why
    bool made = false;                 // it did not exist before
    std::string error;
};

// Removes a file made by mistake; the folder holding path has its entries made durable.
void remove_file(const std::string& path);
void sync_folder_of(const std::string& path);

}  // namespace pc
