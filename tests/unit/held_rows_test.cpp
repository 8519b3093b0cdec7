// Rows typed for a card that cannot take them (POSIX): in the held rows' file the moment each is
// refused, on disk before the program goes on, written to the card with the next row that goes,
// and offered to the same card, and to it alone, when it is next opened.
#include "card/held_rows.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "card/card_session.h"
#include "harness/horse_card.h"
#include "pc/files/file_identity.h"
#include "support/memory_card.h"
#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::slurp;
using testing_support::spit;

const std::string kHeader =
    "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
    "lengths_gained,parked_out,driver_last,driver_this,class_move";
const std::string kHeldHeader = "card_file," + kHeader + "\n";

card::CardRow horse(std::string name) {
    return {{"horse_name", std::move(name)},
            {"post_last", "1"},
            {"post_this", "1"},
            {"half_time", "1:00:0"},
            {"final_time", "2:00:0"},
            {"lengths_gained", "0"},
            {"parked_out", "0"},
            {"driver_last", "N"},
            {"driver_this", "N"},
            {"class_move", "S"},
            {"tier_last", ""},
            {"tier_this", ""}};
}

// The row as the card has it, with its line end.
std::string row(const std::string& name, const std::string& race = "1") {
    return race + "," + name + ",1,,1,,1:00:0,2:00:0,0,0,N,N,S\n";
}

