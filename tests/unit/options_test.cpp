// The command line: the option table read by getopt_long, and the texts made from it.
#include "shell/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "harness/edition.h"
#include "hound/edition.h"
#include "shell/all_programs.h"
#include "support/every_program.h"
#include "support/program_files.h"
#include "support/text_files.h"

namespace {

using shell::CommandLine;
using shell::OptionRow;
using Action = CommandLine::Action;

// Command lines are parsed from lists of strings, and the CommandLine that results, or its error
// text, is compared with what each should leave. This helper builds the argv that main would get:
// the program name goes in first, since inserting may move the strings whose addresses are taken
// next, and a null pointer ends the array without being counted. The strings die on return, so the
// result must not point into them. Later tests hold the help text and the manual pages against the
// option table and the card rules, and the last ones send a parsed line on to answer_command_line
// and read what it wrote.
CommandLine parse(std::vector<std::string> args,
                  std::span<const OptionRow> table = shell::option_table()) {
    args.insert(args.begin(), "harncap");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return shell::parse_command_line(static_cast<int>(args.size()), argv.data(), table);
}

// The brackets keep argument borders and empty arguments visible in a failure: --race and Heat 2
// show as [--race][Heat 2], and an empty argument as [].
std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) out += "[" + a + "]";
    return out;
}

TEST(Options, EachOptionAndWhatItLeavesInTheCommandLine) {
    // A long option may be shortened while it stays unambiguous, as --he is. Of --version and
    // --help the first one given decides the action, also when letters are run together as in -Vh.
    // Repeating --mono is no conflict.
    struct Case {
        std::vector<std::string> args;
        Action action;
        bool title;
        // Three states: true for --colour, false for --mono, and no value when neither was given,
        // which must stay distinct from false.
        std::optional<bool> colour;
    } const cases[] = {
        {{}, Action::run, true, std::nullopt},
        {{"--"}, Action::run, true, std::nullopt},
        {{"-h"}, Action::help, true, std::nullopt},
        {{"--help"}, Action::help, true, std::nullopt},
        {{"--he"}, Action::help, true, std::nullopt},
        {{"-V"}, Action::version, true, std::nullopt},
        {{"--version"}, Action::version, true, std::nullopt},
        {{"--version", "--help"}, Action::version, true, std::nullopt},
        {{"-Vh"}, Action::version, true, std::nullopt},
        {{"--no-title"}, Action::run, false, std::nullopt},
        {{"--colour"}, Action::run, true, true},
        {{"--mono"}, Action::run, true, false},
        {{"--mono", "--mono", "--no-title", "--"}, Action::run, false, false},
        {{"--no-title", "--colour", "--help"}, Action::help, false, true},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, c.action) << joined(c.args) << " " << line.error;
        EXPECT_EQ(line.start.title, c.title) << joined(c.args);
        EXPECT_EQ(line.start.colour, c.colour) << joined(c.args);
        EXPECT_EQ(line.error, "") << joined(c.args);
    }
}

TEST(Options, CardAndRaceLeaveTheFileAndTheRace) {
    // A value may follow an equals sign or be the next argument, and a space inside that argument
    // belongs to the value.
    const CommandLine both = parse({"--card=tonight.csv", "--race", "Heat 2", "--no-title"});
    EXPECT_EQ(both.action, Action::run) << both.error;
    EXPECT_EQ(both.card_file, "tonight.csv");
    EXPECT_EQ(both.race, "Heat 2");
    EXPECT_FALSE(both.start.title);
    const CommandLine card = parse({"--card", "c.csv"});
    EXPECT_EQ(card.card_file, "c.csv");
    // A race not named is absent, not an empty string; an empty name is an error of its own.
    EXPECT_EQ(card.race, std::nullopt);
    EXPECT_EQ(parse({}).card_file, std::nullopt);
    EXPECT_FALSE(parse({}).board);
    EXPECT_TRUE(parse({"--card", "c.csv", "--board"}).board);
    // The scale, from 0 (all starters alike) to 10.
    for (const char* scale : {"0", "0.035", "10", "1."})
        EXPECT_EQ(parse({"--rate", "c.csv", "--scale", scale}).scale, std::stod(scale)) << scale;
    EXPECT_EQ(parse({"--card", "c.csv", "--scale=0.2"}).scale, 0.2);
}

