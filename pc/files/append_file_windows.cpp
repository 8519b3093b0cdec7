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
#include "pc/files/whole_texts.h"
#include "pc/quoted.h"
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

}  // namespace

// The whole file is locked while one text goes in, so that two programs appending to it never
// interleave and a failed text is cut off without touching another's.
LockTry try_lock(Handle handle, std::string& why) {
    OVERLAPPED whole{};
    if (LockFileEx(handle_of(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   MAXDWORD, MAXDWORD, &whole))
        return LockTry::taken;
    const DWORD error = GetLastError();
    // Where the file system has no locks, the single append has to do.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return LockTry::taken;
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return LockTry::busy;
    why = error_text(error);
    return LockTry::failed;
}

void pause_for_lock() {
    Sleep(10);
}

void unlock(Handle handle) {
    OVERLAPPED whole{};
    UnlockFileEx(handle_of(handle), 0, MAXDWORD, MAXDWORD, &whole);
}

std::string read_from_start(Handle handle, std::string& text) {
    const HANDLE h = handle_of(handle);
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

namespace {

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

// Opens for appending (made readable by its owner alone when new) and appends. `own`: the
// file the program chose, never taken through a link (a reparse point) or with another name.
std::string append_at(const std::string& path, std::string_view text, const LockWait& wait,
                      bool own, bool& not_ours, const FileCalls& calls) {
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
    if (std::string why = append_whole(calls, reinterpret_cast<Handle>(h), text, wait);
        !why.empty()) {
        not_ours = own && why == kInUse;
        return why;
    }
    // The text is on disk already: what closing says can no longer take it back.
    closer.h = INVALID_HANDLE_VALUE;
    calls.close(reinterpret_cast<FileCalls::Handle>(h));
    return "";
}

AppendFile::Opened AppendFile::open(const std::string& path, bool make, const FileCalls& calls) {
    Opened out;
    if (names_a_device(path)) {
        out.error = escaped(path, 4096) + " is not a regular file";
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
                        ? escaped(path, 4096) + " is not a regular file"
                        : "cannot open " + escaped(path, 4096) + ": " + error_text(error);
        return out;
    }
    Closer closer{h};
    if (!not_a_file(h).empty()) {
        out.error = escaped(path, 4096) + " is not a regular file";
        return out;
    }
    closer.h = INVALID_HANDLE_VALUE;
    out.file.reset(new AppendFile(reinterpret_cast<Handle>(h), path, calls));
    return out;
}

AppendFile::~AppendFile() {
    if (handle_of(handle_) != INVALID_HANDLE_VALUE) CloseHandle(handle_of(handle_));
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

// The file held is let go before it is replaced (below): nothing is left to read of it after.
bool AppendFile::carry_formers(bool) {
    return false;
}

bool AppendFile::look_back() {
    return false;
}

// The same file is the same volume and the same file index.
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

// Windows renames a file over one held open only where every holder allows it; the file held
// here is let go first, the new one written beside it and moved over, and the path opened
// again.
FileChange AppendFile::replace_after(
    const std::function<std::optional<std::string>(std::string_view)>& change,
    std::string* written) {
    HANDLE h = handle_of(handle_);
    std::optional<std::string> next;
    {
        std::optional<Unlocker> lock;
        std::string held;
        const FileChange read = lock_and_read(*this, handle_, held, lock);
        if (read.outcome != FileChange::done) return read;
        // A new file would take the other name's file away from it.
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1)
            return {FileChange::failed,
                    "the file has another name (a hard link), which writing it anew would part "
                    "from it"};
        next = change(held);
        if (!next) stamp_held(held.size());
    }
    if (!next) return {};
    CloseHandle(h);
    handle_ = reinterpret_cast<Handle>(INVALID_HANDLE_VALUE);
    const std::string why = replace_file(path_, *next, *calls_);
    Opened again = open(path_, true, *calls_);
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

std::string replace_file(const std::string& path, std::string_view text, const FileCalls& calls) {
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
    const auto handle = reinterpret_cast<FileCalls::Handle>(h);
    std::string why = write_new(calls, handle, text);
    if (const FileCalls::Error e = calls.close(handle); e && why.empty()) why = error_text(e);
    if (!why.empty()) return undo(why);
    const std::u16string temp(name.begin(), name.end());
    if (const FileCalls::Error e = calls.rename(utf8_from_utf16(temp), path))
        return undo(error_text(e));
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

// ---- the system's calls ---------------------------------------------------------------------

// Each write at the end of the file, as the POSIX systems' O_APPEND has it, in pieces of at
// most a megabyte.
FileCalls::Error FileCalls::write(Handle handle, std::string_view bytes, size_t& written) const {
    const HANDLE h = handle_of(handle);
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
    DWORD got = 0;
    if (!SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_END) ||
        !WriteFile(h, bytes.data(), chunk, &got, nullptr))
        return static_cast<Error>(GetLastError());
    if (got == 0) return ERROR_WRITE_FAULT;
    written = got;
    return 0;
}

FileCalls::Error FileCalls::sync(Handle handle) const {
    return FlushFileBuffers(handle_of(handle)) ? 0 : static_cast<Error>(GetLastError());
}

FileCalls::Error FileCalls::size(Handle handle, uint64_t& bytes) const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(handle), &size)) return static_cast<Error>(GetLastError());
    bytes = static_cast<uint64_t>(size.QuadPart);
    return 0;
}

FileCalls::Error FileCalls::truncate(Handle handle, uint64_t bytes) const {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(bytes);
    const HANDLE h = handle_of(handle);
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        return static_cast<Error>(GetLastError());
    return 0;
}

FileCalls::Error FileCalls::rename(const std::string& from, const std::string& to) const {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : static_cast<Error>(GetLastError());
}

// Windows has no call that swaps two names at once: a rename does.
FileCalls::Error FileCalls::exchange(const std::string&, const std::string&) const {
    return ERROR_NOT_SUPPORTED;
}

FileCalls::Error FileCalls::close(Handle handle) const {
    return CloseHandle(handle_of(handle)) ? 0 : static_cast<Error>(GetLastError());
}

std::string FileCalls::error_text(Error e) {
    if (e == kNothingWritten) return "nothing more could be written";
    return pc::error_text(static_cast<DWORD>(e));
}

const FileCalls& FileCalls::system() {
    static const FileCalls calls;
    return calls;
}

// A folder's entries are in the file system's journal once the call that made them returns;
// Windows has no call to flush a folder.
void sync_folder_of(const std::string&) {}

}  // namespace pc
