// The file service on Windows: the same promises as on POSIX systems, through Windows' own
// calls, as the C library's would neither lock a file nor flush it to disk.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "pc/files/append_file.h"
#include "pc/utf8.h"

namespace pc {
namespace {

std::wstring wide(std::string_view utf8) {
    const std::u16string u = utf16_from_utf8(utf8);
    return std::wstring(u.begin(), u.end());
}

// The system's words for an error, without the line end and full stop it ends with.
std::string error_text(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = text ? utf8_from_utf16(reinterpret_cast<const char16_t*>(text)) : "";
    if (text) LocalFree(text);
    while (!out.empty() && std::string_view("\r\n .").find(out.back()) != std::string_view::npos)
        out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

std::string last_error() {
    return error_text(GetLastError());
}

HANDLE handle_of(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

// A path that names a device rather than a file: the device namespace (\\.\COM1, a named
// pipe) and the names DOS reserved, in any folder and with any extension (NUL, CON.txt, LPT1).
// Opening one has effects of its own (a pipe connects, a port raises its lines), so they are
// refused by name.
bool names_a_device(std::string_view path) {
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0) return true;
    const size_t slash = path.find_last_of("\\/:");
    std::string base(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN",    "AUX",
                                                        "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kNames.begin(), kNames.end(), base) != kNames.end()) return true;
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

// Why what is at path cannot take a text, before it is opened; empty for a regular file or
// none at all.
std::string not_a_file_at(const std::string& path) {
    if (names_a_device(path)) return "Is a device";
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "Is a directory";
    return "";
}

// The same of what was opened.
std::string not_a_file(HANDLE h) {
    switch (GetFileType(h)) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_PIPE:
            return "Is a named pipe";
        case FILE_TYPE_CHAR:
            return "Is a device";
        default:
            return "Not a regular file";
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return "Is a directory";
    return "";
}

// The whole file is locked while one text goes in, so that two programs appending to it never
// interleave and a failed text is cut off without touching another's. Another holder is
// waited for a little, never for good.
constexpr std::string_view kInUse = "In use by another program";

std::string lock_file(HANDLE h, const LockWait& wait = {}) {
    // 10 ms apart, at least once.
    const int tries = std::max(1, static_cast<int>(wait.seconds * 100));
    for (int i = 0; i < tries; ++i) {
        if (i > 0 && wait.meanwhile) wait.meanwhile();
        OVERLAPPED whole{};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                       MAXDWORD, &whole))
            return "";
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return "";
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return error_text(error);
        Sleep(10);
    }
    return std::string(kInUse);
}

void unlock_file(HANDLE h) {
    OVERLAPPED whole{};
    UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
}

// Puts the file back as it was before the text; the error that made it necessary stays the
// one reported.
void cut_back(HANDLE h, LARGE_INTEGER size) {
    if (SetFilePointerEx(h, size, nullptr, FILE_BEGIN)) SetEndOfFile(h);
    FlushFileBuffers(h);
}

std::string write_all(HANDLE h, std::string_view text) {
    while (!text.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(h, text.data(), chunk, &written, nullptr)) return last_error();
        if (written == 0) return error_text(ERROR_WRITE_FAULT);
        text.remove_prefix(written);
    }
    return "";
}

struct Unlocker {
    HANDLE h;
    ~Unlocker() { unlock_file(h); }
};

// Appends to a regular file open for writing and locked by the caller: whole, on disk, or cut
// back to the size it had.
std::string write_locked(HANDLE h, std::string_view text) {
    LARGE_INTEGER before{}, zero{};
    if (!GetFileSizeEx(h, &before) || !SetFilePointerEx(h, zero, nullptr, FILE_END))
        return last_error();
    if (std::string why = write_all(h, text); !why.empty()) {
        cut_back(h, before);
        return why;
    }
    if (!FlushFileBuffers(h)) {
        const std::string why = last_error();
        cut_back(h, before);
        return why;
    }
    return "";
}

// Appends to a regular file open for writing: locked while the text goes in at its end.
std::string append_whole(HANDLE h, std::string_view text, const LockWait& wait = {}) {
    if (std::string why = lock_file(h, wait); !why.empty()) return why;
    Unlocker unlocker{h};
    return write_locked(h, text);
}

std::string read_from_start(HANDLE h, std::string& text) {
    // Room for the whole file at once: grown by doubling, a card of megabytes was held three
    // times over for a moment.
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0)
        text.reserve(text.size() + static_cast<size_t>(size.QuadPart));
    char buffer[65536];
    ULONGLONG at = 0;
    for (;;) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) return "";
            return last_error();
        }
        if (got == 0) return "";
        text.append(buffer, got);
        at += got;
    }
}