TEST(Options, ReportTakesTheFilesAfterItAndItsOwnOptionsAnywhere) {
    using Files = std::vector<std::string>;
    // The first file is the value of --report and the rest are operands after it. Other options
    // may stand among them without ending the list, and the value of such an option is not taken
    // for a file. After a bare -- even --b.csv is a file, and - stays one of the files.
    struct Case {
        std::vector<std::string> args;
        Files files;
        std::optional<std::string> weights;
    } const cases[] = {
        {{"--report", "a.csv"}, {"a.csv"}, std::nullopt},
        {{"--report", "a.csv", "b.csv", "-"}, {"a.csv", "b.csv", "-"}, std::nullopt},
        {{"--format", "json", "--report=a.csv", "b.csv"}, {"a.csv", "b.csv"}, std::nullopt},
        {{"--rep", "a.csv", "--scale", "0.04", "b.csv", "--fit-weights", "w.txt", "c.csv"},
         {"a.csv", "b.csv", "c.csv"},
         "w.txt"},
        {{"--report", "a.csv", "--", "--b.csv", "-"}, {"a.csv", "--b.csv", "-"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, Action::run) << joined(c.args) << " " << line.error;
        // The comparison includes the order, so files must stay in the order they were typed.
        EXPECT_EQ(line.report_files, c.files) << joined(c.args);
        EXPECT_EQ(line.fit_weights, c.weights) << joined(c.args);
    }
    const CommandLine line = parse({"--report", "a.csv", "--format=csv", "--scale=0.04"});
    EXPECT_EQ(line.format, card::Format::csv);
    EXPECT_EQ(line.scale, 0.04);
    EXPECT_TRUE(parse({}).report_files.empty());
}

TEST(Options, AnErrorNamesTheArgumentAtFault) {
    // An error wins over --help and --version wherever it stands on the line. In a run of letters
    // such as -hx only the letter at fault is named, while an unknown long option is shown as
    // typed, with its value. Control characters appear as visible escapes, so the byte 0x1b
    // becomes the four characters \x1b.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } const cases[] = {
        {{"--help", "extra"}, "unexpected argument 'extra'"},
        {{"extra", "--help"}, "unexpected argument 'extra'"},
        {{"--version", "extra"}, "unexpected argument 'extra'"},
        {{"--", "--help"}, "unexpected argument '--help'"},
        {{"--no-title", "--", "-x"}, "unexpected argument '-x'"},
        {{"-"}, "unexpected argument '-'"},
        {{""}, "unexpected argument ''"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--help", "--bogus=1"}, "unknown option '--bogus=1'"},
        {{"--color"}, "unknown option '--color'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-hx"}, "unknown option '-x'"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--no-title="}, "option '--no-title' takes no value"},
        {{"--=x"}, "unknown option '--=x'"},
        {{"--colour", "--mono"}, "'--colour' and '--mono' cannot both be given"},
        {{"--mono", "--colour"}, "'--colour' and '--mono' cannot both be given"},
        // What was typed cannot reach the terminal as a control sequence.
        {{"\x1b[2J"}, "unexpected argument '\\x1b[2J'"},
        {{"--\x07"}, "unknown option '--\\x07'"},
        {{"--race", "3"}, "option '--race' goes with '--card FILE'"},
        {{"--card", "c.csv", "--rate", "c.csv"}, "'--card' and '--rate' cannot both be given"},
        {{"--card", ""}, "option '--card' needs a file to append to, not ''"},
        {{"--card", "-"}, "option '--card' needs a file to append to, not '-'"},
        {{"--card", "c.csv", "--race="},
         "option '--race' needs a name of printable UTF-8 text, not ''"},
        {{"--card", "c.csv", "--race", "3\x1b[2J"},
         "option '--race' needs a name of printable UTF-8 text, not '3\\x1b[2J'"},
        // Nor turn the line around, or break it.
        {{"--card", "c.csv", "--race",
          "a\xe2\x80\xae"
          "b"},
         "option '--race' needs a name of printable UTF-8 text, not 'a\\u202eb'"},
        {{"\xe2\x80\xa8"}, "unexpected argument '\\u2028'"},
        {{"--card"}, "option '--card' needs a value"},
        // Given twice, a value is refused, not the second silently taken.
        {{"--rate", "a.csv", "--rate", "b.csv"}, "option '--rate' is given twice"},
        {{"--rate=a.csv", "--format", "csv", "--format=json"}, "option '--format' is given twice"},
        // The scale of the chances: a plain number from 0 to 10, for a card.
        {{"--board"}, "option '--board' goes with '--card FILE'"},
        {{"--rate", "c.csv", "--scale", "-0.1"},
         "option '--scale' takes a number from 0 to 10, such as 0.035, not '-0.1'"},
        {{"--rate", "c.csv", "--scale", "10.5"},
         "option '--scale' takes a number from 0 to 10, such as 0.035, not '10.5'"},
        {{"--rate", "c.csv", "--scale", "1e-2"},
         "option '--scale' takes a number from 0 to 10, such as 0.035, not '1e-2'"},
        {{"--rate", "c.csv", "--scale", "nan"},
         "option '--scale' takes a number from 0 to 10, such as 0.035, not 'nan'"},
        {{"--rate", "c.csv", "--scale="},
         "option '--scale' takes a number from 0 to 10, such as 0.035, not ''"},
        {{"--rate", "c.csv", "--scale", "0.1x"},
         "option '--scale' takes a number from 0 to 10, such as 0.035, not '0.1x'"},
        // An operand is --report's file only after --report.
        {{"a.csv", "--report", "b.csv"}, "unexpected argument 'a.csv'"},
        {{"--report"}, "option '--report' needs a value"},
        {{"--report", "-", "b.csv", "-"}, "option '--report' reads standard input ('-') once"},
        {{"--report", "a.csv", "--report", "b.csv"}, "option '--report' is given twice"},
        {{"--report", "a.csv", "--rate", "b.csv"}, "'--report' and '--rate' cannot both be given"},
        {{"--card", "c.csv", "--report", "a.csv"}, "'--report' and '--card' cannot both be given"},
        {{"--fit-weights", "w.txt"}, "option '--fit-weights' goes with '--report FILE...'"},
        {{"--report", "a.csv", "--fit-weights", "-"},
         "option '--fit-weights' needs a file to write, not '-'"},
        {{"--report", "a.csv", "b.csv", "--fit-weights=b.csv"},
         "option '--fit-weights' would write over the card file 'b.csv'"},
        {{"--format", "csv"}, "option '--format' goes with '--rate FILE' or '--report FILE...'"},
        {{"--scale", "0.04"},
         "option '--scale' goes with '--rate FILE', '--card FILE' or '--report FILE...'"},
        // A C1 control (CSI in UTF-8) is escaped as the card messages escape it.
        {{"--\xc2\x9b"
          "2J"},
         "unknown option '--\\u009b2J'"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, Action::usage_error) << joined(c.args);
        // The whole text is compared, so changing the wording of a message means changing its row
        // here.
        EXPECT_EQ(line.error, c.error) << joined(c.args);
    }
}

TEST(Options, TheNightsBetsGoWithACardAndTakeTheirNumbers) {
    // An amount may carry a leading dollar sign and up to two decimals: $1000 is read as 1000 and
    // 2.50 as 2.5.
    const CommandLine line = parse({"--rate", "c.csv", "--exotics", "12", "--exacta-pays", "p.csv",
                                    "--bankroll", "$1000", "--kelly", "0.5", "--unit", "2.50"});
    ASSERT_EQ(line.action, Action::run) << line.error;
    EXPECT_EQ(line.exotics, 12);
    EXPECT_EQ(line.exacta_pays, "p.csv");
    EXPECT_EQ(line.bankroll, 1000);
    EXPECT_EQ(line.kelly, 0.5);
    EXPECT_EQ(line.unit, 2.5);
    // With --card, --exacta-pays stands without --exotics; with --rate it needs --exotics, as a
    // case below shows.
    EXPECT_EQ(parse({"--card", "c.csv", "--bankroll", "300", "--exacta-pays", "p.csv"}).action,
              Action::run);
    // Two kinds of refusal are listed: an option without the one it depends on, such as --kelly or
    // --unit without --bankroll, and a value out of range. The limits are tried from just outside,
    // 0 and 1000001 for --exotics, and the unit is also held against the bankroll: 20 is refused
    // when the bankroll is 10.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } const cases[] = {
        {{"--exotics", "5"}, "option '--exotics' goes with '--rate FILE' or '--card FILE'"},
        {{"--report", "a.csv", "--exotics", "5"},
         "option '--exotics' goes with '--rate FILE' or '--card FILE'"},
        {{"--rate", "c.csv", "--exotics", "5", "--format", "csv"},
         "option '--exotics' is written in text or JSON: CSV has a row per entrant"},
        {{"--rate", "c.csv", "--exacta-pays", "p.csv"},
         "option '--exacta-pays' goes with '--exotics N' or '--card FILE'"},
        {{"--bankroll", "100"}, "option '--bankroll' goes with '--rate FILE' or '--card FILE'"},
        {{"--rate", "c.csv", "--kelly", "0.5"}, "option '--kelly' goes with '--bankroll AMOUNT'"},
        {{"--card", "c.csv", "--unit", "2"}, "option '--unit' goes with '--bankroll AMOUNT'"},
        {{"--rate", "c.csv", "--bankroll", "10", "--unit", "20"},
         "option '--unit' is the smallest bet: no more than the bankroll"},
        {{"--rate", "c.csv", "--exotics", "0"},
         "option '--exotics' takes a whole number from 1 to 1000000, such as 10, not '0'"},
        {{"--rate", "c.csv", "--exotics", "1000001"},
         "option '--exotics' takes a whole number from 1 to 1000000, such as 10, not '1000001'"},
        {{"--rate", "c.csv", "--exotics", "5x"},
         "option '--exotics' takes a whole number from 1 to 1000000, such as 10, not '5x'"},
        {{"--rate", "c.csv", "--exotics", "-3"},
         "option '--exotics' takes a whole number from 1 to 1000000, such as 10, not '-3'"},
        {{"--rate", "c.csv", "--bankroll", "0"},
         "option '--bankroll' takes an amount above 0, such as 1000 or 2.50, not '0'"},
        {{"--rate", "c.csv", "--bankroll", "1e3"},
         "option '--bankroll' takes an amount above 0, such as 1000 or 2.50, not '1e3'"},
        {{"--rate", "c.csv", "--bankroll", "10.555"},
         "option '--bankroll' takes an amount above 0, such as 1000 or 2.50, not '10.555'"},
        {{"--rate", "c.csv", "--bankroll", "100", "--unit", "-1"},
         "option '--unit' takes an amount above 0, such as 1000 or 2.50, not '-1'"},
        {{"--rate", "c.csv", "--bankroll", "100", "--kelly", "0"},
         "option '--kelly' takes a fraction above 0 and at most 1, such as 0.25, not '0'"},
        {{"--rate", "c.csv", "--bankroll", "100", "--kelly", "1.5"},
         "option '--kelly' takes a fraction above 0 and at most 1, such as 0.25, not '1.5'"},
        {{"--rate", "c.csv", "--exacta-pays="},
         "option '--exacta-pays' needs a file of probable pays, not ''"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, Action::usage_error) << joined(c.args);
        EXPECT_EQ(line.error, c.error) << joined(c.args);
    }
}

