#include "pc/windows/console_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pc/windows/console_text.h"

namespace pc {
namespace {

// WriteConsoleW takes at most about 64 KB a call on older consoles: pieces of 16,384 units.
constexpr size_t kMostUnits = 16384;
// What the thread reads from the pipe at a time, and how much it gathers before it writes.
constexpr DWORD kReadBytes = 65536;
constexpr size_t kGatherBytes = 262144;
// A line written a byte at a time (the C library's formatted output to an unbuffered stream
// does that) comes into the pipe within microseconds: its end is waited for this many
// milliseconds at most before what there is of it is written.
constexpr int kLineWaitMillis = 20;

struct Pipe {
    HANDLE reader;
    HANDLE console;
};

void write_pieces(HANDLE console, ConsoleText& text, bool last) {
    for (const std::u16string& piece : text.take(kMostUnits, last)) {
        DWORD written = 0;
        WriteConsoleW(console, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr);
    }
}

// Bytes already in the pipe, without waiting.
DWORD waiting(HANDLE reader) {
    DWORD available = 0;
    if (!PeekNamedPipe(reader, nullptr, 0, nullptr, &available, nullptr)) return 0;
    return available;
}

bool read_into(HANDLE reader, ConsoleText& text, std::vector<char>& buffer, DWORD most) {
    DWORD got = 0;
    if (!ReadFile(reader, buffer.data(), std::min<DWORD>(most, kReadBytes), &got, nullptr) ||
        got == 0)
        return false;
    text.add({buffer.data(), got});
    return true;
}

// Until every writer has closed its end: what comes, gathered to the end of a line, to the
// console.
DWORD WINAPI copy_to_console(void* parameter) {
    const Pipe pipe = *static_cast<Pipe*>(parameter);
    delete static_cast<Pipe*>(parameter);
    ConsoleText text;
    std::vector<char> buffer(kReadBytes);
    bool open = true;
    while (open) {
        open = read_into(pipe.reader, text, buffer, kReadBytes);
        for (int waited = 0; open && text.pending() < kGatherBytes;) {
            if (const DWORD more = waiting(pipe.reader)) {
                open = read_into(pipe.reader, text, buffer, more);
            } else if (!text.at_line_end() && waited < kLineWaitMillis) {
                Sleep(1);
                ++waited;
            } else {
                break;
            }
        }
        write_pieces(pipe.console, text, !open);
    }
    return 0;
}

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

}  // namespace

ConsoleStreams::ConsoleStreams() {
    start();
}

void ConsoleStreams::start() {
    if (thread_) return;
    HANDLE handles[2];
    for (int i = 0; i < 2; ++i) {
        handles[i] = reinterpret_cast<HANDLE>(_get_osfhandle(i + 1));
        taken_[i] = is_console(handles[i]);
    }
    if (!taken_[0] && !taken_[1]) return;
    HANDLE reader = nullptr, writer = nullptr;
    if (!CreatePipe(&reader, &writer, nullptr, kReadBytes)) return;
    const int write_fd = _open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_WRONLY | _O_BINARY);
    if (write_fd < 0) {
        CloseHandle(reader);
        CloseHandle(writer);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        if (!taken_[i]) continue;
        // The console's own handle, kept under a descriptor of its own: the next line closes
        // the one it had.
        saved_[i] = _dup(i + 1);
        if (!console_ && saved_[i] >= 0)
            console_ = reinterpret_cast<HANDLE>(_get_osfhandle(saved_[i]));
        _dup2(write_fd, i + 1);
        // Every byte on its way at once, in the order written, as to the console itself.
        std::setvbuf(i == 0 ? stdout : stderr, nullptr, _IONBF, 0);
    }
    _close(write_fd);
    reader_ = reader;
    thread_ = CreateThread(nullptr, 0, copy_to_console, new Pipe{reader, console_}, 0, nullptr);
    if (!thread_) stop();
}

void ConsoleStreams::stop() {
    if (!taken_[0] && !taken_[1]) return;
    // The descriptors given back close the pipe's last writing ends: the thread writes what is
    // left and ends, and only then is the console's handle it writes to closed. A thread
    // already gone (the process ending from a control event) is not waited for, and the pipe
    // closed first so that no write waits for it.
    const HANDLE thread = static_cast<HANDLE>(thread_);
    const bool alive = thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
    if (!alive && reader_) CloseHandle(static_cast<HANDLE>(reader_));
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i)
        if (taken_[i]) saved_[i] >= 0 ? _dup2(saved_[i], i + 1) : _close(i + 1);
    if (alive) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(static_cast<HANDLE>(reader_));
    }
    if (thread) CloseHandle(thread);
    for (int i = 0; i < 2; ++i) {
        if (saved_[i] >= 0) _close(saved_[i]);
        saved_[i] = -1;
        taken_[i] = false;
    }
    thread_ = reader_ = console_ = nullptr;
}

}  // namespace pc
