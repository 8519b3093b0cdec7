#include "pc/files/whole_texts.h"

#include <algorithm>

namespace pc {

FileCalls::Error write_all(const FileCalls& calls, FileCalls::Handle h, std::string_view text) {
    while (!text.empty()) {
        size_t written = 0;
        if (const FileCalls::Error e = calls.write(h, text, written)) return e;
        if (written == 0) return FileCalls::kNothingWritten;
        text.remove_prefix(std::min(written, text.size()));
    }
    return 0;
}

std::string append_locked(const FileCalls& calls, FileCalls::Handle h, std::string_view text) {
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

std::string write_new(const FileCalls& calls, FileCalls::Handle h, std::string_view text) {
    FileCalls::Error failed = write_all(calls, h, text);
    if (!failed) failed = calls.sync(h);
    return failed ? FileCalls::error_text(failed) : "";
}

}  // namespace pc