// Options still to come take a value; one is a row of the table like any other.
std::string digits_only(CommandLine&, const char* value) {
    // A row's function answers with an empty string when it accepts the value and with the error
    // text when it does not. The first character that is not a digit ends the check.
    for (const char* p = value; *p; ++p)
        if (*p < '0' || *p > '9') return std::string("--size: '") + value + "' is not a number";
    // An empty value passes the loop without a step, so it is caught here: --size= ends in "no
    // number".
    return *value ? "" : "--size: no number";
}

// The first row has a letter and a name for its value, so it takes one; the second has 0 for no
// letter and a null value name for no value. Both names begin with s on purpose: --s fits both and
// is ambiguous, while --si fits only --size.
constexpr OptionRow kWithValues[] = {
    {"size", 's', "N", "a number", digits_only},
    {"sort", 0, nullptr, "no value", [](CommandLine&, const char*) { return std::string(); }},
};

TEST(Options, ARowThatTakesAValue) {
    // Five spellings of the same thing: the value as the next argument, after an equals sign,
    // after the letter, joined to the letter, and after a shortened name.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--size", "5"}, {"--size=5"}, {"-s", "5"}, {"-s5"}, {"--si", "5"}})
        EXPECT_EQ(parse(args, kWithValues).action, Action::run) << joined(args);
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } const cases[] = {
        {{"--size"}, "option '--size' needs a value"},
        {{"-s"}, "option '-s' needs a value"},
        {{"--size", "x"}, "--size: 'x' is not a number"},
        {{"--size="}, "--size: no number"},
        {{"--s", "5"}, "option '--s' is ambiguous"},
        {{"--size", "5", "6"}, "unexpected argument '6'"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args, kWithValues);
        EXPECT_EQ(line.action, Action::usage_error) << joined(c.args);
        EXPECT_EQ(line.error, c.error) << joined(c.args);
    }
    // A row without a letter is indented by the six characters that "  -s, " takes up, so the long
    // names line up. Both descriptions start after 25 characters, whether or not a value name
    // stands between.
    const std::string help = shell::help_text(harness::kEdition, kWithValues);
    EXPECT_NE(help.find("\n  -s, --size N           a number\n"), std::string::npos) << help;
    EXPECT_NE(help.find("\n      --sort             no value\n"), std::string::npos) << help;
}

