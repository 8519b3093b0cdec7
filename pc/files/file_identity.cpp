/*
 * Looks up the device and inode number of a path or an open stream, so that names can be compared
 * by the file they lead to, and resolves a path through its links; failure gives nothing, or the
 * path back unchanged.
 */
#include "pc/files/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace pc {
namespace {

FileIdentity identity(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return identity(st);
}

std::optional<FileIdentity> identity_of(std::FILE* stream) {
    struct stat st {};
    // The order matters: fileno needs a stream that is not null, and st_mode means something only
    // after fstat has worked.
    if (!stream || ::fstat(::fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return identity(st);
}

std::string resolved_path(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

}  // namespace pc
