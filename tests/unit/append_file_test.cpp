// The file service on this system: texts appended whole, files replaced whole, only regular
// files written to, and a file told apart from another put at its path.
#include "pc/files/append_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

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

// ---- every step made to fail -----------------------------------------------------------------

using pc::FileCalls;

// The system's errors a step fails with.
#ifdef _WIN32
constexpr FileCalls::Error kDiskFull = ERROR_DISK_FULL, kTooLarge = ERROR_FILE_TOO_LARGE,
                           kIo = ERROR_WRITE_FAULT, kOtherDisk = ERROR_NOT_SAME_DEVICE,
                           kDenied = ERROR_ACCESS_DENIED;
#else
constexpr FileCalls::Error kDiskFull = ENOSPC, kTooLarge = EFBIG, kIo = EIO, kOtherDisk = EXDEV,
                           kDenied = EACCES;
#endif

// One step of the file service made to go wrong: the nth call of a kind fails with `error`
// (0: every write takes at most `most` bytes and says nothing, which is no failure at all).
// Writes before it take at most `most` bytes too, as a disk filling up would have them.
struct Fault {
    enum Step { none, write, sync, truncate, rename, close } step = none;
    int nth = 1;
    FileCalls::Error error = 0;
    size_t most = 0;  // 0: no bound
};

class FaultyCalls : public FileCalls {
  public:
    explicit FaultyCalls(std::vector<Fault> faults) : faults_(std::move(faults)) {}

    Error write(Handle h, std::string_view bytes, size_t& written) const override {
        if (const Error e = fails(Fault::write)) return e;
        for (const Fault& f : faults_)
            if (f.most > 0 && bytes.size() > f.most) bytes = bytes.substr(0, f.most);
        return system().write(h, bytes, written);
    }
    Error sync(Handle h) const override {
        if (const Error e = fails(Fault::sync)) return e;
        return system().sync(h);
    }
    Error size(Handle h, uint64_t& bytes) const override { return system().size(h, bytes); }
    Error truncate(Handle h, uint64_t bytes) const override {
        if (const Error e = fails(Fault::truncate)) return e;
        return system().truncate(h, bytes);
    }
    Error rename(const std::string& from, const std::string& to) const override {
        if (const Error e = fails(Fault::rename)) return e;
        return system().rename(from, to);
    }
    // Two names swapped at once is the renaming step where the system has it.
    Error exchange(const std::string& a, const std::string& b) const override {
        if (const Error e = fails(Fault::rename)) return e;
        return system().exchange(a, b);
    }
    Error close(Handle h) const override {
        if (const Error e = fails(Fault::close)) {
            system().close(h);  // the handle is gone all the same
            return e;
        }
        return system().close(h);
    }

  private:
    Error fails(Fault::Step step) const {
        const int n = ++calls_[step];
        for (const Fault& f : faults_)
            if (f.step == step && f.nth == n && f.error) return f.error;
        return 0;
    }
    std::vector<Fault> faults_;
    mutable int calls_[6] = {};
};

// What is done to a file holding `old`, by which of the service's ways: its new content is
// `fresh` when it works.
struct Operation {
    const char* name;
    bool replaces;
    // The new file is closed before it takes the old one's place (Windows renames no file
    // held open).
    bool closes_a_new_file;
    std::function<std::string(const std::string& path, const FileCalls& calls)> run;
};

#ifdef _WIN32
constexpr bool kReplaceAfterCloses = true;
#else
constexpr bool kReplaceAfterCloses = false;
#endif
// Whether a file renamed over another is known by its identity at the path: not in the page's
// file system (emscripten's), which holds no card.
#ifdef __EMSCRIPTEN__
constexpr bool kRenameKeepsIdentity = false;
#else
constexpr bool kRenameKeepsIdentity = true;
#endif

const std::string kOld = "race,name\n1,OLD ROW\n";
const std::string kAdded = "1,A ROW ADDED TO THE CARD\n2,AND ONE MORE\n";
const std::string kFresh = "race,name\n1,THE WHOLE CARD WRITTEN AGAIN\n2,B\n";

