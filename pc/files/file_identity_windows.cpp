// Which file a name leads to on Windows: the volume's serial number and the file's index, as
// GetFileInformationByHandle gives them for the file itself.
#include <io.h>
#include <windows.h>

#include "pc/files/file_identity.h"
#include "pc/utf8.h"

namespace pc {
namespace {

std::wstring wide(const std::string& utf8) {
    const std::u16string u = utf16_from_utf8(utf8);
    return std::wstring(u.begin(), u.end());
}

std::optional<FileIdentity> identity(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetFileInformationByHandle(h, &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
    // Links are followed (no FILE_FLAG_OPEN_REPARSE_POINT); a folder opens only with backup
    // semantics.
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileIdentity> out = identity(h);
    CloseHandle(h);
    return out;
}

std::optional<FileIdentity> identity_of(std::FILE* stream) {
    if (!stream) return std::nullopt;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (h == INVALID_HANDLE_VALUE || h == nullptr || GetFileType(h) != FILE_TYPE_DISK)
        return std::nullopt;
    return identity(h);
}

std::string resolved_path(const std::string& path) {
    const std::wstring name = wide(path);
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (got == 0 || got >= size) return path;
    full.resize(got);
    return utf8_from_utf16(std::u16string(full.begin(), full.end()));
}

}  // namespace pc
