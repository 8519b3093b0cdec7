// The programs in a real terminal with the keyboard protocol: Debian's kitty on a virtual X
// display (Xvfb), the keys typed on its keyboard with xdotool, its screen read through its own
// remote control. Where any of them is missing, or kitty cannot open its window, the tests are
// skipped and say why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::run_command;

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kKitty = "/usr/bin/kitty";
constexpr const char* kXdotool = "/usr/bin/xdotool";

bool executable(const char* path) {
    return access(path, X_OK) == 0;
}

std::string tail_of(const fs::path& log) {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    return s.size() > 600 ? s.substr(s.size() - 600) : s;
}

// A JSON string from its opening quote on, as UTF-8.
std::string json_string(std::string_view s) {
    std::string out;
    auto put = [&](char32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    };
    for (size_t i = 1; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        if (e == 'n') {
            out += '\n';
        } else if (e == 't') {
            out += '\t';
        } else if (e == 'r') {
            out += '\r';
        } else if (e == 'u' && i + 4 < s.size()) {
            char32_t cp = std::stoul(std::string(s.substr(i + 1, 4)), nullptr, 16);
            i += 4;
            if (cp >= 0xD800 && cp < 0xDC00 && i + 6 < s.size() && s[i + 1] == '\\') {
                const char32_t low = std::stoul(std::string(s.substr(i + 3, 4)), nullptr, 16);
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            put(cp);
        } else {
            out += e;  // \" \\ \/
        }
    }
    return out;
}

// kitty under Xvfb running `script` under sh, with the program as $0.
class Kitty {
  public:
    Kitty(const char* program, const std::string& script, std::vector<std::string> env) {
        std::string tmpl_path = testing_support::scratch_template("handicap-kitty-");
        char* tmpl = tmpl_path.data();
        if (!mkdtemp(tmpl)) {
            why_not_ = "no temporary directory";
            return;
        }
        dir_ = tmpl;
        if (!start_display()) return;
        env_ = {"DISPLAY=:" + display_,
                "HOME=" + dir_.string(),
                "PATH=/usr/bin:/bin",
                "LANG=C.UTF-8",
                "LIBGL_ALWAYS_SOFTWARE=1",
                "TMPDIR=" + dir_.string(),
                "XDG_RUNTIME_DIR=" + dir_.string()};
        env_.insert(env_.end(), env.begin(), env.end());
        socket_ = (dir_ / "kitty.sock").string();
        kitty_.emplace(
            std::vector<std::string>{kKitty, "--config", "NONE", "-o", "allow_remote_control=yes",
                                     "--listen-on", "unix:" + socket_, "--class", "handicap-test",
                                     "-o", "initial_window_width=100c", "-o",
                                     "initial_window_height=30c", "-o", "remember_window_size=no",
                                     "/bin/sh", "-c", script, program},
            env_, (dir_ / "kitty.log").string());
        // Its screen answers once its window is up and the shell has started.
        for (int i = 0; i < 300 && screen().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (screen().empty()) {
            why_not_ = "kitty did not open its window under Xvfb: " + tail_of(dir_ / "kitty.log");
            return;
        }
        if (xdotool({"search", "--sync", "--class", "handicap-test", "windowfocus", "--sync"}) !=
            0) {
            why_not_ = "xdotool could not find kitty's window";
            return;
        }
        ready_ = true;
    }

    ~Kitty() {
        kitty_.reset();
        xvfb_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    bool ready() const { return ready_; }
    const std::string& why_not() const { return why_not_; }

    // Keys on kitty's keyboard, as xdotool names them ("Escape", "alt+1"), and text typed.
    void key(const std::string& name) { xdotool({"key", name}); }
    void type(const std::string& text) { xdotool({"type", "--delay", "30", text}); }

    // What kitty shows, as UTF-8 rows; empty when it does not answer.
    std::string screen() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return {};
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        socket_.copy(addr.sun_path, sizeof addr.sun_path - 1);
        std::string reply;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const std::string ask =
                "\x1bP@kitty-cmd{\"cmd\":\"get-text\",\"version\":[0,26,5],\"no_response\":false,"
                "\"payload\":{\"extent\":\"screen\"}}\x1b\\";
            if (write(fd, ask.data(), ask.size()) == static_cast<ssize_t>(ask.size())) {
                char buf[8192];
                pollfd p{fd, POLLIN, 0};
                while (reply.find("\x1b\\") == std::string::npos && poll(&p, 1, 2000) > 0) {
                    const ssize_t n = read(fd, buf, sizeof buf);
                    if (n <= 0) break;
                    reply.append(buf, static_cast<size_t>(n));
                }
            }
        }
        close(fd);
        const size_t data = reply.find("\"data\": \"");
        if (reply.find("\"ok\": true") == std::string::npos || data == std::string::npos) return {};
        return json_string(std::string_view(reply).substr(data + 8));
    }

    bool wait_text(const std::string& text, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (screen().find(text) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

  private:
    bool start_display() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            why_not_ = "no pipe";
            return false;
        }
        // Xvfb picks a free display itself and writes its number on descriptor 3.
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
        const std::string log = (dir_ / "xvfb.log").string();
        posix_spawn_file_actions_addopen(&io, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&io, 1, 2);
        posix_spawn_file_actions_adddup2(&io, fds[1], 3);
        const char* argv[] = {kXvfb,         "-displayfd", "3",   "-screen", "0",
                              "1280x800x24", "-nolisten",  "tcp", nullptr};
        // Its home and caches (mesa's shaders) in the test's folder too.
        std::string home = "HOME=" + dir_.string(), tmp = "TMPDIR=" + dir_.string();
        char* envp[] = {home.data(), tmp.data(), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, kXvfb, &io, nullptr, const_cast<char**>(argv), envp);
        posix_spawn_file_actions_destroy(&io);
        close(fds[1]);
        if (spawned == 0) xvfb_.emplace(pid);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            why_not_ = "Xvfb did not start: " + tail_of(log);
            return false;
        }
        display_ = number;
        return true;
    }

    int xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), kXdotool);
        return run_command(args, env_, 10);
    }

    // Ends a process started here when the test is done with it.
    struct Reaped {
        explicit Reaped(pid_t p) : pid(p) {}
        ~Reaped() {
            kill(pid, SIGTERM);
            for (int i = 0; i < 100; ++i) {
                int st;
                if (waitpid(pid, &st, WNOHANG) == pid) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            kill(pid, SIGKILL);
            int st;
            waitpid(pid, &st, 0);
        }
        pid_t pid;
    };

    fs::path dir_;
    std::string display_, socket_, why_not_;
    std::vector<std::string> env_;
    std::optional<Reaped> xvfb_;
    std::optional<ChildProcess> kitty_;
    bool ready_ = false;
};

