#pragma once
// The files a run reads and writes, compared by what they are rather than by their names: a
// run that would write one of them over another, or over itself as it reads it, is refused
// before anything is read or written, with both names.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/files/file_identity.h"

namespace card {

struct RunFile {
    std::string role;  // how the run came to it: "--report", "--fit-weights", "HANDICAP_PRINTER"
    std::string path;  // as given; "-" is standard input, nothing the stream's own file
    bool written = false;
    // Files of one part (the sheets' file and the one they go to without it) are not compared
    // with each other.
    int part = 0;
    std::FILE* stream = nullptr;  // "-" and a stream's file: the stream (standard input, output)
};

// Which file a run's file is, now; nothing where nothing is there yet.
std::optional<pc::FileIdentity> identity_of(const RunFile& file);

// The first two files, at least one of them written, that are one file: the line that says so,
// for standard error ("harncap: --fit-weights ./h.csv and --report h.csv are one file, ...").
// `after` says what became of the run ("nothing was read or written").
std::optional<std::string> one_file_twice(std::span<const RunFile> files, std::string_view program,
                                          std::string_view after);

// How a file is named in a message: its role and its name, escaped.
std::string named(const RunFile& file);

}  // namespace card
