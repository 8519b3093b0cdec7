// The printer's way out: the print spooler (lp) for real, with stand-ins on PATH, and files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/printer/file_printer.h"
#include "pc/printer/printer_setup.h"
#include "pc/printer/sheet_text.h"
#include "pc/printer/spooler_printer.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A scratch directory with a bin/ of its own that PATH points at, for one test.
struct Spooler : ::testing::Test {
    fs::path dir, bin;
    std::string old_path;

    void SetUp() override {
        char tmpl[] = "/tmp/handicap-printer-XXXXXX";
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

    stand_in_lp("exec sleep 30");
    out = print(kJob, 0.3);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.why, "The print spooler did not answer");
    EXPECT_EQ(slurp(fallback()).size(), big.size() + kSheet.size());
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
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    setenv("HOME", (dir.string() + "/").c_str(), 1);
    EXPECT_EQ(pc::fallback_sheet_file("houndcap"), (dir / "houndcap-order-sheets.txt").string());
    printer = pc::make_printer(pc::Settings{}, "houndcap");
    printer->write(kJob);
    pc::PrintOutcome out = printer->finish_job({});
    setenv("HOME", saved_home.c_str(), 1);
    EXPECT_EQ(out.where, (dir / "houndcap-order-sheets.txt").string());
    EXPECT_EQ(out.why, "No print spooler (lp) here");
}

}  // namespace