void skip_without_the_tools() {
    for (const char* tool : {kXvfb, kKitty, kXdotool})
        if (!executable(tool))
            GTEST_SKIP() << tool
                         << " is not installed (scripts/deps.sh installs kitty, xvfb and "
                            "xdotool with the test packages)";
}

// After the program, the shell asks kitty for the keyboard flags of the alternate screen,
// where the program pushed its own: kitty keeps that stack when the screen is left.
constexpr const char* kAfterTheProgram =
    "trap true INT; \"$0\"; echo \"[exit $?]\"; stty raw -echo; printf '\\033[?1049h\\033[?u'; "
    "a=$(timeout --foreground 5 dd bs=1 count=5 2>/dev/null | od -An -c | tr -d ' '); "
    "printf '\\033[?1049l'; stty sane; echo \"[alternate screen: $a]\"; sleep 60";

TEST(KittyTerminal, EscAtOnceAndAltDigitDroppedThenTheFlagsPopped) {
    skip_without_the_tools();
    if (IsSkipped()) return;
    // A lone Esc would wait ten seconds: it is not waited for.
    Kitty k(HARNCAP_BIN, kAfterTheProgram, {"HANDICAP_TIME_SCALE=0", "ESCDELAY=10000"});
    if (!k.ready()) GTEST_SKIP() << k.why_not();

    ASSERT_TRUE(k.wait_text("Do you have a color monitor? (Y/N)")) << k.screen();
    k.type("y");
    ASSERT_TRUE(k.wait_text("4. Quit the Program")) << k.screen();
    // Alt-1 is an extended key, which the menu drops as the PC's did: the 2 after it is the
    // menu's next key and shows the about screen, where a 1 taken would have opened the form.
    k.key("alt+1");
    k.type("2");
    ASSERT_TRUE(k.wait_text("Strike any key to return to Main Menu.")) << k.screen();
    EXPECT_EQ(k.screen().find("Name of the horse"), std::string::npos) << k.screen();
    k.type(" ");
    ASSERT_TRUE(k.wait_text("4. Quit the Program")) << k.screen();
    k.type("1");
    ASSERT_TRUE(k.wait_text("Name of the horse")) << k.screen();
    k.type(" star");
    ASSERT_TRUE(k.wait_text("STAR")) << k.screen();
    k.key("Escape");
    // Well within the ten seconds a lone Esc would wait, with room for a busy machine.
    ASSERT_TRUE(k.wait_text("Are you through with this horse? (Y/N)", 8)) << k.screen();
    k.type("y");
    ASSERT_TRUE(k.wait_text("Handicap another Horse? (Y/N)")) << k.screen();
    k.type("n");
    ASSERT_TRUE(k.wait_text("4. Quit the Program")) << k.screen();
    k.type("4");
    ASSERT_TRUE(k.wait_text("[exit 0]")) << k.screen();
    // The shell's question about the flags shows the alternate screen for a moment: the
    // farewell is looked for once the normal screen is back.
    ASSERT_TRUE(k.wait_text("[alternate screen: ")) << k.screen();
    EXPECT_NE(k.screen().find("Thank you for using"), std::string::npos) << k.screen();
    EXPECT_NE(k.screen().find("[alternate screen: 033[?0u]"), std::string::npos) << k.screen();
}

TEST(KittyTerminal, CtrlCEndsTheProgramThoughKittySendsItAsAKey) {
    skip_without_the_tools();
    if (IsSkipped()) return;
    Kitty k(HOUNDCAP_BIN, kAfterTheProgram, {"HANDICAP_TIME_SCALE=0"});
    if (!k.ready()) GTEST_SKIP() << k.why_not();
    ASSERT_TRUE(k.wait_text("Do you have a color monitor? (Y/N)")) << k.screen();
    k.type("n");
    ASSERT_TRUE(k.wait_text("4. Quit the Program")) << k.screen();
    k.key("ctrl+c");
    ASSERT_TRUE(k.wait_text("[exit 130]")) << k.screen();
    ASSERT_TRUE(k.wait_text("[alternate screen: ")) << k.screen();
    EXPECT_NE(k.screen().find("[alternate screen: 033[?0u]"), std::string::npos) << k.screen();
}

}  // namespace
