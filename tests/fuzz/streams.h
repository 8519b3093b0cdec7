#pragma once
// The fuzz targets' standard streams: what a program writes, kept to be read back, and an
// input made of the fuzzer's bytes.
#include <stdio.h>
#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

#ifdef _WIN32
// Windows' C library has no streams in memory: a temporary file, removed when it is closed.
inline FILE* scratch_stream() {
    wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, dir) || !GetTempFileNameW(dir, L"hcf", 0, name)) abort();
    FILE* f = _wfopen(name, L"w+bD");
    if (!f) abort();
    return f;
}

class Capture {
  public:
    Capture() : file_(scratch_stream()) {}
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    ~Capture() { fclose(file_); }
    FILE* file() const { return file_; }
    std::string text() {
        fflush(file_);
        std::string out(static_cast<size_t>(ftell(file_)), '\0');
        rewind(file_);
        out.resize(fread(out.data(), 1, out.size(), file_));
        fseek(file_, 0, SEEK_END);
        return out;
    }

  private:
    FILE* file_;
};

inline FILE* input_stream(std::span<const uint8_t> data) {
    FILE* in = scratch_stream();
    if (fwrite(data.data(), 1, data.size(), in) != data.size()) abort();
    rewind(in);
    return in;
}
#else
// What a stream written with stdio holds, kept in memory.
class Capture {
  public:
    Capture() : file_(open_memstream(&buffer_, &size_)) {}
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    ~Capture() {
        if (file_) fclose(file_);
        free(buffer_);
    }
    FILE* file() const { return file_; }
    std::string text() {
        fflush(file_);
        return std::string(buffer_, size_);
    }

  private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    FILE* file_;
};

inline FILE* input_stream(std::span<const uint8_t> data) {
    // fmemopen wants a buffer even for an empty file.
    static char empty[1];
    void* bytes = data.empty() ? static_cast<void*>(empty) : const_cast<uint8_t*>(data.data());
    return fmemopen(bytes, data.size(), "rb");
}
#endif

}  // namespace fuzz
