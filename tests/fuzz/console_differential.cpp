// Random key sessions through the programs, each written down as one line: the program, the
// session's number and a digest of everything it did. Two builds that print the same lines
// behaved alike, so that a change beneath the programs (a back end, the console core) can be
// held to the tree before it:
//
//   console_differential headless FIRST COUNT
//       each program in-process on the headless PC, without and with a card kept in memory:
//       every screen shown, every tone, tune, pause, video BIOS call and port write, the
//       printout, each print job, the clock, the card and how the run ended;
//   console_differential terminal BINARY FIRST COUNT
//       the built program on a pseudo-terminal (libvterm answering it), every other session
//       with --card: every byte it wrote to the terminal, the printer's file, the card and its
//       exit status. Each group of keys is typed once the program waits for a key.
//
// Run both with a build of each tree and compare the outputs (diff): the lines are the same
// wherever the two trees behave alike. The sessions come from a counter, not the clock, so a
// run is the same run again.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "card/card_session.h"
#include "pc/cp437.h"
#include "pc/headless.h"
#include "pc/program_exit.h"
#include "shell/all_programs.h"
#include "shell/assembly.h"
#include "support/memory_card.h"
#include "support/pty_terminal.h"
#include "tests/fuzz/key_stream_fuzz.h"

namespace {

using pc::Key;

uint64_t splitmix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A session's keys in the key stream fuzzers' own encoding, mostly the keys that move through
// the forms and answer the programs' questions.
std::vector<std::vector<Key>> session_keys(uint64_t session) {
    uint64_t state = session * 0x2545F4914F6CDD1DULL + 1;
    const size_t length = 40 + splitmix(state) % 200;
    std::vector<uint8_t> bytes;
    while (bytes.size() < length) {
        const unsigned pick = splitmix(state) % 100;
        const auto value = static_cast<uint8_t>(splitmix(state));
        if (pick < 70) {
            bytes.push_back(static_cast<uint8_t>(0x80 + value % (0xFE - 0x80)));
        } else if (pick < 94) {
            bytes.push_back(static_cast<uint8_t>(0x20 + value % 0x5F));
        } else if (pick < 96) {
            bytes.push_back(0xFF);  // type-ahead on or off
        } else if (pick < 98) {
            bytes.push_back(0xFE);  // a character beyond ASCII
            bytes.push_back(static_cast<uint8_t>(0x80 | value));
        } else {
            bytes.push_back(0x00);  // an extended key by its scan code
            bytes.push_back(static_cast<uint8_t>(value % 0x90));
        }
    }
    return fuzz::decode_key_stream(bytes);
}

// FNV-1a, 64 bits.
struct Digest {
    uint64_t h = 0xCBF29CE484222325ULL;
    void add(std::string_view bytes) {
        for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ULL;
    }
    void add_number(double v) {
        char text[40];
        std::snprintf(text, sizeof text, "|%.17g", v);
        add(text);
    }
    std::string hex() const {
        char text[20];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
        return text;
    }
};

bool alike(const pc::Display& a, const pc::Display& b) {
    return a.cells == b.cells && a.border == b.border && a.enabled == b.enabled &&
           a.blink_enabled == b.blink_enabled && a.monochrome == b.monochrome &&
           a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col &&
           a.cursor_visible == b.cursor_visible && a.cursor_start == b.cursor_start &&
           a.cursor_end == b.cursor_end;
}

// The headless PC with every display it is handed written down, a run of the same picture as
// one: what the screen showed, in order.
class Recorder : public pc::Headless {
  public:
    void present(const pc::Display& now) override {
        seen(now);
        Headless::present(now);
    }
    void wait_for_key(const pc::Display& now) override {
        seen(now);
        Headless::wait_for_key(now);
    }
    void wait_for_key_within(const pc::Display& now, double seconds) override {
        seen(now);
        digest.add_number(seconds);
        Headless::wait_for_key_within(now, seconds);
    }
    void pause(const pc::Display& now, double seconds) override {
        seen(now);
        Headless::pause(now, seconds);
    }
    void sound(const pc::Display& now, const std::vector<pc::Note>& notes) override {
        seen(now);
        for (const pc::Note& n : notes) {
            digest.add_number(n.hz);
            digest.add_number(n.seconds);
        }
        Headless::sound(now, notes);
    }
    void record(const pc::Event& e) override {
        digest.add_number(static_cast<int>(e.kind));
        digest.add_number(e.a);
        digest.add_number(e.b);
        digest.add(e.text);
    }

