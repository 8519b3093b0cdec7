// A file replaced whole under its lock (POSIX): the file the path leads to is the one written
// anew, with its owner, group and mode; a file with another name is refused; and what programs
// that take no lock append meanwhile, or rename over it, is not lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pc/files/append_file.h"
#include "pc/files/file_identity.h"
#include "support/open_scratch.h"
#include "support/text_files.h"
#include "support/unlocked_appender.h"

namespace {

namespace fs = std::filesystem;
using testing_support::slurp;
using testing_support::spit;

struct ReplacedFile : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        std::string tmpl = testing_support::scratch_template("handicap-replaced-");
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<pc::AppendFile> held(const fs::path& path) {
        auto opened = pc::AppendFile::open(path.string(), false);
        EXPECT_TRUE(opened.file) << opened.error;
        return std::move(opened.file);
    }
    // The folder's entries, to see that nothing was left beside the file.
    static std::set<std::string> entries(const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.insert(e.path().filename().string());
        return out;
    }
};

// Replaces the whole text with `text`, whatever it held.
pc::FileChange put(pc::AppendFile& file, std::string text, std::string* written = nullptr) {
    return file.replace_after([&](std::string_view) -> std::optional<std::string> { return text; },
                              written);
}

TEST_F(ReplacedFile, ALinksTargetIsWrittenInItsOwnFolderAndTheLinkStaysALink) {
    fs::create_directory(dir / "cards");
    fs::create_directory(dir / "desk");
    spit(dir / "cards" / "c.csv", "race,name\n1,A\n");
    // Relative, and through a second link, as a user's shortcuts are.
    fs::create_symlink("../cards/c.csv", dir / "desk" / "first");
    fs::create_symlink("first", dir / "desk" / "c.csv");
    auto file = held(dir / "desk" / "c.csv");
    ASSERT_TRUE(file);
    std::string written;
    ASSERT_EQ(put(*file, "race,name\n1,B\n", &written).outcome, pc::FileChange::done);
    EXPECT_EQ(written, "race,name\n1,B\n");
    EXPECT_TRUE(fs::is_symlink(dir / "desk" / "c.csv"));
    EXPECT_TRUE(fs::is_symlink(dir / "desk" / "first"));
    EXPECT_EQ(fs::read_symlink(dir / "desk" / "c.csv"), "first");
    EXPECT_EQ(slurp(dir / "cards" / "c.csv"), "race,name\n1,B\n");
    EXPECT_EQ(entries(dir / "cards"), std::set<std::string>{"c.csv"});
    EXPECT_EQ(entries(dir / "desk"), (std::set<std::string>{"c.csv", "first"}));
    // The file held is the new one, through the link: a row appended goes there.
    EXPECT_TRUE(file->is_at((dir / "desk" / "c.csv").string()));
    EXPECT_EQ(file->append("1,C\n"), "");
    EXPECT_EQ(slurp(dir / "cards" / "c.csv"), "race,name\n1,B\n1,C\n");
}

TEST_F(ReplacedFile, AFileWithAnotherNameIsLeftAsItIsAndTheChangeRefused) {
    spit(dir / "c.csv", "race,name\n1,A\n");
    fs::create_hard_link(dir / "c.csv", dir / "copy.csv");
    auto file = held(dir / "c.csv");
    ASSERT_TRUE(file);
    bool asked = false;
    const pc::FileChange done = file->replace_after([&](std::string_view) {
        asked = true;
        return std::optional<std::string>("race,name\n1,B\n");
    });
    EXPECT_EQ(done.outcome, pc::FileChange::failed);
    EXPECT_NE(done.why.find("another name (a hard link)"), std::string::npos) << done.why;
    EXPECT_FALSE(asked);
    EXPECT_EQ(slurp(dir / "c.csv"), "race,name\n1,A\n");
    EXPECT_EQ(fs::hard_link_count(dir / "c.csv"), 2u);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"c.csv", "copy.csv"}));
    // An append goes to the one file both names lead to.
    EXPECT_EQ(file->append("1,C\n"), "");
    EXPECT_EQ(slurp(dir / "copy.csv"), "race,name\n1,A\n1,C\n");
}

