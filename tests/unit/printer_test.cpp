// The printer's way out: the print spooler (lp) for real, with stand-ins on PATH, and files.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "pc/printer/cups_destination.h"
#include "pc/printer/file_printer.h"
#include "pc/printer/printer_setup.h"
#include "pc/printer/sheet_text.h"
#include "pc/printer/spooler_printer.h"
#include "shell/launcher.h"
#include "shell/printing.h"
#include "support/child_process.h"
#include "support/text_files.h"

namespace {

using testing_support::ended;

using testing_support::slurp;

namespace fs = std::filesystem;

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The process id a stand-in spooler wrote to a file, once it is there.
pid_t pid_in(const fs::path& file) {
    for (int i = 0; i < 500 && !fs::exists(file); ++i) pause_ms(10);
    pid_t pid = 0;
    std::ifstream(file) >> pid;
    return pid;
}

// A scratch directory with a bin/ of its own that PATH points at, for one test.
struct Spooler : ::testing::Test {
    fs::path dir, bin;
    std::string old_path;

    void SetUp() override {
        std::string tmpl_path = testing_support::scratch_template("handicap-printer-");
        char* tmpl = tmpl_path.data();
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        bin = dir / "bin";
        fs::create_directory(bin);
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
    }
    void stand_in_lp(const std::string& body) {
        fs::path lp = bin / "lp";
        std::ofstream(lp) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(lp, fs::perms::owner_all);
    }
    // Only our bin/ is searched: no real spooler can answer.
    void path_without_lp() { setenv("PATH", bin.string().c_str(), 1); }

    std::string fallback() const { return (dir / "orders.txt").string(); }
    pc::PrintOutcome print(const std::string& job, double timeout = 30) {
        pc::SpoolerPrinter printer(fallback(),
                                   {{"lp", "-s", "-t", "harncap order sheet"}, timeout});
        printer.write(job);
        return printer.finish_job({});
    }
};

const std::string kJob = "  SIGNATURE:\r\n\xCD\xCD\x82 ; rm -rf ~ $(reboot) `id`\r\n\f\r\n";
const std::string kSheet = "  SIGNATURE:\n══é ; rm -rf ~ $(reboot) `id`\n\f\n";

TEST(SheetText, CodePage437AndLineEndsForAModernSpooler) {
    EXPECT_EQ(pc::sheet_text(kJob), kSheet);
    EXPECT_EQ(pc::sheet_text("a\rb\r\n"), "a\rb\n");  // only CR LF pairs become LF
    EXPECT_EQ(pc::sheet_text(""), "");
}

TEST_F(Spooler, TheSheetGoesToLpOnStandardInputWithAFixedCommandLine) {
    stand_in_lp("printf '%s\\n' \"$@\" > '" + (dir / "args").string() + "'\ncat > '" +
                (dir / "stdin").string() + "'");
    pc::PrintOutcome out = print(kJob);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.where, "the printer");
    EXPECT_EQ(out.why, "");
    EXPECT_EQ(slurp(dir / "args"), "-s\n-t\nharncap order sheet\n");
    EXPECT_EQ(slurp(dir / "stdin"), kSheet);  // what the user typed stays data
    EXPECT_FALSE(fs::exists(fallback()));
}

TEST_F(Spooler, ARefusedJobIsSavedAndTheSpoolersReasonShown) {
    struct Case {
        const char* lp;
        const char* why;
    } cases[] = {
        {"cat >/dev/null; echo 'lp: Error - no default destination available.' >&2; exit 1",
         "lp: Error - no default destination available."},
        {"cat >/dev/null; printf '\\n  \\n' >&2; exit 3", "lp refused the sheet (status 3)"},
        {"kill -9 $$", "lp was stopped by signal 9"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lp);
        stand_in_lp(c.lp);
        pc::PrintOutcome out = print(kJob);
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.where, fallback());
        EXPECT_EQ(out.why, c.why);
        ++n;
        std::string expected;
        for (int i = 0; i < n; ++i) expected += kSheet;
        EXPECT_EQ(slurp(fallback()), expected);  // appended, one sheet per job
    }
    EXPECT_EQ(fs::status(fallback()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Spooler, WithoutASpoolerTheSheetGoesToTheFile) {
    path_without_lp();
    pc::PrintOutcome out = print(kJob);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.where, fallback());
    EXPECT_EQ(out.why, "No print spooler (lp) here");
    EXPECT_EQ(slurp(fallback()), kSheet);
}

