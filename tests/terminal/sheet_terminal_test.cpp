// The order sheet through the real program when its way out fails: files that cannot take it,
// a spooler that hangs, and signals while the spooler has it. In each, earlier sheets stay
// intact, no fragment is left, and the bottom line says what happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/open_scratch.h"
#include "support/program_steps.h"
#include "support/pty_terminal.h"
#include "support/text_files.h"

namespace {

using testing_support::ended;

using testing_support::bar_after_printing;
using testing_support::slurp;
using testing_support::trimmed;
using testing_support::up_to_the_printout;

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::PtyTerminal;

// The terminal is as it was before the program: settings, cursor, the user's own screen.
void expect_terminal_given_back(const PtyTerminal& t) {
    EXPECT_EQ(t.modes(), t.initial_modes());
    EXPECT_TRUE(t.screen().cursor_visible());
    EXPECT_FALSE(t.screen().alternate_screen());
}

const std::string kEarlier = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "An earlier sheet, line " + std::to_string(i) + "\n";
    return s;
}();

struct SheetPrinting : ::testing::Test {
    fs::path home;
    std::vector<std::unique_ptr<ChildProcess>> helpers;

    void SetUp() override {
        std::string tmpl_path = testing_support::scratch_template("handicap-sheets-");
        char* tmpl = tmpl_path.data();
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        fs::create_directory(home / "bin");
    }
    // The home in a folder open to others, for a program run as another user, who must
    // reach it; the program itself is copied there, beside it. Empty where there is none.
    std::string home_open_to_others() {
        open = std::make_unique<testing_support::OpenScratch>("handicap-sheets-");
        if (!open->made()) return open->why_none();
        fs::remove_all(home);
        home = open->dir() / "home";
        fs::create_directories(home / "bin");
        fs::copy_file(HOUNDCAP_BIN, open->dir() / "houndcap");
        return {};
    }
    std::unique_ptr<testing_support::OpenScratch> open;
    void TearDown() override {
        helpers.clear();
        fs::remove_all(home);
    }

    fs::path fallback() const { return home / "houndcap-order-sheets.txt"; }
    std::vector<std::string> env(std::vector<std::string> more = {}) const {
        more.push_back("HANDICAP_TIME_SCALE=0");
        more.push_back("HOME=" + home.string());
        more.push_back("PATH=" + (home / "bin").string() + ":/usr/bin:/bin");
        return more;
    }
    void stand_in_lp(const std::string& body) {
        fs::path lp = home / "bin" / "lp";
        std::ofstream(lp) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(lp, fs::perms::owner_all);
    }

    // Prints the sheet and returns the bottom line of the menu after it, as the user sees it.
    std::string print(const std::vector<std::string>& settings, const std::string& shell = {}) {
        PtyTerminal t(HOUNDCAP_BIN, {.env = env(settings), .shell = shell});
        up_to_the_printout(t);
        return bar_after_printing(t);
    }
};