TEST(Options, HelpShowsEveryOptionAndTheSheetFileAsTheUserWritesIt) {
    for (const shell::Edition* ed : testing_support::every_edition()) {
        const std::string name(ed->program_name);
        const std::string help = shell::help_text(*ed);
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix.
        EXPECT_EQ(help.rfind("Usage: " + name + " [OPTION]...\n", 0), 0u) << help;
        for (const char* shown :
             {"  -h, --help ", "  -V, --version ", "      --no-title ", "      --colour ",
              "      --mono ", "  NO_COLOR=1 ", "  HANDICAP_TIME_SCALE=F ", "  HANDICAP_SOUND=off ",
              "  HANDICAP_PRINTER=file:PATH\n"})
            EXPECT_NE(help.find(shown), std::string::npos) << shown;
#ifdef _WIN32
        // The console tells Esc from the other keys itself, and the sheet's file is where a
        // Windows user finds it.
        EXPECT_EQ(help.find("ESCDELAY"), std::string::npos) << help;
        EXPECT_NE(help.find(" %USERPROFILE%\\" + name + "-order-sheets.txt\n"), std::string::npos)
            << help;
#else
        EXPECT_NE(help.find("  ESCDELAY=MS "), std::string::npos) << help;
        EXPECT_NE(help.find(" ~/" + name + "-order-sheets.txt\n"), std::string::npos) << help;
#endif
        // Each line is measured without its newline, so 79 characters still fit a terminal 80
        // wide. Text after the last newline would not be measured, as the loop ends when no
        // further newline is found.
        size_t start = 0;
        for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
        EXPECT_EQ(shell::version_text(*ed), name + " " + HANDICAP_VERSION + "\n");
    }
}