TEST_F(Spooler, ASpoolerThatStopsReadingOrHangsDoesNotTakeTheProgramDown) {
    // Exits without reading a sheet far larger than a pipe holds: no SIGPIPE reaches us.
    stand_in_lp("exit 1");
    const std::string big(1 << 20, 'x');
    pc::PrintOutcome out = print(big);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(slurp(fallback()).size(), big.size());
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGPIPE));  // the mask is as it was

    // Hangs, with a helper of its own: at the timeout both are ended.
    stand_in_lp("sleep 300 & echo $! > '" + (dir / "helper").string() + "'\nexec sleep 300");
    out = print(kJob, 0.5);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.why, "The print spooler did not answer");
    EXPECT_EQ(slurp(fallback()).size(), big.size() + kSheet.size());
    EXPECT_TRUE(ended(pid_in(dir / "helper")));
}

TEST_F(Spooler, ASignalThatEndsTheProgramEndsTheSpoolerAndKeepsTheSheet) {
    stand_in_lp("sleep 300 & echo $! > '" + (dir / "helper").string() + "'\ncat >/dev/null\n" +
                "exec sleep 300");
    int signals[2];
    ASSERT_EQ(pipe(signals), 0);
    struct Ended {};
    int carried_on = 0;
    // A resize comes first and is answered; once the spooler has its helper, an ending signal.
    pc::JobInterrupts interrupts{{signals[0], -1},
                                 [&] {
                                     char sig = 0;
                                     ASSERT_EQ(read(signals[0], &sig, 1), 1);
                                     if (sig == 'T') throw Ended{};
                                     ++carried_on;
                                     pid_in(dir / "helper");
                                     ASSERT_EQ(write(signals[1], "T", 1), 1);
                                 },
                                 {}};
    ASSERT_EQ(write(signals[1], "W", 1), 1);
    pc::SpoolerPrinter printer(fallback(), {{"lp"}, 30});
    printer.write(kJob);
    EXPECT_THROW(printer.finish_job(interrupts), Ended);
    EXPECT_EQ(carried_on, 1);
    EXPECT_EQ(slurp(fallback()), kSheet);
    EXPECT_TRUE(ended(pid_in(dir / "helper")));
    close(signals[0]);
    close(signals[1]);
}

TEST_F(Spooler, TwoProgramsPrintingToOneFileNeverInterleave) {
    const std::string path = (dir / "shared.txt").string();
    constexpr int kSheets = 20;
    // Sheets of 64 KB, each of one letter, so that any mix of two shows.
    auto job = [](char mark) {
        std::string s;
        for (int i = 0; i < 2048; ++i) s += std::string(30, mark) + "\r\n";
        return s;
    };
    pid_t programs[2];
    for (int k = 0; k < 2; ++k) {
        programs[k] = fork();
        ASSERT_GE(programs[k], 0);
        if (programs[k] == 0) {
            pc::FilePrinter printer(path);
            for (int n = 0; n < kSheets; ++n) {
                printer.write(job(k == 0 ? 'A' : 'B'));
                if (!printer.finish_job({}).ok) _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t p : programs) {
        int status = -1;
        waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string a = pc::sheet_text(job('A')), b = pc::sheet_text(job('B'));
    const std::string all = slurp(path);
    ASSERT_EQ(all.size(), 2 * kSheets * a.size());
    int as = 0, bs = 0;
    for (size_t at = 0; at < all.size(); at += a.size()) {
        const std::string sheet = all.substr(at, a.size());
        as += sheet == a;
        bs += sheet == b;
    }
    EXPECT_EQ(as, kSheets);
    EXPECT_EQ(bs, kSheets);
}

TEST_F(Spooler, WithoutHomeTheUserDatabaseGivesTheHomeDirectory) {
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string home = std::string(user->pw_dir) == "/" ? "" : user->pw_dir;
    const std::string expected = home + "/harncap-order-sheets.txt";
    auto fallback = [] {
        return pc::fallback_sheet_file("harncap", shell::read_environment().home);
    };
    unsetenv("HOME");
    EXPECT_EQ(fallback(), expected);
    setenv("HOME", "", 1);
    EXPECT_EQ(fallback(), expected);
    setenv("HOME", "/", 1);
    EXPECT_EQ(fallback(), "/harncap-order-sheets.txt");
    setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(Spooler, ASheetThatCannotGoAnywhereIsReported) {
    path_without_lp();
    pc::SpoolerPrinter printer((dir / "no-such-dir" / "orders.txt").string());
    printer.write(kJob);
    pc::PrintOutcome out = printer.finish_job({});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.why, "No print spooler (lp) here");
    EXPECT_EQ(out.where, (dir / "no-such-dir" / "orders.txt").string());
    EXPECT_EQ(out.where_why, "No such file or directory");
}

TEST_F(Spooler, FilePrinterAppendsEachJob) {
    const std::string path = (dir / "sheets.txt").string();
    pc::FilePrinter printer(path);
    for (int i = 0; i < 2; ++i) {
        printer.write(kJob);
        pc::PrintOutcome out = printer.finish_job({});
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.where, path);
        EXPECT_EQ(out.why, "");
    }
    EXPECT_EQ(slurp(path), kSheet + kSheet);

    pc::FilePrinter nowhere((dir / "missing" / "x.txt").string());
    nowhere.write(kJob);
    pc::PrintOutcome out = nowhere.finish_job({});
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.why.find("No such file or directory"), std::string::npos) << out.why;
}

TEST_F(Spooler, SettingsChooseTheSink) {
    const std::string path = (dir / "chosen.txt").string();
    pc::Settings file_setting;
    file_setting.printer = "file:" + path;
    auto printer = pc::make_printer(file_setting, "houndcap");
    printer->write(kJob);
    EXPECT_EQ(printer->finish_job({}).where, path);
    EXPECT_EQ(slurp(path), kSheet);

    // Unset: the spooler, and a file in the home directory when there is none.
    path_without_lp();
    pc::Settings spooler;
    spooler.environment.home = dir.string() + "/";
    EXPECT_EQ(pc::fallback_sheet_file("houndcap", spooler.environment.home),
              (dir / "houndcap-order-sheets.txt").string());
    printer = pc::make_printer(spooler, "houndcap");
    printer->write(kJob);
    pc::PrintOutcome out = printer->finish_job({});
    EXPECT_EQ(out.where, (dir / "houndcap-order-sheets.txt").string());
    EXPECT_EQ(out.why, "No print spooler (lp) here");
}

}  // namespace