// Another program holding the card's whole-file lock until it is let go.
class LockHolder {
  public:
    explicit LockHolder(const fs::path& path) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            const int fd = open(path.c_str(), O_RDWR);
            char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1 || read(release_[0], &c, 1) < 0) _exit(2);
            _exit(0);
        }
        close(ready[1]);
        close(release_[0]);
        char c = 'n';
        held_ = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~LockHolder() {
        close(release_[1]);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

struct HeldRows : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        std::string tmpl = testing_support::scratch_template("handicap-held-");
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = fs::canonical(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path held() const { return dir / "held.csv"; }
    card::HeldRowsFile held_file(const std::string& card) const {
        return {held().string(), "~/held.csv", card};
    }
    static unsigned mode(const fs::path& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
};

TEST_F(HeldRows, EveryRowTheCardCannotTakeIsInTheFileAtOnceAndGoesOnWhenItCan) {
    const fs::path folder = dir / "cards", card = folder / "c.csv";
    std::optional<LockHolder> holder;
    const struct {
        const char* what;
        std::function<void()> refuse, mend;
        std::string said;
    } cases[] = {
        {"its folder gone", [&] { fs::remove_all(folder); },
         [&] { fs::create_directories(folder); }, "cannot open"},
        {"its lock held past the wait",
         [&] {
             holder.emplace(card);
             ASSERT_TRUE(holder->held());
         },
         [&] { holder.reset(); }, "In use by another program"},
        {"a card that no longer reads",
         [&] { spit(card, slurp(card) + "1,BAD,1,,1,,0:10:0,2:00:0,0,0,N,N,S\n"); },
         [&] { spit(card, kHeader + "\n" + row("KEPT")); }, "no longer reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::remove(held());
        fs::create_directories(folder);
        auto opened = card::open_card_file(card, std::nullopt, harness::horse_card_rules());
        auto& session = std::get<card::CardSession>(opened);
        const std::string name = pc::resolved_path(card.string());
        session.hold_rows_in(held_file(name));
        EXPECT_EQ(session.notice(), "");
        ASSERT_EQ(session.keep(horse("KEPT")), "");
        c.refuse();
        const std::string why = session.keep(horse("HELD"));
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
        // In the file before keep() came back, readable by the user alone.
        EXPECT_EQ(session.held(), 1);
        EXPECT_EQ(session.held_in(), "~/held.csv");
        EXPECT_EQ(slurp(held()), kHeldHeader + name + "," + row("HELD"));
        EXPECT_EQ(mode(held()), 0600u);
        c.mend();
        ASSERT_EQ(session.keep(horse("NEXT")), "");
        const std::string now = slurp(card);
        EXPECT_EQ(now.substr(now.size() - row("HELD").size() - row("NEXT").size()),
                  row("HELD") + row("NEXT"))
            << now;
        EXPECT_EQ(session.held(), 0);
        EXPECT_EQ(slurp(held()), kHeldHeader);
    }
}

// The word of a full disk, from a store of the test's own: the row is held, on the card when
// there is room again, and the held rows' file lets it go.
TEST_F(HeldRows, ARowAFullDiskRefusesIsHeldAndGoesOnWithTheNext) {
    std::string text;
    bool full = false;
    auto started =
        card::CardSession::start("night.csv", std::nullopt, harness::horse_card_rules(),
                                 std::make_unique<testing_support::MemoryStore>(&text, &full));
    auto& session = std::get<card::CardSession>(started);
    session.hold_rows_in(held_file("night.csv"));
    full = true;
    EXPECT_EQ(session.keep(horse("HELD")), "No space left on device");
    EXPECT_EQ(slurp(held()), kHeldHeader + "night.csv," + row("HELD"));
    full = false;
    ASSERT_EQ(session.keep(horse("NEXT")), "");
    EXPECT_EQ(text, kHeader + "\n" + row("HELD") + row("NEXT"));
    EXPECT_EQ(slurp(held()), kHeldHeader);
}

// A row held is on disk before keep() comes back: a crash the moment after loses nothing.
TEST_F(HeldRows, NothingHeldIsLostByACrashTheMomentAfter) {
    for (int signal : {SIGKILL, SIGSEGV}) {
        SCOPED_TRACE(signal);
        fs::remove(held());
        const pid_t child = fork();
        if (child == 0) {
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            std::string text;
            bool full = false;
            auto started = card::CardSession::start(
                "night.csv", std::nullopt, harness::horse_card_rules(),
                std::make_unique<testing_support::MemoryStore>(&text, &full));
            auto& session = std::get<card::CardSession>(started);
            session.hold_rows_in(held_file("night.csv"));
            full = true;
            session.keep(horse("TYPED"));
            raise(signal);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(slurp(held()), kHeldHeader + "night.csv," + row("TYPED"));
    }
}

// A real full disk: a small file system of the test's own, filled, in a mount namespace that
// goes with the process.
TEST_F(HeldRows, ARowTypedOnAFullDiskIsInTheFileAtOnce) {
#if !defined(__linux__) || !defined(CLONE_NEWNS)
    GTEST_SKIP() << "a small file system of the test's own needs Linux's mount namespaces";
#else
    const fs::path small = dir / "small";
    fs::create_directories(small);
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
            mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        // The card fills its pages exactly, so that a row more needs a page the disk has not got.
        const fs::path card = small / "c.csv";
        std::string text = kHeader + ",notes\n1,KEPT,1,,1,,1:00:0,2:00:0,0,0,N,N,S,";
        text += std::string(4096 - text.size() - 1, 'x') + "\n";
        spit(card, text);
        {
            const int fd = open((small / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
            const std::string block(4096, 'f');
            while (write(fd, block.data(), block.size()) > 0) {
            }
            close(fd);
        }
        auto opened = card::open_card_file(card, std::nullopt, harness::horse_card_rules());
        if (!std::holds_alternative<card::CardSession>(opened)) _exit(3);
        auto& session = std::get<card::CardSession>(opened);
        session.hold_rows_in(held_file(card.string()));
        const std::string why = session.keep(horse("TYPED"));
        const bool kept = why == "No space left on device" && session.held_in() &&
                          slurp(held()).find(card.string() + ",1,TYPED,") != std::string::npos &&
                          slurp(card) == text;
        _exit(kept ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "making a small file system needs the superuser and a mount namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(slurp(held()).find(",1,TYPED,"), std::string::npos) << slurp(held());
#endif
}

// The next run on the card, by any name of it, takes back the rows held for it: each goes on
// once (one that reached the card before its run could say so is not written twice), and the
// rows of another card stay held for that one.
TEST_F(HeldRows, RowsHeldBeforeAreOfferedToTheSameCardOnceAndToItAlone) {
    const fs::path card = dir / "c.csv";
    spit(card, kHeader + "\n" + row("ON ALREADY", "2"));
    fs::create_symlink("c.csv", dir / "link.csv");
    const std::string name = pc::resolved_path(card.string());
    spit(held(), kHeldHeader + name + "," + row("ON ALREADY", "2") + "/other/card.csv," +
                     row("OTHERS") + name + "," + row("FIRST", "3") + name + "," +
                     row("SECOND", "2"));
    auto opened = card::open_card_file(dir / "link.csv", std::nullopt, harness::horse_card_rules());
    auto& session = std::get<card::CardSession>(opened);
    session.hold_rows_in(held_file(pc::resolved_path((dir / "link.csv").string())));
    EXPECT_EQ(session.notice(), "2 rows held in ~/held.csv are on the card now.");
    EXPECT_EQ(session.held(), 0);
    EXPECT_EQ(slurp(card),
              kHeader + "\n" + row("ON ALREADY", "2") + row("FIRST", "3") + row("SECOND", "2"));
    EXPECT_EQ(slurp(held()), kHeldHeader + "/other/card.csv," + row("OTHERS"));
    // Offered once: the next run finds nothing held for it.
    auto again = card::open_card_file(card, std::nullopt, harness::horse_card_rules());
    std::get<card::CardSession>(again).hold_rows_in(held_file(name));
    EXPECT_EQ(std::get<card::CardSession>(again).notice(), "");
    EXPECT_EQ(slurp(held()), kHeldHeader + "/other/card.csv," + row("OTHERS"));
}

// A held rows' file that is not the user's own alone is not written to: the row is held in
// memory, as where there is no such file, and the reason kept.
TEST_F(HeldRows, AFileNotTheUsersOwnAloneTakesNoRow) {
    spit(dir / "elsewhere.csv", "");
    fs::create_symlink("elsewhere.csv", held());
    std::string text;
    bool full = false;
    auto started =
        card::CardSession::start("night.csv", std::nullopt, harness::horse_card_rules(),
                                 std::make_unique<testing_support::MemoryStore>(&text, &full));
    auto& session = std::get<card::CardSession>(started);
    session.hold_rows_in(held_file("night.csv"));
    full = true;
    EXPECT_EQ(session.keep(horse("TYPED")), "No space left on device");
    EXPECT_EQ(session.held(), 1);
    EXPECT_FALSE(session.held_in());
    EXPECT_EQ(session.held_file_why(), "Is a symbolic link");
    EXPECT_EQ(slurp(dir / "elsewhere.csv"), "");
    EXPECT_EQ(session.held_in_memory_card(), kHeader + "\n" + row("TYPED"));
}

}  // namespace
