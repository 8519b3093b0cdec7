// A file another program holds open without sharing it (a spreadsheet with the card open, an
// editor with the sheets): every way the programs open a file says so in the words its user
// knows, "open in another program", rather than "Permission denied" or "Sharing violation".
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "card/history_file.h"
#include "card/rate_file.h"
#include "harness/deliverable.h"
#include "pc/files/append_file.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kElsewhere = "open in another program";

// Open as a program that shares nothing has it; `share` what it lets others do.
struct HeldOpen {
    HANDLE h;
    HeldOpen(const fs::path& p, DWORD share) {
        h = CreateFileW(p.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                        OPEN_ALWAYS, 0, nullptr);
    }
    ~HeldOpen() { CloseHandle(h); }
};

std::string errors_of(const std::function<void(std::FILE*)>& run) {
    std::FILE* err = std::tmpfile();
    run(err);
    std::string text;
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;) text += static_cast<char>(c);
    std::fclose(err);
    return text;
}

class SharingViolation : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = fs::temp_directory_path() / ("held_open_test_" + std::to_string(stamp));
        ASSERT_TRUE(fs::create_directory(dir));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path file(const char* name, const std::string& text) {
        const fs::path p = dir / name;
        std::FILE* f = _wfopen(p.wstring().c_str(), L"wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return p;
    }
    fs::path dir;
};

TEST_F(SharingViolation, EveryWayAFileIsOpenedNamesIt) {
    const fs::path held = file("held.csv", "race,horse_name\n");
    const HeldOpen other(held, 0);
    ASSERT_NE(other.h, INVALID_HANDLE_VALUE);
    const std::string path = held.string();
    const card::CardRules& rules = *harness::deliverable().card_rules;
    struct Way {
        const char* what;
        std::string said;
    } const ways[] = {
        {"a card read",
         [&] {
             std::string why;
             std::FILE* f = pc::open_to_read(path, why);
             if (f) std::fclose(f);
             return why;
         }()},
        {"a sheet appended", pc::append_to_file(path, "sheet\n")},
        {"a card kept", pc::AppendFile::open(path).error},
        {"a file replaced", pc::replace_file(path, "new\n")},
        {"the weights",
         errors_of([&](std::FILE* err) { card::read_weights_file(path, rules, err); })},
        {"a history reported", errors_of([&](std::FILE* err) {
             const std::string paths[] = {path};
             card::report_files(paths, {}, rules, stdin, stdout, err);
         })},
        {"a card rated",
         errors_of([&](std::FILE* err) { card::rate_file(path, {}, rules, stdin, stdout, err); })},
    };
    for (const Way& w : ways) {
        EXPECT_NE(w.said.find(kElsewhere), std::string::npos) << w.what << ": " << w.said;
        EXPECT_EQ(w.said.find("ermission"), std::string::npos) << w.what << ": " << w.said;
        EXPECT_EQ(w.said.find("haring"), std::string::npos) << w.what << ": " << w.said;
    }
}

// A program that lets others read and write but not delete (as many editors keep a file):
// the card is read, and only its replacement is refused, in the same words.
TEST_F(SharingViolation, AFileThatMayNotBeReplacedSaysSoToo) {
    const fs::path held = file("card.csv", "text\n");
    const HeldOpen other(held, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(other.h, INVALID_HANDLE_VALUE);
    std::string why;
    std::FILE* f = pc::open_to_read(held.string(), why);
    ASSERT_NE(f, nullptr) << why;
    std::fclose(f);
    EXPECT_EQ(pc::replace_file(held.string(), "new\n"), kElsewhere);
}

}  // namespace