TEST_F(ReplacedFile, TheNewFileHasTheOldOnesModeOwnerAndGroup) {
    const fs::path card = dir / "c.csv";
    spit(card, "race,name\n");
    ASSERT_EQ(chmod(card.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(card.c_str(), 65534, 65534), 0);
    }
    auto file = held(card);
    ASSERT_TRUE(file);
    ASSERT_EQ(put(*file, "race,name\n1,A\n").outcome, pc::FileChange::done);
    struct stat st {};
    ASSERT_EQ(stat(card.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (!root) GTEST_SKIP() << "only the superuser can give a file to another user";
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// A user who may write another user's file, but not give a new one to that user, is refused
// rather than take the file over.
TEST_F(ReplacedFile, AnotherUsersFileIsNotTakenOver) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the superuser, to make a file of another user's";
    // The other user must reach the card, and the run's scratch folder may be closed to others.
    const testing_support::OpenScratch open("handicap-replaced-");
    if (!open.made()) GTEST_SKIP() << open.why_none();
    const fs::path& folder = open.dir();
    const fs::path card = folder / "c.csv";
    spit(card, "race,name\n1,A\n");
    ASSERT_EQ(chmod(card.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        auto opened = pc::AppendFile::open(card.string(), false);
        if (!opened.file) _exit(4);
        const pc::FileChange done = put(*opened.file, "race,name\n1,B\n");
        const bool said = done.why.find("another user") != std::string::npos;
        _exit(done.outcome == pc::FileChange::failed && said ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(slurp(card), "race,name\n1,A\n");
    struct stat st {};
    ASSERT_EQ(stat(card.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(entries(folder), std::set<std::string>{"c.csv"});
}

// The steps a shell's >> takes, with no lock: open at the end, write, close.
void append_unlocked(const fs::path& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}

TEST_F(ReplacedFile, WhatAProgramWithoutALockAppendsMeanwhileIsCarriedIntoTheNewFile) {
    const fs::path card = dir / "c.csv";
    spit(card, "race,name\n1,A\n");
    auto file = held(card);
    ASSERT_TRUE(file);
    // Between the read and the rename.
    std::string written;
    const pc::FileChange done = file->replace_after(
        [&](std::string_view held) {
            append_unlocked(card, "1,MEANWHILE\n");
            return std::optional<std::string>(std::string(held) + "1,B\n");
        },
        &written);
    ASSERT_EQ(done.outcome, pc::FileChange::done);
    EXPECT_EQ(slurp(card), "race,name\n1,A\n1,B\n1,MEANWHILE\n");
    EXPECT_EQ(written, slurp(card));

    // After the rename, by a program that opened the old file before it: at the next look,
    // whole lines only, so that a line being written is not split by another's.
    const int late = open(card.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(late, 0);
    ASSERT_EQ(put(*file, "race,name\n1,C\n").outcome, pc::FileChange::done);
    ASSERT_EQ(write(late, "1,LA", 4), 4);
    EXPECT_FALSE(file->look_back());
    EXPECT_EQ(slurp(card), "race,name\n1,C\n");
    ASSERT_EQ(write(late, "TE\n", 3), 3);
    EXPECT_TRUE(file->look_back());
    EXPECT_EQ(slurp(card), "race,name\n1,C\n1,LATE\n");
    EXPECT_FALSE(file->look_back());
    // And at the next change, before the file is read for it.
    ASSERT_EQ(write(late, "1,LATER\n", 8), 8);
    close(late);
    std::string seen;
    ASSERT_EQ(file->replace_after([&](std::string_view held) {
                      seen.assign(held);
                      return std::nullopt;
                  })
                  .outcome,
              pc::FileChange::done);
    EXPECT_EQ(seen, "race,name\n1,C\n1,LATE\n1,LATER\n");
    EXPECT_EQ(entries(dir), std::set<std::string>{"c.csv"});
}

// A carriage return alone may be the first half of a CR LF: it waits for what follows it, so
// that a row the board puts on meanwhile cannot come between the two.
TEST_F(ReplacedFile, ACarriageReturnAloneWaitsForWhatFollowsIt) {
    const fs::path card = dir / "c.csv";
    spit(card, "race,name\r\n1,A\r\n");
    auto file = held(card);
    ASSERT_TRUE(file);
    const int late = open(card.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(late, 0);
    ASSERT_EQ(put(*file, "race,name\r\n1,B\r\n").outcome, pc::FileChange::done);
    ASSERT_EQ(write(late, "\r", 1), 1);
    EXPECT_FALSE(file->look_back());
    EXPECT_EQ(slurp(card), "race,name\r\n1,B\r\n");
    ASSERT_EQ(write(late, "\n", 1), 1);
    close(late);
    EXPECT_TRUE(file->look_back());
    EXPECT_EQ(slurp(card), "race,name\r\n1,B\r\n\r\n");
}

// sed -i writes a file of its own and renames it over the path, without a lock: where it does
// so between the read and the rename, its file is left in place and the change said to have
// found the path moved (to be made again on what is there now).
TEST_F(ReplacedFile, AFileRenamedOverThePathMeanwhileIsNotWrittenOver) {
    const fs::path card = dir / "c.csv";
    spit(card, "race,name\n1,A\n");
    auto file = held(card);
    ASSERT_TRUE(file);
    const pc::FileChange done = file->replace_after([&](std::string_view held) {
        spit(dir / "sed.tmp", "race,name\n1,EDITED\n");
        fs::rename(dir / "sed.tmp", card);
        return std::optional<std::string>(std::string(held) + "1,B\n");
    });
    EXPECT_EQ(done.outcome, pc::FileChange::moved);
    EXPECT_EQ(slurp(card), "race,name\n1,EDITED\n");
    EXPECT_EQ(entries(dir), std::set<std::string>{"c.csv"});
}

// An appender beside hundreds of replacements, as a loop of >> beside a night of the board's
// changes: every row it appended is in the file once, and so is the last change.
TEST_F(ReplacedFile, NoRowOfAnUnlockedAppenderIsLostAcrossManyReplacements) {
    const fs::path card = dir / "c.csv";
    spit(card, "race,name\nCHANGE 0\n");
    testing_support::UnlockedAppender appender(
        card.string(), [](int n) { return "ROW " + std::to_string(n) + "\n"; }, 200000);
    ASSERT_TRUE(appender.started());
    auto file = held(card);
    ASSERT_TRUE(file);
    constexpr int kChanges = 300;
    for (int n = 1; n <= kChanges; ++n) {
        // The change line rewritten in place, every row after it kept.
        const pc::FileChange done = file->replace_after([&](std::string_view held) {
            std::string text(held);
            const size_t at = text.find("CHANGE ");
            const size_t end = text.find('\n', at);
            text.replace(at, end - at, "CHANGE " + std::to_string(n));
            return std::optional<std::string>(text);
        });
        ASSERT_EQ(done.outcome, pc::FileChange::done) << done.why;
        if (n % 3 == 0) file->look_back();
    }
    const int rows = appender.stop();
    ASSERT_GE(rows, 0) << "the appender did not end well";
    file->look_back();
    file.reset();  // and what came at the very last, when the file is let go

    std::istringstream lines(slurp(card));
    std::string line;
    std::vector<int> seen(static_cast<size_t>(rows) + 1, 0);
    int changes = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("ROW ", 0) == 0) {
            const int row = std::stoi(line.substr(4));
            ASSERT_TRUE(row >= 1 && row <= rows) << line;
            ++seen[static_cast<size_t>(row)];
        } else if (line.rfind("CHANGE ", 0) == 0) {
            EXPECT_EQ(line, "CHANGE " + std::to_string(kChanges));
            ++changes;
        }
    }
    EXPECT_EQ(changes, 1);
    int lost = 0, twice = 0;
    for (int r = 1; r <= rows; ++r) {
        lost += seen[static_cast<size_t>(r)] == 0;
        twice += seen[static_cast<size_t>(r)] > 1;
    }
    EXPECT_GT(rows, 0);
    EXPECT_EQ(lost, 0) << "of " << rows;
    EXPECT_EQ(twice, 0) << "of " << rows;
    EXPECT_EQ(entries(dir), std::set<std::string>{"c.csv"});
}

TEST_F(ReplacedFile, OneFileByAnyOfItsNamesIsOneIdentity) {
    fs::create_directory(dir / "o");
    const fs::path card = dir / "o" / "h.csv";
    spit(card, "race,name\n");
    spit(dir / "o" / "other.csv", "race,name\n");
    fs::create_symlink(card, dir / "link.csv");
    fs::create_hard_link(card, dir / "hard.csv");
    const auto id = pc::identity_of(card.string());
    ASSERT_TRUE(id);
    for (const fs::path& name : {dir / "o" / "." / "h.csv", dir / "o" / ".." / "o" / "h.csv",
                                 dir / "link.csv", dir / "hard.csv"})
        EXPECT_EQ(pc::identity_of(name.string()), id) << name;
    EXPECT_NE(pc::identity_of((dir / "o" / "other.csv").string()), id);
    EXPECT_FALSE(pc::identity_of((dir / "none.csv").string()));
    EXPECT_EQ(pc::resolved_path((dir / "link.csv").string()), fs::canonical(card).string());
    // Standard input, whatever name the file had when it was put there.
    const int kept = dup(STDIN_FILENO);
    const int fd = open((dir / "link.csv").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    dup2(fd, STDIN_FILENO);
    close(fd);
    const auto input = pc::identity_of(stdin);
    dup2(kept, STDIN_FILENO);
    close(kept);
    EXPECT_EQ(input, id);
}

// A file written whole by path (the fitted weights) is kept as a card is: a link's target written
// anew, its owner and mode kept, and a file with another name left whole.
TEST_F(ReplacedFile, AFileReplacedByItsPathKeepsItsLinkModeAndOtherName) {
    fs::create_directory(dir / "kept");
    spit(dir / "kept" / "w.txt", "old\n");
    ASSERT_EQ(chmod((dir / "kept" / "w.txt").c_str(), 0640), 0);
    fs::create_symlink("kept/w.txt", dir / "w.txt");
    EXPECT_EQ(pc::replace_file((dir / "w.txt").string(), "new\n"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "w.txt"));
    EXPECT_EQ(slurp(dir / "kept" / "w.txt"), "new\n");
    struct stat st {};
    ASSERT_EQ(stat((dir / "kept" / "w.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir / "kept"), std::set<std::string>{"w.txt"});
    fs::create_hard_link(dir / "kept" / "w.txt", dir / "other.txt");
    EXPECT_NE(pc::replace_file((dir / "w.txt").string(), "newer\n").find("hard link"),
              std::string::npos);
    EXPECT_EQ(slurp(dir / "other.txt"), "new\n");
}

}  // namespace
