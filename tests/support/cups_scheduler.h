#pragma once
// A CUPS scheduler of a test's own (its own configuration, spool and socket, nothing of the
// machine's) with a queue whose device is a file, for the order sheet through a real spooler.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/open_scratch.h"
#include "support/text_files.h"

namespace testing_support {

namespace fs = std::filesystem;

inline bool executable(const char* path) {
    return access(path, X_OK) == 0;
}

inline constexpr const char* kQueue = "handicap-test";

// A scheduler listening on a socket in a scratch directory, stopped with the test.
class Scheduler {
  public:
    Scheduler() {
        if (geteuid() == 0) {
            // Run as root, the scheduler runs the queue's filter and backend as lp, who must
            // reach them and the device file: its folder is one open to others.
            open_ = std::make_unique<OpenScratch>("handicap-cups-");
            if (!open_->made()) return;
            dir_ = open_->dir();
        } else {
            std::string tmpl_path = testing_support::scratch_template("handicap-cups-");
            char* tmpl = tmpl_path.data();
            if (!mkdtemp(tmpl)) return;
            dir_ = tmpl;
        }
        // The queue's filter runs as the scheduler's user, who must reach it.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const char* sub : {"etc", "spool", "cache", "state", "tmp", "log", "filter", "home"})
            fs::create_directory(dir_ / sub);
        const std::string d = dir_.string();
        std::ofstream(dir_ / "etc" / "cups-files.conf")
            << "ServerRoot " << d << "/etc\nRequestRoot " << d << "/spool\nCacheDir " << d
            << "/cache\nStateDir " << d << "/state\nTempDir " << d << "/tmp\nAccessLog " << d
            << "/log/access_log\nErrorLog " << d << "/log/error_log\nPageLog " << d
            << "/log/page_log\nPrintcap " << d << "/printcap\nFileDevice Yes\n";
        std::ofstream(dir_ / "etc" / "cupsd.conf")
            << "Listen " << socket() << "\nLogLevel info\nBrowsing No\nWebInterface No\n"
            << "DefaultPolicy open\n<Policy open>\n  <Limit All>\n    Order deny,allow\n"
            << "  </Limit>\n</Policy>\n<Location />\n  Order allow,deny\n  Allow all\n"
            << "</Location>\n";
        cupsd_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/sbin/cupsd", "-f", "-c", d + "/etc/cupsd.conf", "-s",
                                     d + "/etc/cups-files.conf"},
            client_env(), d + "/log/cupsd.out");
    }
    ~Scheduler() {
        cupsd_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Whether it has a folder; why not, where it has none.
    bool made() const { return !dir_.empty(); }
    std::string why_not() const {
        return open_ ? open_->why_none() + " (the queue's backend runs as lp)"
                     : "no scratch folder for the scheduler";
    }

    std::string socket() const { return (dir_ / "cups.sock").string(); }
    fs::path dir() const { return dir_; }
    fs::path device() const { return dir_ / "device.out"; }
    std::vector<std::string> client_env() const {
        return {"CUPS_SERVER=" + socket(), "PATH=/usr/sbin:/usr/bin:/bin", "LANG=C.UTF-8",
                "HOME=" + (dir_ / "home").string()};
    }

    // A client command's status and what it wrote.
    std::pair<int, std::string> run(const std::string& shell_command) const {
        const std::string log = (dir_ / "log" / "client.out").string();
        fs::remove(log);
        ChildProcess p({"/bin/sh", "-c", shell_command}, client_env(), log);
        int status = p.wait(30);
        return {status, slurp(log)};
    }

    bool ready() const {
        for (int i = 0; i < 500; ++i) {
            if (fs::exists(socket()) &&
                run("lpstat -r").second.find("scheduler is running") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // A queue whose device is a file. Debian's scheduler carries no filters, and a job with
    // none writes nothing to a file device, so the queue's description names one that hands
    // the sheet on as it is.
    int add_queue() const {
        const fs::path copy = dir_ / "filter" / "copy";
        std::ofstream(copy) << "#!/bin/sh\nexec cat ${6:+\"$6\"}\n";
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        std::ofstream(dir_ / "queue.ppd")
            << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
            << "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
            << "*PCFileName: \"HANDICAP.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(Test)\"\n"
            << "*ModelName: \"Sheet file\"\n*ShortNickName: \"Sheet file\"\n"
            << "*NickName: \"Sheet file\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
            << "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n"
            << "*Throughput: \"1\"\n*cupsFilter: \"text/plain 0 " << copy.string() << "\"\n"
            << "*cupsFilter: \"application/octet-stream 0 " << copy.string() << "\"\n"
            << "*OpenUI *PageSize: PickOne\n*DefaultPageSize: Letter\n*PageSize Letter: \"\"\n"
            << "*CloseUI: *PageSize\n*DefaultImageableArea: Letter\n"
            << "*ImageableArea Letter: \"0 0 612 792\"\n*DefaultPaperDimension: Letter\n"
            << "*PaperDimension Letter: \"612 792\"\n";
        return run(std::string("lpadmin -p ") + kQueue + " -E -v file:" + device().string() +
                   " -P " + (dir_ / "queue.ppd").string())
            .first;
    }
    // The queue made the scheduler's default, which a program asks for (Windows' programs
    // under wine take it as the default printer).
    int make_default() const { return run(std::string("lpadmin -d ") + kQueue).first; }

    std::string log() const { return slurp(dir_ / "log" / "error_log"); }

  private:
    std::unique_ptr<OpenScratch> open_;
    fs::path dir_;
    std::unique_ptr<ChildProcess> cupsd_;
};

}  // namespace testing_support