TEST_F(SheetPrinting, AFileThatCannotTakeTheSheetHandsItToTheFallback) {
    const bool root = geteuid() == 0;
    // Root may write anything: the program runs as nobody to meet a read-only file, from a
    // folder nobody can reach.
    if (root)
        if (const std::string none = home_open_to_others(); !none.empty())
            GTEST_SKIP() << none << ", and the program must run as nobody there";
    auto earlier = [&](const char* name) {
        std::ofstream(home / name, std::ios::binary) << kEarlier;
        return home / name;
    };
    struct Case {
        const char* what;
        std::function<fs::path()> make;  // the file chosen, made as the case needs
        std::string shell;               // how the program is started, when not directly
        std::string bar;
    } cases[] = {
        {"a regular file", [&] { return earlier("sheets.txt"); }, "",
         "The order sheet went to ~/sheets.txt."},
        {"a named pipe without a reader",
         [&] {
             mkfifo((home / "pipe").c_str(), 0600);
             return home / "pipe";
         },
         "", "~/pipe: Is a named pipe -- sheet in ~/houndcap-order-sheets.txt"},
        {"a named pipe whose reader closes at once",
         [&] {
             mkfifo((home / "pipe").c_str(), 0600);
             helpers.push_back(std::make_unique<ChildProcess>(
                 std::vector<std::string>{
                     "/bin/sh", "-c", "while :; do : < '" + (home / "pipe").string() + "'; done"},
                 std::vector<std::string>{}));
             return home / "pipe";
         },
         "", "~/pipe: Is a named pipe -- sheet in ~/houndcap-order-sheets.txt"},
        {"a device", [] { return fs::path("/dev/null"); }, "",
         "/dev/null: Is a device -- sheet in ~/houndcap-order-sheets.txt"},
        {"a directory",
         [&] {
             fs::create_directory(home / "sheets");
             return home / "sheets";
         },
         "", "~/sheets: Is a directory -- sheet in ~/houndcap-order-sheets.txt"},
        // With SIGXFSZ ignored the limit is a write error, as a full disk would be.
        {"a file-size limit the sheet would pass", [&] { return earlier("sheets.txt"); },
         "ulimit -f " + std::to_string(kEarlier.size() / 1024 + 1) + "; exec \"$0\"",
         "~/sheets.txt: File too large -- sheet in ~/houndcap-order-sheets.txt"},
        {"a read-only file",
         [&] {
             fs::path p = earlier("sheets.txt");
             fs::permissions(
                 p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             fs::permissions(home, fs::perms::all);
             return p;
         },
         root ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$HOME/../houndcap\""
              : "",
         "~/sheets.txt: Permission denied -- sheet in ~/houndcap-order-sheets.txt"},
    };
    std::string sheet;  // as the regular file got it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path chosen = c.make();
        EXPECT_EQ(print({"HANDICAP_PRINTER=file:" + chosen.string()}, c.shell), c.bar);
        if (sheet.empty()) {
            sheet = slurp(chosen).substr(kEarlier.size());
            EXPECT_NE(sheet.find("1 Greyhound Handicapper"), std::string::npos) << sheet;
            EXPECT_EQ(sheet.substr(sheet.size() - 2), "\f\n");
            EXPECT_FALSE(fs::exists(fallback()));
        } else {
            EXPECT_EQ(slurp(fallback()), sheet) << "the whole sheet, once";
        }
        const bool taken = c.bar.rfind("The order sheet went to", 0) == 0;
        if (fs::is_regular_file(chosen)) {
            EXPECT_EQ(slurp(chosen), taken ? kEarlier + sheet : kEarlier)
                << "earlier sheets intact, no fragment";
        }
        helpers.clear();
        if (chosen != "/dev/null") fs::remove_all(chosen);
        fs::remove(fallback());
    }
}

TEST_F(SheetPrinting, WhenTheFallbackCannotTakeItEitherBothReasonsShow) {
    mkfifo((home / "pipe").c_str(), 0600);
    fs::create_directory(fallback());
    EXPECT_EQ(print({"HANDICAP_PRINTER=file:" + (home / "pipe").string()}),
              "Not printed: ~/pipe: Is a named pipe; ...dcap-order-sheets.txt: Is a directory");

    stand_in_lp("cat >/dev/null\nexit 1");
    // A queue named: the spooler's own words are shown, not whether it has a printer at all.
    EXPECT_EQ(print({"LPDEST=office"}),
              "Not printed: lp refused the sheet (status 1); ...er-sheets.txt: Is a directory");
}

