// The lock a text goes in under, held off by another program's lock of either kind (POSIX).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pc/files/append_file.h"
#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A directory of its own for one test, removed with its contents when the object goes out of
// scope. mkdtemp writes the name it chose over the template, so it needs the string's own writable
// buffer.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string tmpl_path = testing_support::scratch_template("handicap-append-");
        char* tmpl = tmpl_path.data();
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { fs::remove_all(dir); }
};

// Another program holding the file locked until told to let go: with fcntl's record lock, as
// lp and editors take it, or with flock's, as flock(1) takes it.
class Holder {
  public:
    // The lock is taken in a forked child because fcntl's record locks belong to a process: one
    // held by the test itself would not stand in its own way. One pipe brings back whether the
    // lock was got, the other keeps the child waiting.
    Holder(const fs::path& path, bool record_lock) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // With its own copy of the write end open, the child would never see end of file on
            // the read below.
            close(release[1]);
            const int fd = open(path.c_str(), O_RDWR);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            const bool held =
                record_lock ? fcntl(fd, F_SETLK, &whole) == 0 : flock(fd, LOCK_EX | LOCK_NB) == 0;
            char c = held ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1) _exit(2);
            // Blocks until the parent closes its end. Exiting then drops a lock of either kind.
            if (read(release[0], &c, 1) < 0) _exit(2);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char c = 'n';
        // Waits for the child's answer, so the lock is in place before the constructor returns. A
        // child that dies first gives end of file, and held_ stays false.
        held_ = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~Holder() {
        // Close before waiting: the child exits on end of file, so the other order would hang.
        // Once waitpid returns, the lock is gone.
        if (release_ >= 0) close(release_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

TEST(FileLocks, AnotherProgramsLockOfEitherKindHoldsTheTextBackAndIsNamed) {
    Scratch scratch;
    const fs::path path = scratch.dir / "sheets.txt";
    ASSERT_EQ(pc::append_to_file(path.string(), "first\n"), "");
    for (bool record_lock : {true, false}) {
        SCOPED_TRACE(record_lock ? "fcntl" : "flock");
        {
            Holder other(path, record_lock);
            ASSERT_TRUE(other.held());
            EXPECT_EQ(pc::append_to_file(path.string(), "second\n"), "In use by another program");
            EXPECT_EQ(slurp(path), "first\n");
        }
        // Let go: the next text goes in.
        EXPECT_EQ(pc::append_to_file(path.string(), "third\n"), "");
        EXPECT_EQ(slurp(path), "first\nthird\n");
        // Back to the six bytes of "first\n", so the second kind of lock meets the same file.
        ASSERT_EQ(truncate(path.c_str(), 6), 0);
    }
}

TEST(FileLocks, OnlyARegularFileTakesAText) {
    Scratch scratch;
    const fs::path fifo = scratch.dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(pc::append_to_file(fifo.string(), "x"), "Is a named pipe");
    EXPECT_EQ(pc::append_to_file(scratch.dir.string(), "x"), "Is a directory");
    const pc::AppendFile::Opened opened = pc::AppendFile::open(fifo.string());
    EXPECT_FALSE(opened.file);
    EXPECT_EQ(opened.error, fifo.string() + " is not a regular file");
}

}  // namespace
