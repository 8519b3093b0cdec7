// The order sheet through the real print spooler, end to end: a CUPS scheduler of the test's
// own (its own configuration, spool and socket, nothing of the machine's), a queue whose
// device is a file, and the real program printing to it with LPDEST naming the queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/cups_scheduler.h"
#include "support/program_steps.h"
#include "support/pty_terminal.h"
#include "support/text_files.h"

namespace {

using testing_support::bar_after_printing;
using testing_support::slurp;
using testing_support::up_to_the_printout;

namespace fs = std::filesystem;
using testing_support::executable;
using testing_support::kQueue;
using testing_support::PtyTerminal;
using testing_support::Scheduler;

// houndcap's order form with its defaults printed; the menu's bottom line after it.
std::string print_sheet(const Scheduler& cups, std::vector<std::string> env) {
    env.push_back("HANDICAP_TIME_SCALE=0");
    env.push_back("HOME=" + (cups.dir() / "home").string());
    PtyTerminal t(HOUNDCAP_BIN, {.env = env});
    up_to_the_printout(t);
    return bar_after_printing(t);
}

TEST(RealSpooler, TheSheetReachesTheQueuesDeviceAndARejectingQueuesReasonIsShown) {
    for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/sbin/cupsreject",
                             "/usr/bin/lp", "/usr/bin/lpstat"})
        if (!executable(tool))
            GTEST_SKIP() << tool << " is missing: Debian's cups-daemon and cups-client are "
                         << "needed (scripts/test installs them)";
    Scheduler cups;
    if (!cups.made()) GTEST_SKIP() << cups.why_not();
    ASSERT_TRUE(cups.ready()) << slurp(cups.dir() / "log" / "cupsd.out") << cups.log();
    ASSERT_EQ(cups.add_queue(), 0) << cups.log();
    const fs::path fallback = cups.dir() / "home" / "houndcap-order-sheets.txt";

    // The sheet as the program prints it, for comparison.
    const fs::path reference = cups.dir() / "reference.txt";
    print_sheet(cups, {"HANDICAP_PRINTER=file:" + reference.string()});
    const std::string sheet = slurp(reference);
    ASSERT_NE(sheet.find("1 Greyhound Handicapper"), std::string::npos) << sheet;

    std::vector<std::string> env = cups.client_env();
    env.push_back(std::string("LPDEST=") + kQueue);
    EXPECT_EQ(print_sheet(cups, env), "The order sheet went to the printer.");
    for (int i = 0; i < 1000 && slurp(cups.device()) != sheet; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(slurp(cups.device()), sheet) << cups.log();
    EXPECT_FALSE(fs::exists(fallback));

    // The queue refuses jobs: the spooler's own words on the bar, the sheet in the fallback.
    ASSERT_EQ(cups.run(std::string("cupsreject -r 'Out of paper' ") + kQueue).first, 0);
    auto [status, said] = cups.run(std::string("echo sheet | lp -s -d ") + kQueue);
    ASSERT_NE(status, 0);
    const std::string reason = said.substr(0, said.find('\n'));
    ASSERT_FALSE(reason.empty());
    const std::string bar = print_sheet(cups, env);
    EXPECT_EQ(bar.substr(0, reason.size() + 13), reason + " -- sheet in ") << bar;
    EXPECT_EQ(slurp(fallback), sheet);
    EXPECT_EQ(slurp(cups.device()), sheet) << "nothing more reached the device";
}

}  // namespace

namespace {

// With no printer set up, the bar says so and how to choose one, and the sheet waits in the
// home directory; once the spooler has a default printer (lpoptions -d), the sheet goes there.
TEST(RealSpooler, WithNoPrinterSetUpTheBarSaysHowToChooseOne) {
    for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lpoptions",
                             "/usr/bin/lp", "/usr/bin/lpstat"})
        if (!executable(tool))
            GTEST_SKIP() << tool << " is missing: Debian's cups-daemon and cups-client are "
                         << "needed (scripts/test installs them)";
    const std::string no_printer =
        "No printer: lpoptions -d NAME, or HANDICAP_PRINTER=file:PATH -- sheet in ~";
    Scheduler cups;
    if (!cups.made()) GTEST_SKIP() << cups.why_not();
    ASSERT_TRUE(cups.ready()) << slurp(cups.dir() / "log" / "cupsd.out") << cups.log();
    ASSERT_EQ(cups.add_queue(), 0) << cups.log();
    const fs::path fallback = cups.dir() / "home" / "houndcap-order-sheets.txt";

    // A scheduler with a queue but no default, and one that is not there at all.
    EXPECT_EQ(print_sheet(cups, cups.client_env()), no_printer);
    std::vector<std::string> nowhere = cups.client_env();
    nowhere.push_back("CUPS_SERVER=" + (cups.dir() / "no-scheduler.sock").string());
    EXPECT_EQ(print_sheet(cups, nowhere), no_printer);
    const std::string sheets = slurp(fallback);
    const size_t first = sheets.find("1 Greyhound Handicapper");
    ASSERT_NE(first, std::string::npos) << sheets;
    EXPECT_NE(sheets.find("1 Greyhound Handicapper", first + 1), std::string::npos);
    EXPECT_FALSE(fs::exists(cups.device()));

    // The user's default printer, chosen as the bar says.
    ASSERT_EQ(cups.run(std::string("lpoptions -d ") + kQueue).first, 0);
    EXPECT_EQ(print_sheet(cups, cups.client_env()), "The order sheet went to the printer.");
    for (int i = 0; i < 1000 && slurp(cups.device()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(slurp(cups.device()).find("1 Greyhound Handicapper"), std::string::npos)
        << cups.log();
    EXPECT_EQ(slurp(fallback), sheets) << "nothing more in the home directory";
}

}  // namespace