TEST_F(SheetPrinting, ASpoolerThatHangsIsEndedWithTheProgramAndTheSheetKept) {
    // The spooler and a helper of its own, both waiting for good once they have the sheet.
    stand_in_lp(
        "echo $$ > \"$HOME/lp.pid\"\nsleep 300 & echo $! > \"$HOME/helper.pid\"\n"
        "cat > \"$HOME/got\"\nsleep 300");
    auto pid_in = [&](const char* name) {
        pid_t pid = 0;
        std::ifstream(home / name) >> pid;
        return pid;
    };
    struct Case {
        const char* how;
        const char* typed;  // the key that signals, or nothing for kill()
        int signal;
    } cases[] = {
        {"kill", nullptr, SIGTERM},
        {"kill -HUP", nullptr, SIGHUP},
        {"Ctrl-C", "\x03", SIGINT},
        // A crash takes the spooler with it too, and keeps the sheet on its way out.
        {"a crash", nullptr, SIGSEGV},
        {"an abort", nullptr, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        PtyTerminal t(HOUNDCAP_BIN, {.env = env()});
        up_to_the_printout(t);
        t.send(" ");
        ASSERT_TRUE(t.wait_until([&] {
            return trimmed(t.row(25)) == "Sending the order sheet to the printer...";
        })) << t.row(25);
        ASSERT_TRUE(t.wait_until([&] {
            const std::string got = slurp(home / "got");
            return fs::exists(home / "helper.pid") && got.size() > 2 &&
                   got.substr(got.size() - 2) == "\f\n";
        }));
        const pid_t lp = pid_in("lp.pid"), helper = pid_in("helper.pid");
        if (c.typed)
            t.send(c.typed);
        else
            kill(t.pid(), c.signal);
        // Well within the 30 s the spooler is given: the signal is answered, not the timeout.
        ASSERT_EQ(t.wait_exit(10), 128 + c.signal);
        EXPECT_EQ(t.exit_signal(), c.signal);
        expect_terminal_given_back(t);
        EXPECT_TRUE(ended(lp));
        EXPECT_TRUE(ended(helper));
        EXPECT_EQ(slurp(fallback()), slurp(home / "got")) << "a copy kept on the way out";
        for (const char* f : {"lp.pid", "helper.pid", "got", "houndcap-order-sheets.txt"})
            fs::remove(home / f);
    }
}

// Ended while the spooler has the sheet and another program holds the sheets' file: the copy
// goes to a file beside it.
TEST_F(SheetPrinting, WithTheSheetsFileHeldByAnotherTheCopyGoesBesideIt) {
    stand_in_lp("cat > \"$HOME/got\"\nsleep 300");
    std::ofstream(fallback()) << "";
    fs::permissions(fallback(), fs::perms::owner_read | fs::perms::owner_write);
    testing_support::ChildProcess holder(
        {"/usr/bin/flock", fallback().string(), "/bin/sleep", "300"}, {}, (home / "flock.out"));
    for (int i = 0;
         i < 1000 && testing_support::run_command(
                         {"/usr/bin/flock", "-n", fallback().string(), "/bin/true"}, {}) == 0;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PtyTerminal t(HOUNDCAP_BIN, {.env = env()});
    up_to_the_printout(t);
    t.send(" ");
    ASSERT_TRUE(t.wait_until([&] {
        const std::string got = slurp(home / "got");
        return got.size() > 2 && got.substr(got.size() - 2) == "\f\n";
    }));
    t.send("\x03");
    ASSERT_EQ(t.wait_exit(10), 128 + SIGINT);
    EXPECT_EQ(slurp(fallback()), "");
    EXPECT_EQ(slurp(home / "houndcap-order-sheets-2.txt"), slurp(home / "got"));
}

TEST_F(SheetPrinting, KeysTypedWhileTheSheetIsSentWaitForTheMenu) {
    // The spooler takes the sheet and finishes when the test says so.
    stand_in_lp("cat > \"$HOME/got\"\nwhile [ ! -e \"$HOME/go\" ]; do sleep 0.02; done");
    PtyTerminal t(HOUNDCAP_BIN, {.env = env()});
    up_to_the_printout(t);
    t.send(" ");
    ASSERT_TRUE(t.wait_until([&] {
        return trimmed(t.row(25)) == "Sending the order sheet to the printer...";
    })) << t.row(25);
    t.send("2");  // the about screen, chosen before the menu is back
    // The program goes on answering meanwhile (a resize is repainted), and the key waits:
    // the bar, centred in the larger terminal, still says the sheet is being sent.
    t.resize(27, 84);
    ASSERT_TRUE(t.wait_until([&] {
        return trimmed(t.row(26)) == "Sending the order sheet to the printer...";
    })) << t.screen_text();
    EXPECT_EQ(t.screen_text().find("E N H A N C E D"), std::string::npos);
    std::ofstream(home / "go") << "";
    ASSERT_TRUE(t.wait_text("E N H A N C E D")) << t.screen_text();
    EXPECT_NE(slurp(home / "got").find("1 Greyhound Handicapper"), std::string::npos);
    EXPECT_FALSE(fs::exists(fallback()));
    t.send(" ");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
