#include "pc/files/whole_texts.h"

#include <algorithm>

namespace pc {

std::string lock_file(Handle h, const LockWait& wait) {
    // 10 ms apart, at least once.
    const int tries = std::max(1, static_cast<int>(wait.seconds * 100));
    for (int i = 0; i < tries; ++i) {
        if (i > 0 && wait.meanwhile) wait.meanwhile();
        std::string why;
        switch (try_lock(h, why)) {
            case LockTry::taken:
                return "";
            case LockTry::failed:
                return why;
            case LockTry::busy:
                break;
        }
        pause_for_lock();
    }
    return std::string(kInUse);
}

FileChange lock_and_read(const AppendFile& file, Handle h, std::string& held,
                         std::optional<Unlocker>& lock) {
    if (std::string why = lock_file(h); !why.empty()) return {FileChange::failed, why};
    lock.emplace(h);
    // Checked under the lock: a replacement made by one of us holds it while it renames.
    if (!file.is_at(file.path())) return {FileChange::moved, ""};
    if (std::string why = read_from_start(h, held); !why.empty()) return {FileChange::failed, why};
    return {};
}

std::string append_whole(const FileCalls& calls, Handle h, std::string_view text,
                         const LockWait& wait) {
    if (std::string why = lock_file(h, wait); !why.empty()) return why;
    Unlocker unlocker{h};
    return append_locked(calls, h, text);
}

FileCalls::Error write_all(const FileCalls& calls, Handle h, std::string_view text) {
    while (!text.empty()) {
        size_t written = 0;
        if (const FileCalls::Error e = calls.write(h, text, written)) return e;
        if (written == 0) return FileCalls::kNothingWritten;
        text.remove_prefix(std::min(written, text.size()));
    }
    return 0;
}

std::string append_locked(const FileCalls& calls, Handle h, std::string_view text) {
    uint64_t before = 0;
    if (const FileCalls::Error e = calls.size(h, before)) return FileCalls::error_text(e);
    FileCalls::Error failed = write_all(calls, h, text);
    if (!failed) failed = calls.sync(h);
    if (!failed) return "";
    // The file put back as it was; the error that made it necessary is the one said, and a
    // file that cannot be put back is said to hold a part of the text.
    std::string why = FileCalls::error_text(failed);
    FileCalls::Error undone = calls.truncate(h, before);
    if (!undone) undone = calls.sync(h);
    if (undone)
        why += "; the file keeps a part of the text, as it could not be cut back (" +
               FileCalls::error_text(undone) + ")";
    return why;
}

std::string write_new(const FileCalls& calls, Handle h, std::string_view text) {
    FileCalls::Error failed = write_all(calls, h, text);
    if (!failed) failed = calls.sync(h);
    return failed ? FileCalls::error_text(failed) : "";
}

// ---- what a file does alike on every system ---------------------------------------------

std::string append_to_file(const std::string& path, std::string_view text, const LockWait& wait,
                           const FileCalls& calls) {
    bool not_ours = false;
    return append_at(path, text, wait, false, not_ours, calls);
}

std::string append_to_own_file(const std::string& path, std::string_view text, const LockWait& wait,
                               bool& not_ours, const FileCalls& calls) {
    return append_at(path, text, wait, true, not_ours, calls);
}

std::string AppendFile::read_all(std::string& text) const {
    return read_from_start(handle_, text);
}

std::string AppendFile::append(std::string_view text) {
    return append_whole(*calls_, handle_, text);
}

FileChange AppendFile::append_after(const std::function<std::string(std::string_view)>& more) {
    std::optional<Unlocker> lock;
    std::string held;
    const FileChange read = lock_and_read(*this, handle_, held, lock);
    if (read.outcome != FileChange::done) return read;
    // What programs that take no lock appended to the files this one replaced goes in first.
    if (carry_formers(false)) {
        held.clear();
        if (std::string why = read_from_start(handle_, held); !why.empty())
            return {FileChange::failed, why};
    }
    const std::string bytes = more(held);
    if (!bytes.empty())
        if (std::string why = append_locked(*calls_, handle_, bytes); !why.empty())
            return {FileChange::failed, why};
    stamp_held(held.size() + bytes.size());
    return {};
}

}  // namespace pc