    Digest digest;
    int screens = 0;

  private:
    void seen(const pc::Display& now) {
        if (screens > 0 && alike(now, last_)) return;
        last_ = now;
        ++screens;
        digest.add({reinterpret_cast<const char*>(now.cells.data()), now.cells.size()});
        for (int v : {int(now.border), int(now.enabled), int(now.blink_enabled),
                      int(now.monochrome), now.cursor_row, now.cursor_col, int(now.cursor_visible),
                      int(now.cursor_start), int(now.cursor_end)})
            digest.add_number(v);
    }
    pc::Display last_{};
};

std::string headless_session(const shell::Deliverable& program, uint64_t session, bool with_card) {
    const auto groups = session_keys(session);
    Recorder pc;
    std::string card_text;
    std::optional<card::CardSession> card;
    shell::StartChoice start;
    if (with_card && program.card_rules) {
        auto started =
            card::CardSession::start("card.csv", std::nullopt, *program.card_rules,
                                     std::make_unique<testing_support::MemoryStore>(&card_text));
        card.emplace(std::move(std::get<card::CardSession>(started)));
        start.card = &*card;
    }
    shell::Assembly assembly(pc, program, start);
    size_t next = 0;
    int keys = 0;
    pc.on_idle = [&](pc::Headless& h, const pc::Display&) {
        if (next == groups.size()) return false;
        for (Key k : groups[next]) h.press(k);
        keys += static_cast<int>(groups[next++].size());
        return true;
    };
    std::string end;
    try {
        assembly.program.run();
        end = "returned";
    } catch (const pc::ScriptEnd&) {
        end = "script end";
    } catch (const pc::ProgramExit& e) {
        end = "exit " + std::to_string(e.code) + " " + e.message;
    } catch (const std::exception& e) {
        end = std::string("exception ") + e.what();
    }
    pc.digest.add(end);
    pc.digest.add(pc.printed());
    pc.digest.add_number(pc.print_jobs());
    pc.digest.add_number(pc.clock());
    pc.digest.add(card_text);
    return std::string(program.edition.program_name) + (with_card ? " --card" : "") + " " +
           std::to_string(session) + " " + pc.digest.hex() + " screens " +
           std::to_string(pc.screens) + " keys " + std::to_string(keys) + " jobs " +
           std::to_string(pc.print_jobs()) + " card " + std::to_string(card_text.size()) + " " +
           end;
}

// ---- the terminal ----------------------------------------------------------------------

// A PC key as an xterm sends it.
std::string xterm_bytes(Key k) {
    if (!k.extended()) {
        if (k.ch == pc::ascii::Backspace) return "\x7f";
        if (k.ch < 0x80) return std::string(1, static_cast<char>(k.ch));
        std::string utf8;
        pc::append_utf8(utf8, pc::cp437_to_unicode(k.ch));
        return utf8;
    }
    switch (k.scan) {
        case pc::scan::Up:
            return "\x1b[A";
        case pc::scan::Down:
            return "\x1b[B";
        case pc::scan::Right:
            return "\x1b[C";
        case pc::scan::Left:
            return "\x1b[D";
        case pc::scan::Home:
            return "\x1b[H";
        case pc::scan::End:
            return "\x1b[F";
        case pc::scan::Ins:
            return "\x1b[2~";
        case pc::scan::Del:
            return "\x1b[3~";
        case pc::scan::PgUp:
            return "\x1b[5~";
        case pc::scan::PgDn:
            return "\x1b[6~";
    }
    constexpr const char* kFunction[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                         "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                         "\x1b[20~", "\x1b[21~"};
    if (k.scan >= pc::scan::F1 && k.scan <= pc::scan::F10) return kFunction[k.scan - pc::scan::F1];
    return {};  // a scan code no terminal key sends
}

std::string proc_text(pid_t pid, const char* what) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + what);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Whether the program sleeps in its wait for a key: with no time scale nothing else makes it
// poll, and a quiet moment after, read twice, says the keys typed have all been answered.
bool waits_for_key(testing_support::PtyTerminal& t) {
    for (int look = 0; look < 2; ++look) {
        t.read_until_quiet(0.03);
        const std::string stat = proc_text(t.pid(), "stat");
        const size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos || stat.size() < name_end + 3) return false;
        if (stat[name_end + 2] != 'S' || proc_text(t.pid(), "wchan") != "do_sys_poll") return false;
    }
    return true;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string terminal_session(const std::string& binary, uint64_t session) {
    const auto groups = session_keys(session);
    char folder[] = "/tmp/console-differential-XXXXXX";
    if (!mkdtemp(folder)) return "no scratch folder";
    const std::string dir = folder, sheets = dir + "/sheets.txt", card = dir + "/card.csv";
    testing_support::PtyTerminal::Options options;
    options.env = {"HANDICAP_TIME_SCALE=0", "HANDICAP_PRINTER=file:" + sheets, "ESCDELAY=0",
                   "HOME=" + dir};
    const bool with_card = session % 2 == 1;
    if (with_card) options.args = {"--card", card};
    testing_support::PtyTerminal t(binary, options);
    int keys = 0;
    std::optional<int> status;
    for (size_t g = 0; g <= groups.size(); ++g) {
        // Until it waits for a key, or ends.
        for (int tries = 0; tries < 2000; ++tries) {
            if ((status = t.wait_exit(0.001)) || waits_for_key(t)) break;
        }
        if (status || g == groups.size()) break;
        std::string typed;
        for (Key k : groups[g]) typed += xterm_bytes(k);
        t.send(typed);
        keys += static_cast<int>(groups[g].size());
    }
    if (!status) {
        kill(t.pid(), SIGTERM);
        status = t.wait_exit(10);
    }
    Digest d;
    d.add(t.output());
    d.add(file_text(sheets));
    d.add(file_text(card));
    d.add_number(status.value_or(-1));
    unlink(sheets.c_str());
    unlink(card.c_str());
    rmdir(folder);
    return std::to_string(session) + " " + d.hex() + " bytes " + std::to_string(t.output().size()) +
           " keys " + std::to_string(keys) + " status " + std::to_string(status.value_or(-1));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "headless" && argc == 4) {
        const uint64_t first = std::strtoull(argv[2], nullptr, 10);
        const uint64_t count = std::strtoull(argv[3], nullptr, 10);
        for (uint64_t s = first; s < first + count; ++s)
            for (const shell::Deliverable* p : shell::all_programs())
                for (bool with_card : {false, true})
                    std::printf("%s\n", headless_session(*p, s, with_card).c_str());
        return 0;
    }
    if (mode == "terminal" && argc == 5) {
        const uint64_t first = std::strtoull(argv[3], nullptr, 10);
        const uint64_t count = std::strtoull(argv[4], nullptr, 10);
        for (uint64_t s = first; s < first + count; ++s) {
            std::printf("%s\n", terminal_session(argv[2], s).c_str());
            std::fflush(stdout);
        }
        return 0;
    }
    std::fprintf(stderr,
                 "usage: console_differential headless FIRST COUNT\n"
                 "       console_differential terminal BINARY FIRST COUNT\n");
    return 2;
}