// A new option is a row of the table; the manual page must say what it does too.
TEST(Options, TheManualPageDescribesEveryOption) {
    std::FILE* page = std::fopen(MAN_PAGE_TEMPLATE, "r");
    ASSERT_NE(page, nullptr) << MAN_PAGE_TEMPLATE;
    std::string text;
    // c is an int because EOF must differ from every byte the page can hold.
    for (int c; (c = std::fgetc(page)) != EOF;) text += static_cast<char>(c);
    std::fclose(page);
    // The search for the next section starts one past the OPTIONS heading, or it would find that
    // heading again. If OPTIONS is the last section, next is npos and the loop below runs until no
    // .TP is left.
    const size_t options = text.find("\n.SH OPTIONS\n"), next = text.find("\n.SH ", options + 1);
    ASSERT_NE(options, std::string::npos);
    // The tag lines of the section's paragraphs (the line after each .TP).
    std::vector<std::string> tags;
    // When no .TP is left, find gives npos, which is not below next, so the same condition ends
    // the loop at the section's end and at the end of the text.
    for (size_t at = text.find("\n.TP\n", options); at < next; at = text.find("\n.TP\n", at + 1)) {
        // Five is the length of the newline, .TP and newline just matched, so from is the first
        // character of the tag line.
        const size_t from = at + 5;
        tags.push_back(text.substr(from, text.find('\n', from) - from));
    }
    for (const OptionRow& row : shell::option_table()) {
        std::string name = "\\-\\-";  // roff's minus signs
        // The page writes each hyphen of a name as an escaped minus, so no-title is looked for as
        // no\-title after the two escaped dashes.
        for (const char* p = row.name; *p; ++p) name += *p == '-' ? "\\-" : std::string(1, *p);
        // For a row without a letter this is empty, and an empty string is found in every tag, so
        // only the long name decides.
        const std::string letter = row.letter ? std::string("\\-") + row.letter + " " : "";
        int described = 0;
        for (std::string tag : tags) {
            // The added space lets a name at the end of the line match too. Looking for the name
            // with a space after it keeps an option from being found inside a longer one that
            // begins the same way. tag is a copy, so tags stays as it was for the next row.
            tag += ' ';
            described +=
                tag.find(name + ' ') != std::string::npos && tag.find(letter) != std::string::npos;
        }
        // Exactly one: 0 means the page leaves the option out, 2 that it describes it twice.
        EXPECT_EQ(described, 1) << row.name;
    }
}

