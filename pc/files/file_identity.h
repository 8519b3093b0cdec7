#pragma once
// Which file a name leads to, told by the file itself rather than by its name: two names of one
// file (a link, "./h.csv", "$PWD/h.csv", "../o/h.csv", a hard link) are one file, and two files
// are two however alike their names.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace pc {

// A file's device and its number there; on Windows the volume's serial number and the file's
// index.
struct FileIdentity {
    uint64_t device = 0, file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file at path, through any links; nothing where nothing is there (or it cannot be looked
// at).
std::optional<FileIdentity> identity_of(const std::string& path);

// The file a stream (standard input, standard output) reads or writes where it is a file;
// nothing where it is a terminal, a pipe or a device, which no file of the run's can be.
std::optional<FileIdentity> identity_of(std::FILE* stream);

// The path as the file system resolves it: absolute, through every link, "." and ".."; the
// path as given where it cannot be resolved (nothing is there).
std::string resolved_path(const std::string& path);

}  // namespace pc
