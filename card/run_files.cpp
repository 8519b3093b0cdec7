/*
 * Finds two entries in a run's file list that are one and the same file, whatever names they were
 * given, and words the refusal. The identities are all taken first and then compared in pairs in
 * list order, so the first clash met is the one reported.
 */
#include "card/run_files.h"

#include "pc/quoted.h"

namespace card {

std::optional<pc::FileIdentity> identity_of(const RunFile& file) {
    if (file.stream) return pc::identity_of(file.stream);
    return pc::identity_of(file.path);
}

std::string named(const RunFile& file) {
    if (file.path.empty()) return file.role;
    if (file.path == "-") return file.role + " - (standard input)";
    // A setting is named as it is written: HANDICAP_PRINTER=file:PATH.
    const bool setting = !file.role.empty() && file.role.back() == ':';
    return file.role + (setting ? "" : " ") + pc::escaped(file.path, 4096);
}

std::optional<std::string> one_file_twice(std::span<const RunFile> files, std::string_view program,
                                          std::string_view after) {
    std::vector<std::optional<pc::FileIdentity>> ids;
    for (const RunFile& f : files) ids.push_back(identity_of(f));
    for (size_t a = 0; a < files.size(); ++a)
        for (size_t b = a + 1; b < files.size(); ++b) {
            // A file without an identity clashes with nothing. Testing a alone is enough, since an
            // empty ids[b] differs from an ids[a] that has a value.
            if (!ids[a] || ids[a] != ids[b]) continue;
            if (!files[a].written && !files[b].written) continue;
            if (files[a].part != 0 && files[a].part == files[b].part) continue;
            // The one written is named first.
            const RunFile& out = files[b].written && !files[a].written ? files[b] : files[a];
            const RunFile& other = &out == &files[a] ? files[b] : files[a];
            const std::string what = other.written
                                         ? "into which the run would write both"
                                         : "which the run would write over as it reads it";
            return std::string(program) + ": " + named(out) + " and " + named(other) +
                   " are one file, " + what + "; " + std::string(after);
        }
    return std::nullopt;
}

}  // namespace card