namespace {

// The sheets' file in the home directory is the program's choice, not the user's: it is taken
// only as a regular file of the user's own that no one else can read and that has no other
// name, never through a link; otherwise a new file of the user's own beside it takes the
// sheet, and the bar says why.
TEST(SheetsFile, OnlyAFileOfTheUsersOwnTakesTheSheet) {
    std::string scratch = testing_support::scratch_template("handicap-sheets-file-");
    ASSERT_NE(mkdtemp(scratch.data()), nullptr);
    const fs::path dir = scratch, file = dir / "harncap-order-sheets.txt",
                   beside = dir / "harncap-order-sheets-2.txt", victim = dir / "victim.txt";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"a link to another file", [&] { fs::create_symlink(victim, file); }, "Is a symbolic link"},
        {"a second name of another file", [&] { fs::create_hard_link(victim, file); },
         "Has another name (a hard link)"},
        {"a file others can read",
         [&] {
             std::ofstream(file) << "";
             fs::permissions(
                 file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
         },
         "Open to other users"},
        {"another user's file",
         [&] {
             std::ofstream(file) << "";
             fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
             // Root alone gives a file away (to nobody; a user who is nobody owns it already).
             if (geteuid() != 0 || chown(file.c_str(), 65534, 65534) != 0) fs::remove(file);
         },
         "Belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& p : {file, beside, victim}) fs::remove(p);
        std::ofstream(victim) << "precious\n";
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        c.make();
        if (!fs::exists(fs::symlink_status(file))) {
            GTEST_LOG_(INFO) << "skipped: needs root to give a file away";
            continue;
        }
        const pc::PrintOutcome out =
            pc::keep_in_fallback(file.string(), "SHEET\n", "No print spooler (lp) here");
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.where, beside.string());
        EXPECT_EQ(out.fallback_why, c.why);
        EXPECT_EQ(slurp(victim), "precious\n");
        EXPECT_EQ(slurp(beside), "SHEET\n");
        EXPECT_EQ(fs::status(beside).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // The bar: where the sheet went and why the usual file was passed over, in 78.
        const std::string bar = shell::print_outcome_message(out, dir.string());
        EXPECT_LE(bar.size(), 78u) << bar;
        EXPECT_NE(bar.find("sheets.txt: " + std::string(c.why) + " -- sheet in "),
                  std::string::npos)
            << bar;
        EXPECT_TRUE(bar.ends_with("-sheets-2.txt")) << bar;
    }
    // The user's own file is taken as ever.
    for (const fs::path& p : {file, beside}) fs::remove(p);
    EXPECT_TRUE(pc::keep_in_fallback(file.string(), "SHEET\n", "why").ok);
    EXPECT_EQ(slurp(file), "SHEET\n");
    fs::remove_all(dir);
}

}  // namespace

// --- No printer at all --------------------------------------------------------------------