struct Closer {
    HANDLE h;
    ~Closer() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// A new order-sheet file is readable by the user alone, as a sheet may carry a card number:
// its only entry grants the user running the program every right.
struct OwnerOnly {
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    std::array<BYTE, 512> user_bytes{};
    std::array<BYTE, 512> acl_bytes{};
    bool ready = false;

    OwnerOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        const bool got = GetTokenInformation(token, TokenUser, user_bytes.data(),
                                             static_cast<DWORD>(user_bytes.size()), &size);
        CloseHandle(token);
        if (!got) return;
        PSID user = reinterpret_cast<TOKEN_USER*>(user_bytes.data())->User.Sid;
        ACL* acl = reinterpret_cast<ACL*>(acl_bytes.data());
        ready = InitializeAcl(acl, static_cast<DWORD>(acl_bytes.size()), ACL_REVISION) &&
                AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) &&
                InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
                SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    SECURITY_ATTRIBUTES* get() { return ready ? &attributes : nullptr; }
};

constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

namespace {

// Opens for appending (made readable by its owner alone when new) and appends. `own`: the
// file the program chose, never taken through a link (a reparse point) or with another name.
std::string append_at(const std::string& path, std::string_view text, const LockWait& wait,
                      bool own, bool& not_ours) {
    not_ours = false;
    if (std::string why = not_a_file_at(path); !why.empty()) return why;
    const std::wstring name = wide(path);
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShare, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        OwnerOnly owner_only;
        h = CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShare,
                        owner_only.get(), CREATE_NEW, flags, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            h = CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShare, nullptr,
                            OPEN_EXISTING, flags, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return last_error();
    Closer closer{h};
    if (std::string why = not_a_file(h); !why.empty()) return why;
    if (own) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(h, &info)) {
            not_ours = true;
            if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "Is a symbolic link";
            if (info.nNumberOfLinks > 1) return "Has another name (a hard link)";
            not_ours = false;
        }
    }
    if (std::string why = append_whole(h, text, wait); !why.empty()) {
        not_ours = own && why == kInUse;
        return why;
    }
    closer.h = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) return last_error();
    return "";
}

}  // namespace

std::string append_to_file(const std::string& path, std::string_view text, const LockWait& wait) {
    bool not_ours = false;
    return append_at(path, text, wait, false, not_ours);
}

std::string append_to_own_file(const std::string& path, std::string_view text, const LockWait& wait,
                               bool& not_ours) {
    return append_at(path, text, wait, true, not_ours);
}

