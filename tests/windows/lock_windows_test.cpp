// The file service on Windows, where a lock is held by a handle: a text waits for another
// holder of the file's lock, and gives up on one that keeps it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "pc/files/append_file.h"

namespace {

namespace fs = std::filesystem;

struct HeldLock {
    HANDLE h;
    explicit HeldLock(const fs::path& p) {
        h = CreateFileW(p.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
        OVERLAPPED whole{};
        LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
    }
    void release() {
        OVERLAPPED whole{};
        UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
    }
    ~HeldLock() { CloseHandle(h); }
};

TEST(FileLock, ATextWaitsForAnotherHolderAndGivesUpOnOneThatKeepsIt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path dir = fs::temp_directory_path() / ("lock_test_" + std::to_string(stamp));
    ASSERT_TRUE(fs::create_directory(dir));
    const fs::path sheets = dir / "sheets.txt";
    {
        HeldLock other(sheets);
        std::thread later([&] {
            Sleep(200);
            other.release();
        });
        EXPECT_EQ(pc::append_to_file(sheets.string(), "sheet\n"), "");
        later.join();
    }
    {
        HeldLock keeps(sheets);
        EXPECT_EQ(pc::append_to_file(sheets.string(), "another\n"), "In use by another program");
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