// When the spooler refuses a sheet that names no queue, it is asked whether it has a printer
// at all: with none, the outcome says so instead of the spooler's words.
TEST_F(Spooler, ARefusedSheetWithNoPrinterBehindItSaysThereIsNone) {
    struct Case {
        const char* lp;
        pc::Destinations answer;
        bool asked;
        const char* why;
        bool no_printer;
    } cases[] = {
        {"cat >/dev/null; echo 'lp: Fehler - Kein voreingestelltes Ziel.' >&2; exit 1",
         pc::Destinations::none, true, "No printer is set up", true},
        {"cat >/dev/null; echo 'lp: Fehler - Kein voreingestelltes Ziel.' >&2; exit 1",
         pc::Destinations::some, true, "lp: Fehler - Kein voreingestelltes Ziel.", false},
        {"cat >/dev/null; echo 'lp: busy' >&2; exit 1", pc::Destinations::unknown, true, "lp: busy",
         false},
        // Taken, or stopped by a signal: nothing to ask.
        {"cat >/dev/null", pc::Destinations::none, false, "", false},
        {"kill -9 $$", pc::Destinations::none, false, "lp was stopped by signal 9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lp);
        fs::remove(fallback());
        stand_in_lp(c.lp);
        int asked = 0;
        pc::SpoolerOptions options{{"lp", "-s"}, 30, [&](const pc::JobInterrupts&) {
                                       ++asked;
                                       return c.answer;
                                   }};
        pc::SpoolerPrinter printer(fallback(), options);
        printer.write(kJob);
        const pc::PrintOutcome out = printer.finish_job({});
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.why, c.why);
        EXPECT_EQ(out.no_printer, c.no_printer);
        EXPECT_EQ(slurp(fallback()), c.asked || c.why[0] ? kSheet : "");
    }

    // No spooler at all: nothing to ask either.
    fs::remove(bin / "lp");
    path_without_lp();
    int asked = 0;
    pc::SpoolerPrinter printer(fallback(), {{"lp"}, 30, [&](const pc::JobInterrupts&) {
                                                ++asked;
                                                return pc::Destinations::none;
                                            }});
    printer.write(kJob);
    EXPECT_EQ(printer.finish_job({}).why, "No print spooler (lp) here");
    EXPECT_EQ(asked, 0);
}

// CUPS asked for real, through its library, against schedulers of the test's own: one that
// is not there, and one that takes the question and never answers. Each question runs on a
// thread of its own, as the library keeps its server per thread from the first question on.
struct AskingCups : Spooler {
    std::vector<std::pair<std::string, std::string>> saved;
    void SetUp() override {
        Spooler::SetUp();
        for (const char* name : {"CUPS_SERVER", "HOME", "LPDEST", "PRINTER"})
            saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "\x01");
        setenv("HOME", dir.c_str(), 1);
        unsetenv("LPDEST");
        unsetenv("PRINTER");
    }
    void TearDown() override {
        for (auto& [name, value] : saved)
            value == "\x01" ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        Spooler::TearDown();
    }
    static bool have_cups() {
        return dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL) ||
               dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    }

    pc::Destinations ask(const pc::JobInterrupts& interrupts, double seconds) {
        pc::Destinations answer = pc::Destinations::unknown;
        std::exception_ptr thrown;
        std::thread([&] {
            try {
                pc::CupsDestinations cups;
                answer = cups.default_destination(interrupts, seconds);
            } catch (...) {
                thrown = std::current_exception();
            }
        }).join();
        if (thrown) std::rethrow_exception(thrown);
        return answer;
    }
};

TEST_F(AskingCups, NoSchedulerMeansNoPrinterAndASilentOneIsGivenUpOn) {
    if (!have_cups()) GTEST_SKIP() << "libcups2 is not installed";
    setenv("CUPS_SERVER", (dir / "no-scheduler.sock").c_str(), 1);
    EXPECT_EQ(ask({}, 5), pc::Destinations::none);

    // A scheduler that takes the connection and never says a word.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    socklen_t len = sizeof at;
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&at), &len), 0);
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(ntohs(at.sin_port))).c_str(), 1);
    EXPECT_EQ(ask({}, 0.5), pc::Destinations::unknown);

    // A signal while it is silent ends the wait at once and is answered; the test's own
    // timeout catches a wait of the 1000 s allowed.
    int signals[2];
    ASSERT_EQ(pipe(signals), 0);
    ASSERT_EQ(write(signals[1], "T", 1), 1);
    struct Ended {};
    const pc::JobInterrupts interrupts{{signals[0], -1}, [] { throw Ended{}; }, {}};
    EXPECT_THROW(ask(interrupts, 1000), Ended);
    close(signals[0]);
    close(signals[1]);
    close(silent);
}
