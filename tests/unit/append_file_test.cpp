// The file service on this system: texts appended whole, files replaced whole, only regular
// files written to, and a file told apart from another put at its path.
#include "pc/files/append_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct FileService : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = fs::temp_directory_path() / ("append_file_test_" + std::to_string(stamp));
        ASSERT_TRUE(fs::create_directory(dir));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
};

TEST_F(FileService, TextsGoInWholeAfterWhatTheFileHeld) {
    const std::string sheets = path("sheets.txt");
    EXPECT_EQ(pc::append_to_file(sheets, "first\n"), "");
    EXPECT_EQ(pc::append_to_file(sheets, "second\r\nthird\n"), "");
    EXPECT_EQ(slurp(sheets), "first\nsecond\r\nthird\n");

    auto opened = pc::AppendFile::open(path("card.csv"));
    ASSERT_TRUE(opened.file) << opened.error;
    EXPECT_TRUE(opened.made);
    EXPECT_EQ(opened.file->append("race,name\r\n"), "");
    EXPECT_EQ(opened.file->append("1,A\r\n"), "");
    std::string text;
    EXPECT_EQ(opened.file->read_all(text), "");
    EXPECT_EQ(text, "race,name\r\n1,A\r\n");
    opened.file.reset();
    auto again = pc::AppendFile::open(path("card.csv"));
    ASSERT_TRUE(again.file) << again.error;
    EXPECT_FALSE(again.made);
}

TEST_F(FileService, OnlyARegularFileTakesAText) {
    fs::create_directory(dir / "folder");
    EXPECT_EQ(pc::append_to_file(path("folder"), "sheet\n"), "Is a directory");
    EXPECT_EQ(pc::replace_file(path("folder"), "card\n"), "Is a directory");
    EXPECT_FALSE(pc::AppendFile::open(path("folder")).file);
#ifdef _WIN32
    // The names DOS reserved are devices in every folder, with any extension.
    for (const char* device : {"NUL", "nul.txt", "COM1", "CON"})
        EXPECT_EQ(pc::append_to_file(path(device), "sheet\n"), "Is a device") << device;
    EXPECT_FALSE(pc::AppendFile::open(path("AUX")).file);
#else
    EXPECT_EQ(pc::append_to_file("/dev/null", "sheet\n"), "Is a device");
#endif
}

TEST_F(FileService, AReplacedFileIsTheWholeNewTextAndNothingIsLeftBesideIt) {
    const std::string card = path("card.csv");
    EXPECT_EQ(pc::replace_file(card, "race,name\n1,A\n"), "");
    EXPECT_EQ(slurp(card), "race,name\n1,A\n");
    EXPECT_EQ(pc::replace_file(card, "race,name\n2,B\n"), "");
    EXPECT_EQ(slurp(card), "race,name\n2,B\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(FileService, AFileHeldOpenKnowsWhetherItIsStillAtItsPath) {
    const std::string card = path("card.csv");
    auto opened = pc::AppendFile::open(card);
    ASSERT_TRUE(opened.file) << opened.error;
    EXPECT_TRUE(opened.file->is_at(card));
    EXPECT_FALSE(opened.file->is_at(path("other.csv")));
    // The file renamed away, as an editor's save does, and a new one put at its path.
    fs::rename(card, dir / "card.csv~");
    EXPECT_FALSE(opened.file->is_at(card));
    EXPECT_TRUE(opened.file->is_at(path("card.csv~")));
    EXPECT_EQ(pc::replace_file(card, "race,name\n"), "");
    EXPECT_FALSE(opened.file->is_at(card));
}

}  // namespace
