/*
 * Turns a terminfo entry, read through curses, into a Capabilities value that no longer depends on
 * curses' loaded description. The small wrappers fold curses' several ways of saying "absent" into
 * empty strings and false, so the loader can test fields simply. Lookups read the description that
 * setupterm made current, so they have to come after it and before that description is freed.
 * Strings that take parameters are kept as formats, and terminfo_format fills them in later.
 */
#include "pc/terminal/terminfo.h"

// Ours before curses, whose term.h makes a macro of every capability's name.
#include "pc/console.h"
#include "pc/quoted.h"
// clang-format off
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
// clang-format on

namespace pc {
namespace {

struct TerminfoKey {
    const char* name;
    Key key;
};

// Several names may give the same key: khome and ka1 both mean Home. The function keys count up
// from F1's scan code, so kf3 is F1 + 2.
constexpr TerminfoKey kTerminfoKeys[] = {
    {"kcuu1", Key::extended_key(scan::Up)},   {"kcud1", Key::extended_key(scan::Down)},
    {"kcub1", Key::extended_key(scan::Left)}, {"kcuf1", Key::extended_key(scan::Right)},
    {"khome", Key::extended_key(scan::Home)}, {"kend", Key::extended_key(scan::End)},
    {"kich1", Key::extended_key(scan::Ins)},  {"kdch1", Key::extended_key(scan::Del)},
    {"kpp", Key::extended_key(scan::PgUp)},   {"knp", Key::extended_key(scan::PgDn)},
    {"ka1", Key::extended_key(scan::Home)},   {"kc1", Key::extended_key(scan::End)},
    {"ka3", Key::extended_key(scan::PgUp)},   {"kc3", Key::extended_key(scan::PgDn)},
    {"kb2", Key::extended_key(76)},           {"kcbt", Key::extended_key(15)},
    {"kf1", Key::extended_key(scan::F1)},     {"kf2", Key::extended_key(scan::F1 + 1)},
    {"kf3", Key::extended_key(scan::F1 + 2)}, {"kf4", Key::extended_key(scan::F1 + 3)},
    {"kf5", Key::extended_key(scan::F1 + 4)}, {"kf6", Key::extended_key(scan::F1 + 5)},
    {"kf7", Key::extended_key(scan::F1 + 6)}, {"kf8", Key::extended_key(scan::F1 + 7)},
    {"kf9", Key::extended_key(scan::F1 + 8)}, {"kf10", Key::extended_key(scan::F10)},
};

std::string string_cap(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    // tigetstr returns null for a capability the entry lacks and -1 for a name that is not a
    // string capability; neither may reach the std::string constructor.
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

int number_cap(const char* name) {
    return tigetnum(const_cast<char*>(name));
}

bool flag_cap(const char* name) {
    // tigetflag gives -1 for a name that is not a boolean capability, which would count as true
    // without the comparison.
    return tigetflag(const_cast<char*>(name)) > 0;
}

// Terminfo pads some strings with $<n> delays for real hardware terminals; nothing today
// needs them.
std::string without_padding(std::string s) {
    // For "\x1b[2J$<50>", at is 4 and end is 8, so five characters go and "\x1b[2J" remains. An
    // unclosed "$<" must end the loop, as the search would find it again forever.
    for (size_t at; (at = s.find("$<")) != std::string::npos;) {
        size_t end = s.find('>', at);
        if (end == std::string::npos) break;
        s.erase(at, end - at + 1);
    }
    return s;
}

}  // namespace

std::string terminfo_format(const std::string& format, int a, int b) {
    // The result lies in a buffer curses reuses, so it is copied at once. Padding is removed after
    // expansion, since the formats are stored with theirs.
    const char* s = tiparm(format.c_str(), a, b);
    return s ? without_padding(s) : std::string{};
}

Capabilities load_capabilities(const std::string& term, int fd, std::string_view colorterm,
                               bool utf8, bool no_color) {
    if (term.empty()) throw TerminalError("TERM is not set, so the terminal type is unknown");
    int err = 0;
    // Given somewhere to put the error, setupterm returns on failure; with a null pointer it would
    // print a message and exit the program.
    if (setupterm(term.c_str(), fd, &err) != OK)
        throw TerminalError("the terminal type " + quoted(term, '\'') +
                            " is unknown (no terminfo entry); set TERM to the terminal's type, "
                            "for example xterm-256color");

    Capabilities c;
    c.name = term;
    c.utf8 = utf8;
    c.format = terminfo_format;
    c.move = string_cap("cup");
    c.sgr0 = without_padding(string_cap("sgr0"));
    c.bold = without_padding(string_cap("bold"));
    c.underline = without_padding(string_cap("smul"));
    c.blink = without_padding(string_cap("blink"));
    c.reverse = without_padding(string_cap("rev"));
    c.set_fg = string_cap("setaf");
    c.set_bg = string_cap("setab");
    c.hide_cursor = without_padding(string_cap("civis"));
    c.show_cursor = without_padding(string_cap("cnorm"));
    c.enter_screen = without_padding(string_cap("smcup"));
    c.leave_screen = without_padding(string_cap("rmcup"));
    c.erase_screen = without_padding(string_cap("clear"));
    // With am alone the cursor wraps as soon as the last column is written, which scrolls on the
    // bottom row; xenl puts that wrap off.
    c.last_cell_scrolls = flag_cap("am") && !flag_cap("xenl");
    const bool has_colour = !c.set_fg.empty() && !c.set_bg.empty();
    c.colours =
        colour_depth(has_colour ? number_cap("colors") : 0, flag_cap("RGB"), colorterm, no_color);
    // The cursor shape (DECSCUSR) is an extension only some descriptions carry. Shape 0 is
    // the user's own; xterm's Se would force a block instead.
    if (std::string ss = string_cap("Ss"); !ss.empty()) {
        c.block_cursor = expand(c, ss, 2);
        c.default_cursor = expand(c, ss, 0);
    }
    // Names the entry lacks are skipped. Two names with the same string are both kept, in table
    // order.
    for (const auto& k : kTerminfoKeys)
        if (std::string s = string_cap(k.name); !s.empty()) c.keys.emplace_back(s, k.key);

    // The description is detached before it is freed, so cur_term never points at freed memory.
    // The check for cup comes afterwards, so that its throw does not leak the description.
    TERMINAL* loaded = cur_term;
    set_curterm(nullptr);
    del_curterm(loaded);

    if (c.move.empty())
        throw TerminalError("the terminal type " + quoted(term, '\'') + " cannot place the cursor");
    if (c.erase_screen.empty()) c.erase_screen = expand(c, c.move, 0, 0);
    // Every terminal of today takes ANSI attributes; a description that says otherwise gets
    // its own strings one by one.
    c.ansi_sgr = c.sgr0.find("\x1b[") != std::string::npos &&
                 (c.colours == ColourDepth::None || expand(c, c.set_fg, 1).rfind("\x1b[3", 0) == 0);
    return c;
}

}  // namespace pc
