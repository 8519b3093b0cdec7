/*
 * Turns the arguments of a program into a CommandLine, checks it, and answers the lines that need
 * no run: usage errors, help and version. One table of option rows drives both the parsing and the
 * help text; a row's function stores the value and returns an empty string, or returns the error
 * instead. ArgumentReader walks the arguments once, applying a row for each option, and only then
 * tries the rules between options, so these don't depend on the order typed. An error on the way
 * yields a line whose action is usage_error. answer_command_line then turns the action into an
 * exit status, or into nothing when the run is to go ahead.
 */
#include "shell/options.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "card/money.h"
#include "card/race_card.h"
#include "pc/quoted.h"
#include "pc/settings.h"
#include "pc/utf8.h"

#ifndef HANDICAP_VERSION
// The version when the build defines none. It is joined to a std::string in version_text, so a
// definition from the build must be a string literal, quotes included.
#define HANDICAP_VERSION "0"
#endif

namespace shell {
namespace {

using Action = CommandLine::Action;

// Declared ahead of its definition because the answer functions and the lambdas of kOptions call
// it.
std::string quoted(std::string_view arg);

// The first of --help and --version is the one answered.
std::string answer(CommandLine& line, Action action) {
    // Only `run` is replaced, so "--help --version" answers help. Reading goes on after it: a
    // later argument at fault still turns the line into a usage error.
    if (line.action == Action::run) line.action = action;
    return {};
}

std::string colour_answer(CommandLine& line, bool colour) {
    // Unset until one of the two is given. Repeating the same one passes, since the stored value
    // equals the new one; only the opposite one is refused.
    if (line.start.colour && *line.start.colour != colour)
        return "'--colour' and '--mono' cannot both be given";
    line.start.colour = colour;
    return {};
}

std::string card_format(CommandLine& line, const char* value) {
    constexpr std::pair<std::string_view, card::Format> kFormats[] = {
        {"text", card::Format::text}, {"csv", card::Format::csv}, {"json", card::Format::json}};
    // The comparison is by content and exact: "csv" is taken, "CSV" and "cs" are not, though
    // option names themselves may be shortened.
    for (const auto& [name, format] : kFormats)
        if (name == value) {
            line.format = format;
            return {};
        }
    return "option '--format' takes text, csv or json, not " + quoted(value);
}

// A scale the probabilities can be drawn at: 0 gives every starter the same chance, and
// beyond 10 a point of rating would be worth more than a whole field.
constexpr double kLargestScale = 10;

std::string scale_answer(CommandLine& line, const char* value) {
    const std::optional<double> scale = pc::plain_decimal(value);
    // Both ends count: 0 and 10 pass. The range is tested for being met and then negated, so a
    // value that compares false with everything, as NaN does, would be refused too.
    if (!scale || !(*scale >= 0 && *scale <= kLargestScale))
        return "option '--scale' takes a number from 0 to 10, such as 0.035, not " + quoted(value);
    line.scale = *scale;
    return {};
}

// The most of each kind of exotic a race lists.
constexpr int kMostExotics = 1000000;

std::string exotics_answer(CommandLine& line, const char* value) {
    const std::string_view v(value);
    int n = 0;
    // The length is capped before std::stoi sees the text: seven digits reach 9999999 at most,
    // which fits an int, so the conversion cannot throw. Seven is also the length of the limit,
    // 1000000. The test for empty is needed because all_of is true of an empty range. Signs,
    // spaces and points fail as non-digits.
    const bool digits = !v.empty() && v.size() <= 7 && std::all_of(v.begin(), v.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (digits) n = std::stoi(std::string(v));
    // What passes the digit test can still be out of range: "0" stops at n < 1 and "1000001" at
    // the upper limit, while "0000010" is taken as 10.
    if (!digits || n < 1 || n > kMostExotics)
        return "option '--exotics' takes a whole number from 1 to 1000000, such as 10, not " +
               quoted(value);
    line.exotics = n;
    return {};
}

// An amount of money for the option named: above 0, whole or to the cent.
std::string amount_answer(std::optional<double>& into, const char* option, const char* value) {
    // `option` is the bare name, as the message puts the dashes before it. On a refusal `into`
    // keeps what it held.
    const auto amount = card::read_amount(value);
    if (!amount)
        return std::string("option '--") + option +
               "' takes an amount above 0, such as 1000 or 2.50, not " + quoted(value);
    into = *amount;
    return {};
}

std::string kelly_answer(CommandLine& line, const char* value) {
    const std::optional<double> f = pc::plain_decimal(value);
    // The lower end is excluded and the upper one included: 0 is refused, 1 bets the full Kelly
    // stake.
    if (!f || !(*f > 0 && *f <= 1))
        return "option '--kelly' takes a fraction above 0 and at most 1, such as 0.25, not " +
               quoted(value);
    line.kelly = *f;
    return {};
}

// The order of the rows is their order in the help text. A letter of 0 means there is no short
// form. The third field does two jobs: null marks an option that takes no value, and otherwise it
// is the placeholder the help shows. A new name can make a shortened one ambiguous that used to
// work: --ex already fits both --exotics and --exacta-pays, while --exo fits one.
constexpr OptionRow kOptions[] = {
    {"help", 'h', nullptr, "show this text and exit",
     [](CommandLine& l, const char*) { return answer(l, Action::help); }},
    {"version", 'V', nullptr, "show the version and exit",
     [](CommandLine& l, const char*) { return answer(l, Action::version); }},
    {"no-title", 0, nullptr, "start at the menu, without the title sequence",
     [](CommandLine& l, const char*) {
         l.start.title = false;
         return std::string();
     }},
    {"colour", 0, nullptr, "the colour screens, without asking for a color monitor",
     [](CommandLine& l, const char*) { return colour_answer(l, true); }},
    {"mono", 0, nullptr, "the monochrome screens, without asking",
     [](CommandLine& l, const char*) { return colour_answer(l, false); }},
    {"rate", 0, "FILE",
     "rate and rank every race of a card file (- reads\nstandard input); needs no terminal",
     [](CommandLine& l, const char* file) {
         l.rate_file = file;
         return std::string();
     }},
    {"format", 0, "FORMAT", "how --rate and --report write: text (the default),\ncsv or json",
     card_format},
    {"scale", 0, "S",
     "the scale of the win probabilities (the program's\nown by default; --report fits one)",
     scale_answer},
    {"report", 0, "FILE...",
     "report on the results in card files (- reads\nstandard input): wins and returns by rank, "
     "the\nscale fitted to them and more; needs no terminal",
     [](CommandLine& l, const char* file) {
         // This takes the first file only, since a second --report is refused by apply. The
         // further files come as plain arguments, which read() accepts once this list is not
         // empty.
         l.report_files.emplace_back(file);
         return std::string();
     }},
    {"fit-weights", 0, "OUT",
     "with --report: fit a weight to each factor and\nwrite them to file OUT",
     [](CommandLine& l, const char* file) {
         // "-" stands for standard input in --rate and --report; here the name is written to, so
         // it is refused along with the empty one.
         if (std::string_view(file).empty() || std::string_view(file) == "-")
             return "option '--fit-weights' needs a file to write, not " + quoted(file);
         l.fit_weights = file;
         return std::string();
     }},
    {"weights", 0, "FILE",
     "rate with your own weights on the factors, from\nFILE: a line name = number per factor",
     [](CommandLine& l, const char* file) {
         if (std::string_view(file).empty())
             return "option '--weights' needs a file of weights, not " + quoted(file);
         l.weights_file = file;
         return std::string();
     }},
    {"card", 0, "FILE",
     "append every animal rated to card file FILE\n(made when missing); answering N to "
     "\"another?\"\nopens the race board: scratch, edit, price, print",
     [](CommandLine& l, const char* file) {
         if (std::string_view(file).empty() || std::string_view(file) == "-")
             return "option '--card' needs a file to append to, not " + quoted(file);
         l.card_file = file;
         return std::string();
     }},
    {"board", 0, nullptr,
     "with --card: start at the race's board, to scratch,\ncorrect, price or settle it",
     [](CommandLine& l, const char*) {
         // Nothing here looks for --card, which may come later on the line; kRules checks the pair
         // once all is read.
         l.board = true;
         return std::string();
     }},
    {"race", 0, "NAME", "the race --card adds to (default: the file's last\nrace, or 1)",
     [](CommandLine& l, const char* name) {
         // The tests run from left to right, so has_control is only reached by text already known
         // to be valid UTF-8.
         if (std::string_view(name).empty() || !pc::valid_utf8(name) || card::has_control(name))
             return "option '--race' needs a name of printable UTF-8 text, not " + quoted(name);
         l.race = name;
         return std::string();
     }},
    {"exotics", 0, "N",
     "with --rate or --card: each race's N likeliest\nexactas, quinellas, trifectas and daily "
     "doubles,\nwith their fair $2 prices",
     exotics_answer},
    {"exacta-pays", 0, "FILE",
     "the tote's exacta probable pays (race,exacta,pays)\nto mark the exactas that are overlays",
     [](CommandLine& l, const char* file) {
         if (std::string_view(file).empty())
             return "option '--exacta-pays' needs a file of probable pays, not " + quoted(file);
         l.exacta_pays = file;
         return std::string();
     }},
    {"bankroll", 0, "AMOUNT",
     "with --rate or --card: each starter's win stake of\nthe bankroll, by Kelly's criterion",
     [](CommandLine& l, const char* v) { return amount_answer(l.bankroll, "bankroll", v); }},
    {"kelly", 0, "FRACTION", "with --bankroll: the share of Kelly's stakes to bet\n(default 0.25)",
     kelly_answer},
    {"unit", 0, "AMOUNT",
     "with --bankroll: the smallest bet, which every stake\nis rounded down to (default 1)",
     [](CommandLine& l, const char* v) { return amount_answer(l.unit, "unit", v); }},
};

// An environment variable as the help text lists it. These rows are only printed; nothing here
// reads the variables.
struct Setting {
    const char* name;
    // With the 25 columns help_row puts before it, a line of 54 characters ends at column 79.
    const char* help;  // lines of at most 54 characters; %s is the program's name
};

constexpr Setting kSettings[] = {
    {"HANDICAP_TIME_SCALE=F",
     "factor on every pause, tone and animation (default 1;\n"
     "0 waits for nothing and stays silent)"},
    {"HANDICAP_SOUND=off", "mute the speaker; its timing is kept"},
#ifdef _WIN32
    // The console tells Esc from every other key itself: ESCDELAY has nothing to do there.
    {"HANDICAP_PRINTER=file:PATH",
     "append the printed order sheet to PATH instead of\n"
     "sending it to the default printer; without one, or\n"
     "when it refuses the sheet, the sheet is appended to\n"
     "%USERPROFILE%\\%s-order-sheets.txt"},
    {"NO_COLOR=1", "no colours: grey on black, with bright and reverse"},
#else
    {"HANDICAP_PRINTER=file:PATH",
     "append the printed order sheet to PATH instead of\n"
     "sending it to the print spooler (lp); without a\n"
     "spooler, or when it refuses the sheet, the sheet is\n"
     "appended to ~/%s-order-sheets.txt"},
    {"NO_COLOR=1", "the terminal's own colours, with bold and reverse"},
    {"ESCDELAY=MS",
     "how long a lone Esc waits to be told from a key's\n"
     "escape sequence, where the terminal cannot mark it\n"
     "(default 50)"},
#endif
};

// A name and its help, the help from column 26; a long name has its help on the next line.
void help_row(std::string& out, const std::string& left, std::string_view help) {
    // The left part shares its line with the help only if two spaces or more remain between them,
    // so it may have 23 characters. "      --bankroll AMOUNT" has exactly 23 and fits; "
    // --exacta-pays FILE" has 24 and sends its help to the next line.
    constexpr size_t kColumn = 25;
    out += left;
    if (left.size() + 2 > kColumn)
        out += "\n" + std::string(kColumn, ' ');
    else
        out += std::string(kColumn - left.size(), ' ');
    // Each line break within the help is followed by the same 25 spaces, so the table's texts
    // carry their breaks but no indentation.
    for (char c : help) out += c == '\n' ? "\n" + std::string(kColumn, ' ') : std::string(1, c);
    out += '\n';
}

// An argument as the error message shows it: control characters written as escapes, so that
// what was typed cannot drive the terminal.
std::string quoted(std::string_view arg) {
    return pc::quoted(arg, '\'');
}

// The option's name as typed: "--help=x" is "--help".
std::string_view typed_name(std::string_view arg) {
    // Without a '=' find gives npos, and substr then returns the whole argument.
    return arg.substr(0, arg.find('='));
}

// The row of a long option by its name or an unambiguous start of it (--he for --help), as
// getopt_long takes them; an error names the argument at fault.
const OptionRow* long_row(std::string_view arg, std::span<const OptionRow> table,
                          std::string& error) {
    // The argument must begin with "--", which read() has checked, or substr(2) would cut into the
    // name.
    const std::string_view typed = typed_name(arg);
    const std::string_view name = typed.substr(2);
    const OptionRow* found = nullptr;
    int matches = 0;
    for (const OptionRow& row : table) {
        const std::string_view full(row.name);
        // A full name wins at once, whatever longer names begin with it; only shortened ones are
        // counted.
        if (full == name) return &row;
        // An empty name, as in "--=x", begins every row and would count as ambiguous; the test
        // leaves it without a match, so it is reported as unknown.
        if (!name.empty() && full.substr(0, name.size()) == name) {
            found = &row;
            ++matches;
        }
    }
    if (matches == 1) return found;
    error =
        matches > 1 ? "option " + quoted(typed) + " is ambiguous" : "unknown option " + quoted(arg);
    return nullptr;
}

bool write_all(std::FILE* out, const std::string& text) {
    // fwrite may only have filled the buffer, so the flush is part of the test: a full disk often
    // shows up there first. ferror adds any failure the stream has kept from before.
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0 &&
           !std::ferror(out);
}

// The rules between options, checked in this order once every argument is read: the first
// that a line breaks is its usage error.
bool reporting(const CommandLine& l) {
    // True from the first file on, so read() can also ask it halfway through the arguments.
    return !l.report_files.empty();
}

// A rule has either a message or a function that makes one. `made` is used when it is set; a rule
// with neither would build a string from a null pointer.
struct Rule {
    bool (*broken)(const CommandLine& line);
    const char* message;                                // the error, as it stands
    std::string (*made)(const CommandLine&) = nullptr;  // or one made of what was given
};

// Where a line breaks several rules, the order decides which one is named: "--format csv --exotics
// 5" alone is told that --format needs --rate or --report, not that CSV has no room for exotics.
constexpr Rule kRules[] = {
    // Options that mean something only beside others.
    {[](const CommandLine& l) { return l.format && !l.rate_file && !reporting(l); },
     "option '--format' goes with '--rate FILE' or '--report FILE...'"},
    {[](const CommandLine& l) { return l.race && !l.card_file; },
     "option '--race' goes with '--card FILE'"},
    {[](const CommandLine& l) { return l.board && !l.card_file; },
     "option '--board' goes with '--card FILE'"},
    {[](const CommandLine& l) { return l.scale && !l.rate_file && !l.card_file && !reporting(l); },
     "option '--scale' goes with '--rate FILE', '--card FILE' or '--report FILE...'"},
    {[](const CommandLine& l) { return l.weights_file && !l.rate_file && !l.card_file; },
     "option '--weights' goes with '--rate FILE' or '--card FILE'"},
    {[](const CommandLine& l) { return l.exotics && !l.rate_file && !l.card_file; },
     "option '--exotics' goes with '--rate FILE' or '--card FILE'"},
    {[](const CommandLine& l) { return l.exotics && l.format == card::Format::csv; },
     "option '--exotics' is written in text or JSON: CSV has a row per entrant"},
    {[](const CommandLine& l) { return l.exacta_pays && !l.exotics && !l.card_file; },
     "option '--exacta-pays' goes with '--exotics N' or '--card FILE'"},
    {[](const CommandLine& l) { return l.bankroll && !l.rate_file && !l.card_file; },
     "option '--bankroll' goes with '--rate FILE' or '--card FILE'"},
    {[](const CommandLine& l) { return l.kelly && !l.bankroll; },
     "option '--kelly' goes with '--bankroll AMOUNT'"},
    {[](const CommandLine& l) { return l.unit && !l.bankroll; },
     "option '--unit' goes with '--bankroll AMOUNT'"},
    {[](const CommandLine& l) { return l.unit && l.bankroll && *l.unit > *l.bankroll; },
     "option '--unit' is the smallest bet: no more than the bankroll"},
    // What a run does is one thing: rate a card, keep one, or report on results.
    {[](const CommandLine& l) { return l.card_file && l.rate_file; },
     "'--card' and '--rate' cannot both be given"},
    {[](const CommandLine& l) { return reporting(l) && (l.rate_file || l.card_file); }, nullptr,
     [](const CommandLine& l) {
         // Just one of the two files is set here, because the rule above has already refused a
         // line with both.
         return std::string("'--report' and '--") + (l.rate_file ? "rate" : "card") +
                "' cannot both be given";
     }},
    {[](const CommandLine& l) { return l.fit_weights && !reporting(l); },
     "option '--fit-weights' goes with '--report FILE...'"},
    // Standard input is read to its end once; the weights written over a card would lose it.
    {[](const CommandLine& l) {
         return std::count(l.report_files.begin(), l.report_files.end(), "-") > 1;
     },
     "option '--report' reads standard input ('-') once"},
    {[](const CommandLine& l) {
         return l.fit_weights && std::find(l.report_files.begin(), l.report_files.end(),
                                           *l.fit_weights) != l.report_files.end();
     },
     nullptr,
     [](const CommandLine& l) {
         return "option '--fit-weights' would write over the card file " + quoted(*l.fit_weights);
     }},
};

// The arguments read one after the other into a command line, as getopt_long reads them. Each
// step gives the usage error of the argument at fault, or nothing.
class ArgumentReader {
  public:
    ArgumentReader(int argc, char** argv, std::span<const OptionRow> table)
        : argc_(argc), argv_(argv), table_(table) {}

    // The options come first: the first argument that is not one, and everything after `--`,
    // are operands, of which the programs take none but the files of --report.
    CommandLine read() {
        // The index is a member because an option may take the next argument as its value and move
        // it on; the loop's own step then passes that value.
        for (; at_ < argc_; ++at_) {
            const std::string_view arg(argv_[at_]);
            if (arg == "--") {
                ++at_;
                break;
            }
            std::string error;
            if (arg.size() < 2 || arg[0] != '-') {
                // Before --report a plain argument ends the loop with the index still on it, and
                // it is refused below as unexpected. After --report it is one more file and
                // options may still follow, as in "--report a.csv b.csv --format json". A lone "-"
                // counts as plain too.
                if (!reporting(line_)) break;
                line_.report_files.emplace_back(arg);
                continue;
            }
            error = arg[1] == '-' ? long_option(arg) : short_options(arg);
            if (!error.empty()) return refused(std::move(error));
        }
        // With --report given, arguments are left at this point only after "--", so names that
        // begin with a dash can be files here. Without it the index stays put and the next line
        // refuses the first one left.
        for (; at_ < argc_ && reporting(line_); ++at_) line_.report_files.emplace_back(argv_[at_]);
        if (at_ < argc_) return refused("unexpected argument " + quoted(argv_[at_]));
        // The rules also apply to a line that asks for help: "--help --board" is a usage error.
        for (const Rule& rule : kRules)
            if (rule.broken(line_)) return refused(rule.made ? rule.made(line_) : rule.message);
        return line_;
    }

  private:
    CommandLine refused(std::string why) {
        // Overwrites a help or version action set earlier. What the options before the fault
        // stored stays in the line, so a caller must look at the action first.
        line_.action = Action::usage_error;
        line_.error = std::move(why);
        return line_;
    }

    // "--name", "--name=value" or "--name value"; a start of the name that names one option
    // alone stands for it.
    std::string long_option(std::string_view arg) {
        std::string error;
        const OptionRow* row = long_row(arg, table_, error);
        if (!row) return error;
        // The first '=' divides name from value, so "--weights=a=b" gives "a=b".
        const size_t equals = arg.find('=');
        const std::string typed = quoted(typed_name(arg));
        if (!row->value) {
            if (equals != std::string_view::npos) return "option " + typed + " takes no value";
            return apply(*row, "");
        }
        // An empty value after '=' is handed on as it is; the row decides, as --card does by
        // refusing it.
        if (equals != std::string_view::npos)
            return apply(*row, std::string(arg.substr(equals + 1)));
        // The next argument is the value whatever it looks like: in "--scale --help" the scale is
        // given "--help" and refuses it.
        if (at_ + 1 >= argc_) return "option " + typed + " needs a value";
        return apply(*row, argv_[++at_]);
    }

    // A cluster of short options ("-Vh"); one that takes a value takes the rest of the
    // argument ("-s5") or the next one.
    std::string short_options(std::string_view arg) {
        for (size_t i = 1; i < arg.size(); ++i) {
            const char letter = arg[i];
            const OptionRow* row = nullptr;
            // Rows without a letter are passed over. If two rows had the same letter, the later
            // one would be used.
            for (const OptionRow& r : table_)
                if (r.letter != 0 && r.letter == letter) row = &r;
            const std::string named = quoted(std::string("-") + letter);
            if (!row) return "unknown option " + named;
            std::string value;
            // In kOptions only help and version have letters, and neither takes a value; this
            // branch serves a table that has such a row. Unlike the long form, "-s=5" gives the
            // value "=5".
            if (row->value) {
                if (i + 1 < arg.size()) {
                    value = arg.substr(i + 1);
                } else if (at_ + 1 < argc_) {
                    value = argv_[++at_];
                } else {
                    return "option " + named + " needs a value";
                }
                // The rest of the argument was the value, not more letters, so the cluster ends
                // after this option is applied.
                i = arg.size();
            }
            if (std::string error = apply(*row, value); !error.empty()) return error;
        }
        return {};
    }

    // An option with a value given twice is refused rather than the second silently winning.
    std::string apply(const OptionRow& row, const std::string& value) {
        if (row.value) {
            // Rows are told apart by address, so a short form, a shortened name and the full name
            // of one option count as the same. Options without a value aren't recorded and may be
            // repeated.
            if (std::find(given_.begin(), given_.end(), &row) != given_.end())
                return "option '--" + std::string(row.name) + "' is given twice";
            given_.push_back(&row);
        }
        // The pointer holds only as long as the caller's string, which ends soon after the call: a
        // row that keeps the text must copy it.
        return row.apply(line_, value.c_str());
    }

    int argc_;
    char** argv_;
    std::span<const OptionRow> table_;
    // The argument being read; 0 is the program's own name.
    int at_ = 1;
    CommandLine line_;
    std::vector<const OptionRow*> given_;
};

}  // namespace

// The span refers to a constant array that lasts as long as the program, so it may be kept.
std::span<const OptionRow> option_table() {
    return kOptions;
}

// A new reader for each call, so nothing carries over from one command line to the next.
CommandLine parse_command_line(int argc, char** argv, std::span<const OptionRow> table) {
    return ArgumentReader(argc, argv, table).read();
}

std::string help_text(const Edition& ed, std::span<const OptionRow> table) {
    const std::string name(ed.program_name);
    std::string out = "Usage: " + name + " [OPTION]...\n" + std::string(ed.description) +
                      "\n"
                      "A full-screen 80 x 25 program: run it in a terminal of at least 80 x 24.\n"
                      "\nOptions:\n";
    for (const OptionRow& row : table) {
        // Both forms are eight characters wide, so the long names line up whether or not a row has
        // a letter.
        std::string left = row.letter ? std::string("  -") + row.letter + ", --" : "      --";
        left += row.name;
        if (row.value) left += std::string(" ") + row.value;
        help_row(out, left, row.help);
    }
    out += "\nSettings (environment):\n";
    for (const Setting& s : kSettings) {
        std::string help = s.help;
        // Only the first "%s" is replaced, and the text is never used as a printf format, so other
        // percent signs, as in %USERPROFILE%, stay as they are.
        if (size_t at = help.find("%s"); at != std::string::npos) help.replace(at, 2, name);
        help_row(out, std::string("  ") + s.name, help);
    }
#ifdef _WIN32
    out += "\nThe user's guide: doc\\guide.md, beside the program\n";
#else
    out += "\nThe manual: man " + name + "\n";
#endif
    return out;
}

std::string version_text(const Edition& ed) {
    return std::string(ed.program_name) + " " + HANDICAP_VERSION + "\n";
}

// Gives the exit status of a line that is answered here: 0 for text written in full, 1 when it
// could not be written, 2 for a usage error. Nothing means the program should go on and run.
std::optional<int> answer_command_line(const CommandLine& line, const Edition& ed, std::FILE* out,
                                       std::FILE* err) {
    const std::string name(ed.program_name);
    switch (line.action) {
        case Action::run:
            return std::nullopt;
        case Action::usage_error:
            std::fprintf(err, "%s: %s (try '%s --help')\n", name.c_str(), line.error.c_str(),
                         name.c_str());
            return 2;
        case Action::help:
        case Action::version:
            break;
    }
    const bool help = line.action == Action::help;
    if (write_all(out, help ? help_text(ed) : version_text(ed))) return 0;
    // Copied at once, since the fprintf that reports the failure may itself change errno.
    const int error = errno;
    std::fprintf(err, "%s: cannot write the %s: %s\n", name.c_str(), help ? "help text" : "version",
                 std::strerror(error));
    return 1;
}

}  // namespace shell
