#pragma once
// The steps of a text that goes into a file whole or not at all, the same on every system, and
// the few each system gives them (append_file.cpp, append_file_windows.cpp): a whole file
// locked against other programs, read from its start, and appended to by its path.
#include <optional>
#include <string>
#include <string_view>

#include "pc/files/append_file.h"
#include "pc/files/file_calls.h"

namespace pc {

using Handle = FileCalls::Handle;

// What the system's lock of a whole file says at one try.
enum class LockTry { taken, busy, failed };
// `why` says what failed.
LockTry try_lock(Handle h, std::string& why);
void unlock(Handle h);
// The pause between two tries of a lock another program holds.
void pause_for_lock();
std::string read_from_start(Handle h, std::string& text);
// Opens the file at path for appending and appends the text, as append_to_file and
// append_to_own_file say (`own`).
std::string append_at(const std::string& path, std::string_view text, const LockWait& wait,
                      bool own, bool& not_ours, const FileCalls& calls);

// ---- the steps every system takes ------------------------------------------------------

// What a lock held by another program longer than waited is called.
inline constexpr std::string_view kInUse = "In use by another program";

// The whole file locked: another holder is waited for as `wait` says, tried 10 ms apart,
// never for good. Empty when it is ours, otherwise why not.
std::string lock_file(Handle h, const LockWait& wait = {});

struct Unlocker {
    explicit Unlocker(Handle held) : h(held) {}
    Unlocker(const Unlocker&) = delete;
    Unlocker& operator=(const Unlocker&) = delete;
    ~Unlocker() { unlock(h); }
    Handle h;
};

// The whole file held locked (`lock` holds it from here on) and read from its start into
// `held`, where its path still names it: done, moved, or failed with the reason.
FileChange lock_and_read(const AppendFile& file, Handle h, std::string& held,
                         std::optional<Unlocker>& lock);

// Writes all of the text, however few bytes each write takes; the error that stopped it.
FileCalls::Error write_all(const FileCalls& calls, Handle h, std::string_view text);

// Appends to a file locked by the caller: whole and on disk, or cut back to the size it had.
// Empty when it worked, otherwise the reason.
std::string append_locked(const FileCalls& calls, Handle h, std::string_view text);

// The same, the file locked for it.
std::string append_whole(const FileCalls& calls, Handle h, std::string_view text,
                         const LockWait& wait = {});

// The whole text into a new file, on disk; empty, or the reason.
std::string write_new(const FileCalls& calls, Handle h, std::string_view text);

}  // namespace pc