// Each program's manual page names every column its race cards have.
TEST(Options, TheManualPageNamesEveryColumnOfARaceCard) {
    for (const shell::Deliverable* program : shell::all_programs()) {
        // A program without card rules has no race cards, so there are no columns to look for.
        if (!program->card_rules) continue;
        const std::string name(program->edition.program_name);
        std::ifstream in(testing_support::program_folder(name) / "man" / "card.roff");
        ASSERT_TRUE(in) << name;
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // A column as a word of its own: bold on a line, or among .BR's words.
        auto named = [&](std::string_view column) {
            // The search goes on after a match inside a longer word: box is first met in a word
            // like box_points, rejected for the underscore after it, and may still stand alone
            // further on.
            for (size_t at = text.find(column); at != std::string::npos;
                 at = text.find(column, at + 1)) {
                // The start and the end of the text count as line breaks, which also keeps both
                // reads inside the string.
                const char before = at ? text[at - 1] : '\n';
                const char after =
                    at + column.size() < text.size() ? text[at + column.size()] : '\n';
                if ((before == ' ' || before == '\n') && (after == ' ' || after == '\n'))
                    return true;
            }
            return false;
        };
        // Optional columns must be named as well as the required ones.
        for (const auto* columns : {&program->card_rules->columns, &program->card_rules->optional})
            for (std::string_view column : *columns)
                EXPECT_TRUE(named(column)) << name << ": " << column;
        // And the program's own scale, as the probabilities use it.
        char scale[32];
        // %g drops trailing zeros, so a scale of 0.05 is looked for as 0.05 and not 0.050000. The
        // page must have the number on a .BR line of its own, straight after a line ending in "is"
        // and with a separate colon behind it.
        std::snprintf(scale, sizeof scale, "is\n.BR %g :", program->card_rules->default_scale);
        EXPECT_NE(text.find(scale), std::string::npos) << name << ": " << scale;
    }
}

std::string contents(std::FILE* f) {
    // The stream has just been written to. Going back to the start flushes it and is also what C
    // requires between writing to a stream and reading from it.
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
    return out;
}

struct Answer {
    // No value means the command line asked for no answer and the program should go on to run; 0,
    // 1 and 2 are exit statuses.
    std::optional<int> status;
    std::string out, err;
};

// The answer goes to a temporary file unless the caller passes a stream. In that case own_out
// stays empty and so does the out of the result, and the caller still has to close its own stream.
// Both temporary files are read before they are closed.
Answer answer(const std::vector<std::string>& args, std::FILE* out = nullptr) {
    std::FILE* own_out = testing_support::temporary_file();
    std::FILE* err = testing_support::temporary_file();
    Answer a;
    a.status = shell::answer_command_line(parse(args), harness::kEdition, out ? out : own_out, err);
    a.out = contents(own_out);
    a.err = contents(err);
    std::fclose(own_out);
    std::fclose(err);
    return a;
}

TEST(Options, AnswersOnTheirStreamsWithTheirExitStatus) {
    Answer run = answer({"--no-title"});
    // A line that only sets how the program starts is not answered here: no status, and nothing on
    // either stream.
    EXPECT_EQ(run.status, std::nullopt);
    EXPECT_EQ(run.out + run.err, "");

    Answer help = answer({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, testing_support::slurp(HELP_FIXTURE));  // the Windows build has its own
    EXPECT_EQ(help.err, "");

    Answer version = answer({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("harncap ") + HANDICAP_VERSION + "\n");

    // A usage error takes status 2 and goes to the error stream alone, so output sent to a file or
    // a pipe gets no part of it, even though --help was given first.
    Answer bad = answer({"--help", "extra"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "harncap: unexpected argument 'extra' (try 'harncap --help')\n");
}

TEST(Options, AFailedWriteOfTheAnswerIsAnError) {
    // On Linux this device opens normally and refuses what is written to it with "No space left on
    // device". Since stdio buffers, the refusal may come only when the stream is flushed, so
    // status 1 depends on the answer being flushed before the status is chosen.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    Answer version = answer({"--version"}, full);
    EXPECT_EQ(version.status, 1);
    EXPECT_EQ(version.err, "harncap: cannot write the version: No space left on device\n");
    // The same stream serves a second time, so the help text has to report its own failure after
    // the version's, with its own wording.
    Answer help = answer({"--help"}, full);
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "harncap: cannot write the help text: No space left on device\n");
    std::fclose(full);
}

}  // namespace