const Operation kOperations[] = {
    {"append_to_file", false, false,
     [](const std::string& path, const FileCalls& calls) {
         return pc::append_to_file(path, kAdded, {}, calls);
     }},
    {"AppendFile::append", false, false,
     [](const std::string& path, const FileCalls& calls) {
         auto opened = pc::AppendFile::open(path, true, calls);
         return opened.file ? opened.file->append(kAdded) : opened.error;
     }},
    {"AppendFile::append_after", false, false,
     [](const std::string& path, const FileCalls& calls) {
         auto opened = pc::AppendFile::open(path, true, calls);
         if (!opened.file) return opened.error;
         return opened.file->append_after([](std::string_view) { return kAdded; }).why;
     }},
    {"AppendFile::replace_after", true, kReplaceAfterCloses,
     [](const std::string& path, const FileCalls& calls) {
         auto opened = pc::AppendFile::open(path, true, calls);
         if (!opened.file) return opened.error;
         const pc::FileChange done =
             opened.file->replace_after([](std::string_view) { return kFresh; });
         // The file held is the one at the path, whichever it is.
         if (kRenameKeepsIdentity) {
             EXPECT_TRUE(opened.file->is_at(path));
         }
         return done.why;
     }},
    {"replace_file", true, true,
     [](const std::string& path, const FileCalls& calls) {
         return pc::replace_file(path, kFresh, calls);
     }},
};

// Each step of every way of changing a file, made to fail: the file is the old one or the new
// one, whole, nothing is left beside it, and a failure says why in the system's words.
TEST_F(FileService, EachStepMadeToFailLeavesTheOldFileOrTheNewOneWhole) {
    struct Case {
        const char* what;
        std::vector<Fault> faults;
        bool kept_for_appends, kept_for_replaces;  // the new text is in, whole
        FileCalls::Error said;                     // the error the reason gives
    } const cases[] = {
        {"writes that take a few bytes at a time", {{Fault::none, 1, 0, 5}}, true, true, 0},
        {"a full disk at the first write", {{Fault::write, 1, kDiskFull}}, false, false, kDiskFull},
        {"a disk that fills up on the way",
         {{Fault::write, 4, kDiskFull, 5}},
         false,
         false,
         kDiskFull},
        {"the file size limit reached on the way",
         {{Fault::write, 2, kTooLarge, 9}},
         false,
         false,
         kTooLarge},
        {"a failed sync", {{Fault::sync, 1, kIo}}, false, false, kIo},
        {"a rename refused", {{Fault::rename, 1, kOtherDisk}}, true, false, kOtherDisk},
        {"a rename not allowed", {{Fault::rename, 1, kDenied}}, true, false, kDenied},
        // Once the text is on disk, what closing says cannot take it back out; a new file that
        // cannot be closed is not put in the old one's place (a way of writing that closes
        // nothing is not held up by it).
        {"a failed close", {{Fault::close, 1, kIo}}, true, false, kIo},
    };
    for (const Operation& op : kOperations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ", " + c.what);
            const std::string card = path("card.csv");
            std::filesystem::remove_all(dir);
            fs::create_directory(dir);
            ASSERT_EQ(pc::replace_file(card, kOld), "");
            const FaultyCalls faulty(c.faults);
            const std::string why = op.run(card, faulty);
            const bool kept = c.faults.front().step == Fault::close
                                  ? !op.closes_a_new_file
                                  : (op.replaces ? c.kept_for_replaces : c.kept_for_appends);
            const std::string fresh = op.replaces ? kFresh : kOld + kAdded;
            if (kept) {
                EXPECT_EQ(why, "");
                EXPECT_EQ(slurp(card), fresh);
            } else {
                EXPECT_NE(why.find(FileCalls::error_text(c.said)), std::string::npos) << why;
                EXPECT_EQ(slurp(card), kOld);
            }
            int entries = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
            EXPECT_EQ(entries, 1) << "a file left beside the card";
        }
    }
}

// A text cut short by a full disk that cannot be cut back out either is said to be there.
TEST_F(FileService, ATextThatCannotBeCutBackIsSaidToBeInTheFile) {
    const std::string card = path("card.csv");
    ASSERT_EQ(pc::replace_file(card, kOld), "");
    const FaultyCalls faulty({{Fault::write, 2, kDiskFull, 5}, {Fault::truncate, 1, kIo}});
    const std::string why = pc::append_to_file(card, kAdded, {}, faulty);
    EXPECT_EQ(why.rfind(FileCalls::error_text(kDiskFull), 0), 0u) << why;
    EXPECT_NE(why.find("keeps a part of the text"), std::string::npos) << why;
    EXPECT_NE(why.find(FileCalls::error_text(kIo)), std::string::npos) << why;
    EXPECT_EQ(slurp(card), kOld + kAdded.substr(0, 5));
}

}  // namespace
