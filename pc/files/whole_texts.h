#pragma once
// The steps of a text that goes into a file whole or not at all, the same on every system:
// written to its end, on disk, or the file cut back to what it held.
#include <string>
#include <string_view>

#include "pc/files/file_calls.h"

namespace pc {

// Writes all of the text, however few bytes each write takes; the error that stopped it.
FileCalls::Error write_all(const FileCalls& calls, FileCalls::Handle h, std::string_view text);

// Appends to a file locked by the caller: whole and on disk, or cut back to the size it had.
// Empty when it worked, otherwise the reason.
std::string append_locked(const FileCalls& calls, FileCalls::Handle h, std::string_view text);

// The whole text into a new file, on disk; empty, or the reason.
std::string write_new(const FileCalls& calls, FileCalls::Handle h, std::string_view text);

}  // namespace pc