AppendFile::Opened AppendFile::open(const std::string& path, bool make) {
    Opened out;
    if (names_a_device(path)) {
        out.error = path + " is not a regular file";
        return out;
    }
    const std::wstring name = wide(path);
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
    HANDLE h = CreateFileW(name.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND && make) {
        h = CreateFileW(name.c_str(), kAccess, kShare, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        out.made = h != INVALID_HANDLE_VALUE;
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            h = CreateFileW(name.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder cannot be opened as a file at all.
        out.error = error == ERROR_ACCESS_DENIED && !not_a_file_at(path).empty()
                        ? path + " is not a regular file"
                        : "cannot open " + path + ": " + error_text(error);
        return out;
    }
    Closer closer{h};
    if (!not_a_file(h).empty()) {
        out.error = path + " is not a regular file";
        return out;
    }
    closer.h = INVALID_HANDLE_VALUE;
    out.file.reset(new AppendFile(reinterpret_cast<Handle>(h), path));
    return out;
}

AppendFile::~AppendFile() {
    if (handle_of(handle_) != INVALID_HANDLE_VALUE) CloseHandle(handle_of(handle_));
}

std::string AppendFile::read_all(std::string& text) const {
    return read_from_start(handle_of(handle_), text);
}

std::string AppendFile::append(std::string_view text) {
    return append_whole(handle_of(handle_), text);
}

// The file held is let go before it is replaced (below): nothing is left to read of it after.
bool AppendFile::look_back() {
    return false;
}

// The same file is the same volume and the same file index.
static FileStamp stamp_of_handle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return {};
    auto wide_number = [](DWORD high, DWORD low) {
        return static_cast<uint64_t>(high) << 32 | low;
    };
    return {true, info.dwVolumeSerialNumber, wide_number(info.nFileIndexHigh, info.nFileIndexLow),
            wide_number(info.nFileSizeHigh, info.nFileSizeLow),
            static_cast<int64_t>(wide_number(info.ftLastWriteTime.dwHighDateTime,
                                             info.ftLastWriteTime.dwLowDateTime))};
}

FileStamp stamp_of(const std::string& path) {
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, kShare, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    const FileStamp stamp = stamp_of_handle(h);
    CloseHandle(h);
    return stamp;
}

void AppendFile::stamp_held(std::optional<uint64_t> known) {
    left_ = stamp_of_handle(handle_of(handle_));
    if (!known || left_.size != *known) left_ = {};
}

bool AppendFile::is_at(const std::string& path) const {
    BY_HANDLE_FILE_INFORMATION held{}, there{};
    if (!GetFileInformationByHandle(handle_of(handle_), &held)) return false;
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, kShare, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool read = GetFileInformationByHandle(h, &there);
    CloseHandle(h);
    // wine forgets the volume of a file renamed while open, giving 0; the index still tells.
    const bool same_volume =
        held.dwVolumeSerialNumber == there.dwVolumeSerialNumber || held.dwVolumeSerialNumber == 0;
    return read && same_volume && held.nFileIndexHigh == there.nFileIndexHigh &&
           held.nFileIndexLow == there.nFileIndexLow;
}

FileChange AppendFile::append_after(const std::function<std::string(std::string_view)>& more) {
    const HANDLE h = handle_of(handle_);
    if (std::string why = lock_file(h); !why.empty()) return {FileChange::failed, why};
    Unlocker unlocker{h};
    if (!is_at(path_)) return {FileChange::moved, ""};
    std::string held;
    if (std::string why = read_from_start(h, held); !why.empty()) return {FileChange::failed, why};
    const std::string bytes = more(held);
    if (!bytes.empty())
        if (std::string why = write_locked(h, bytes); !why.empty())
            return {FileChange::failed, why};
    stamp_held(held.size() + bytes.size());
    return {};
}

// Windows renames a file over one held open only where every holder allows it; the file held
// here is let go first, the new one written beside it and moved over, and the path opened
// again.
FileChange AppendFile::replace_after(
    const std::function<std::optional<std::string>(std::string_view)>& change,
    std::string* written) {
    HANDLE h = handle_of(handle_);
    std::optional<std::string> next;
    {
        if (std::string why = lock_file(h); !why.empty()) return {FileChange::failed, why};
        Unlocker unlocker{h};
        if (!is_at(path_)) return {FileChange::moved, ""};
        // A new file would take the other name's file away from it.
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1)
            return {FileChange::failed,
                    "the file has another name (a hard link), which writing it anew would part "
                    "from it"};
        std::string held;
        if (std::string why = read_from_start(h, held); !why.empty())
            return {FileChange::failed, why};
        next = change(held);
        if (!next) stamp_held(held.size());
    }
    if (!next) return {};
    CloseHandle(h);
    handle_ = reinterpret_cast<Handle>(INVALID_HANDLE_VALUE);
    const std::string why = replace_file(path_, *next);
    Opened again = open(path_);
    if (again.file) {
        handle_ = again.file->handle_;
        again.file->handle_ = reinterpret_cast<Handle>(INVALID_HANDLE_VALUE);
    }
    if (!why.empty()) return {FileChange::failed, why};
    if (!again.file) return {FileChange::failed, again.error};
    stamp_held(next->size());
    if (written) *written = std::move(*next);
    return {};
}

std::string replace_file(const std::string& path, std::string_view text) {
    if (std::string why = not_a_file_at(path); !why.empty()) return why;
    // The new file beside the old one, so that the rename stays on one volume.
    std::wstring name;
    HANDLE h = INVALID_HANDLE_VALUE;
    const bool fresh = GetFileAttributesW(wide(path).c_str()) == INVALID_FILE_ATTRIBUTES;
    OwnerOnly owner_only;
    for (unsigned n = GetCurrentProcessId() * 7919u, tries = 0;
         h == INVALID_HANDLE_VALUE && tries < 100; ++tries, n = n * 1103515245u + 12345u) {
        name = wide(path + ".new-" + std::to_string(n % 1000000));
        h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, fresh ? owner_only.get() : nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return last_error();
    }
    if (h == INVALID_HANDLE_VALUE) return error_text(ERROR_FILE_EXISTS);
    auto undo = [&](std::string why) {
        DeleteFileW(name.c_str());
        return why;
    };
    std::string why = write_all(h, text);
    if (why.empty() && !FlushFileBuffers(h)) why = last_error();
    if (!CloseHandle(h) && why.empty()) why = last_error();
    if (!why.empty()) return undo(why);
    if (!MoveFileExW(name.c_str(), wide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return undo(last_error());
    return "";
}

std::FILE* open_to_read(const std::string& path, std::string& why) {
    if (std::string not_file = not_a_file_at(path); !not_file.empty()) {
        why = not_file;
        return nullptr;
    }
    std::FILE* file = _wfopen(wide(path).c_str(), L"rb");
    if (!file) {
        why = std::strerror(errno);
        return nullptr;
    }
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (std::string not_file = not_a_file(h); !not_file.empty()) {
        why = not_file;
        std::fclose(file);
        return nullptr;
    }
    return file;
}

void remove_file(const std::string& path) {
    DeleteFileW(wide(path).c_str());
}

// A folder's entries are in the file system's journal once the call that made them returns;
// Windows has no call to flush a folder.
void sync_folder_of(const std::string&) {}

}  // namespace pc
