// The Windows programs, cross-built, under wine on a pseudo-terminal, beside the Linux programs
// of the same tree: the same keys rate the same animal, --rate writes the same card line for
// line, the order sheet goes to the file HANDICAP_PRINTER names, and the console is given
// back. wine runs a console program on a terminal by drawing its console there, so the screen
// is read as a user of the terminal would see it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "card/race_card.h"
#include "pc/cp437.h"
#include "shell/all_programs.h"
#include "support/child_process.h"
#include "support/cups_scheduler.h"
#include "support/program_files.h"
#include "support/pty_terminal.h"
#include "support/race_night.h"
#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PtyTerminal;
using testing_support::slurp;
using testing_support::spit;

// A wine prefix for the whole run: WINEPREFIX when scripts/windows gives one, otherwise one
// of the tests' own, made at the start and removed at the end.
class WinePrefix : public ::testing::Environment {
  public:
    static const std::string& path() { return path_; }
    static const std::string& scratch() { return scratch_; }

    void SetUp() override {
        char tmpl[] = "/tmp/handicap-wine-tests-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch_ = tmpl;
        if (const char* given = std::getenv("WINEPREFIX"); given && *given) {
            path_ = given;
            return;
        }
        path_ = scratch_ + "/prefix";
        own_ = true;
        // The first start makes the prefix, which takes seconds; no test's time goes to it.
        ASSERT_EQ(std::system(("env " + env_words() + " wineboot -i >/dev/null 2>&1").c_str()), 0);
    }
    void TearDown() override {
        if (own_) {
            std::system(("env " + env_words() + " wineserver -k >/dev/null 2>&1").c_str());
        }
        fs::remove_all(scratch_);
    }

    // What a wine program's environment holds besides the settings of a test.
    static std::vector<std::string> env() {
        return {"WINEPREFIX=" + path_, "WINEDEBUG=-all",
                "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d", "HANDICAP_TIME_SCALE=0"};
    }

  private:
    static std::string env_words() {
        std::string words;
        for (const std::string& e : env()) words += "'" + e + "' ";
        return words;
    }
    static inline std::string path_, scratch_;
    bool own_ = false;
};

const auto* const kPrefix = ::testing::AddGlobalTestEnvironment(new WinePrefix);

// A path as a Windows program names it: wine's drive Z: is the root of the file system.
std::string windows_path(const fs::path& p) {
    std::string out = "Z:" + p.string();
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

struct Program {
    const char* name;
    const char* linux_binary;
    const char* windows_binary;
};
const Program kHarncap{"harncap", HARNCAP_BIN, HARNCAP_EXE};
const Program kHoundcap{"houndcap", HOUNDCAP_BIN, HOUNDCAP_EXE};

PtyTerminal on_linux(const Program& p, std::vector<std::string> env = {},
                     std::vector<std::string> args = {}) {
    env.push_back("HANDICAP_TIME_SCALE=0");
    return PtyTerminal(p.linux_binary, {.env = env, .args = args});
}

PtyTerminal under_wine(const Program& p, std::vector<std::string> env = {},
                       std::vector<std::string> args = {}) {
    for (const std::string& e : WinePrefix::env()) env.push_back(e);
    args.insert(args.begin(), p.windows_binary);
    return PtyTerminal("/usr/bin/wine", {.env = env, .args = args});
}

// Keys sent, then the text the screen must come to show.
struct Step {
    std::string keys;
    std::string wait;
};

// Types the steps and returns the screen's row that holds `answer` once it shows, then ends
// the program from the menu.
std::string rating_row(PtyTerminal& t, const std::vector<Step>& steps, const std::string& answer,
                       const std::string& menu) {
    for (const Step& s : steps) {
        t.send(s.keys);
        if (!s.wait.empty()) {
            EXPECT_TRUE(t.wait_text(s.wait, 30)) << s.wait << "\n" << t.screen_text();
        }
    }
    EXPECT_TRUE(t.wait_text(answer, 30)) << t.screen_text();
    std::string row;
    for (int r = 1; r <= 25; ++r)
        if (t.row(r).find(answer) != std::string::npos) row = testing_support::trimmed(t.row(r));
    t.send("n");
    EXPECT_TRUE(t.wait_text(menu, 30)) << t.screen_text();
    t.send("4");
    EXPECT_EQ(t.wait_exit(30), 0);
    return row;
}

struct Typed {
    const char* what;
    const Program* program;
    std::vector<Step> steps;
    const char* answer;
    const char* menu;
};

const Typed kTyped[] = {
    // Times typed, the Up arrow back to the final time and another typed over it, Esc, Y.
    {"horse",
     &kHarncap,
     {{"", "Do you have a color monitor? (Y/N)"},
      {"y", "1. Handicap a Horse"},
      {"1", "Name of the horse"},
      {"silver star\r", "Post position in LAST race"},
      {"\r\r", "1/2-mile point in horse's last race"},
      {"1023", "Enter horse's final time in last race"},
      {"2031", "Enter the number of lengths the horse gained"},
      {"\x1b[A", "Enter horse's final time in last race"},
      {"20143", ""},
      {"\x1b", "Are you through with this horse? (Y/N)"},
      {"Y", "Handicap another Horse? (Y/N)"}},
     "The rating of this horse is",
     "4. Quit the Program"},
    // A name with a letter rubbed out, the speed, classes, box, remarks and turns, Esc, Y.
    {"dog",
     &kHoundcap,
     {{"", "Do you have a color monitor? (Y/N)"},
      {"n", "1. Handicap a Dog"},
      {"1", "Dog's number and name"},
      {"4 fast eddiex\x7f\r3050231201235yn", ""},
      {"\x1b", "Is this information correct? (Y/N)"},
      {"y", "Handicap another dog? (Y/N)"}},
     "The rating of this dog is",
     "1. Handicap a Dog"},
};

class TypedUnderWine : public ::testing::TestWithParam<Typed> {};

TEST_P(TypedUnderWine, RatesAsTheLinuxProgramDoesForTheSameKeys) {
    const Typed& c = GetParam();
    PtyTerminal linux_run = on_linux(*c.program);
    const std::string expected = rating_row(linux_run, c.steps, c.answer, c.menu);
    ASSERT_NE(expected.find(c.answer), std::string::npos);
    PtyTerminal wine_run = under_wine(*c.program);
    EXPECT_EQ(rating_row(wine_run, c.steps, c.answer, c.menu), expected);
    // The farewell stays on the terminal, as on Linux.
    EXPECT_NE(wine_run.screen_text().find("Thank you for using the Quillmore"), std::string::npos)
        << wine_run.screen_text();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, TypedUnderWine, ::testing::ValuesIn(kTyped),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- runs without a terminal -------------------------------------------------------------

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs argv with the environment given, standard input from `input` (nothing: /dev/null), and
// reads back its output and errors.
Ran run(const std::vector<std::string>& words, const std::vector<std::string>& env,
        const std::string& input = "/dev/null") {
    const fs::path out_file = fs::path(WinePrefix::scratch()) / "out";
    const fs::path err_file = fs::path(WinePrefix::scratch()) / "err";
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&io, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = env;
    all.push_back("PATH=/usr/bin:/bin");
    std::vector<char*> argv, envp;
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : all) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid;
    Ran ran;
    if (posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), envp.data()) == 0) {
        int st = 0;
        if (waitpid(pid, &st, 0) == pid) ran.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&io);
    ran.out = slurp(out_file);
    ran.err = slurp(err_file);
    return ran;
}

Ran run_linux(const Program& p, std::vector<std::string> args,
              const std::string& input = "/dev/null") {
    args.insert(args.begin(), p.linux_binary);
    return run(args, {}, input);
}

Ran run_wine(const Program& p, std::vector<std::string> args,
             const std::string& input = "/dev/null") {
    args.insert(args.begin(), p.windows_binary);
    args.insert(args.begin(), "/usr/bin/wine");
    return run(args, WinePrefix::env(), input);
}

void expect_same(const Ran& linux_run, const Ran& wine_run, const std::string& what) {
    EXPECT_EQ(wine_run.status, linux_run.status) << what;
    EXPECT_EQ(wine_run.out, linux_run.out) << what;
    EXPECT_EQ(wine_run.err, linux_run.err) << what;
}

TEST(RateUnderWine, TheSampleCardsInEveryFormatAsOnLinux) {
    for (const Program* p : {&kHarncap, &kHoundcap}) {
        const fs::path sample = testing_support::sample_card(p->name);
        for (const char* format : {"text", "csv", "json"}) {
            const std::string what = std::string(p->name) + " " + format;
            const Ran linux_run = run_linux(*p, {"--rate", sample.string(), "--format", format});
            ASSERT_EQ(linux_run.status, 0) << what << linux_run.err;
            // A file named as Windows names it, and the same card on standard input.
            expect_same(linux_run,
                        run_wine(*p, {"--rate", windows_path(sample), "--format", format}), what);
            expect_same(linux_run, run_wine(*p, {"--rate", "-", "--format", format}, sample),
                        what + " on standard input");
        }
    }
}

// On the console the card's names and the messages are its own text, whatever its code page:
// a character beyond ASCII whole, as the terminal wine draws the console on shows it, and on
// standard error as well as standard output.
TEST(RateUnderWine, NamesBeyondAsciiShowWholeOnTheConsole) {
    const fs::path folder = fs::path(WinePrefix::scratch()) / "J\u00fcrgen";
    fs::create_directories(folder);
    const fs::path card = folder / "karte.csv";
    spit(card,
         "race,horse_name,post_last,post_this,half_time,final_time,lengths_gained,parked_out,"
         "driver_last,driver_this,class_move\n"
         "Gro\u00dfe Preis,J\u00dcRGEN'S STAR,3,4,1:00:0,2:03:1,3,2,N,Y,D\n"
         "Gro\u00dfe Preis,\u00c9TOILE,2,2,1:01:0,2:01:0,1,0,Y,Y,S\n");
    PtyTerminal t = under_wine(kHarncap, {}, {"--rate", windows_path(card)});
    EXPECT_TRUE(t.wait_text("Race Gro\u00dfe Preis", 30)) << t.screen_text();
    EXPECT_TRUE(t.wait_text("J\u00dcRGEN'S STAR", 30)) << t.screen_text();
    EXPECT_TRUE(t.wait_text("\u00c9TOILE", 30)) << t.screen_text();
    EXPECT_EQ(t.wait_exit(30), 0);
    // A message naming the folder, on standard error.
    const fs::path missing = folder / "fehlt.csv";
    PtyTerminal err = under_wine(kHarncap, {}, {"--rate", windows_path(missing)});
    EXPECT_TRUE(err.wait_text("J\u00fcrgen", 30)) << err.screen_text();
    EXPECT_EQ(err.wait_exit(30), 66);
    EXPECT_EQ(err.screen_text().find("\ufffd"), std::string::npos) << err.screen_text();
}

// A random card: rows of values inside and outside each column's range, so that some rate and
// some are refused, in races of their own, with LF or CRLF line ends.
std::string random_card(const Program& p, std::mt19937& rng, const std::string& line_end) {
    auto pick = [&](std::vector<std::string> values) {
        return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng)];
    };
    auto number = [&](int low, int high) {
        return std::to_string(std::uniform_int_distribution<int>(low, high)(rng));
    };
    std::string card;
    const int rows = std::uniform_int_distribution<int>(1, 12)(rng);
    if (std::string(p.name) == "harncap") {
        card =
            "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
            "lengths_gained,parked_out,driver_last,driver_this,class_move" +
            line_end;
        for (int i = 0; i < rows; ++i) {
            const std::string post_last = number(1, 12), post_this = number(1, 12);
            const auto tier = [&](const std::string& post) {
                return std::stoi(post) >= 9 ? pick({"1", "2"}) : std::string();
            };
            card += number(1, 3) + "," + pick({"BIG TIME BOB", "\"LUCKY, THE LAD\"", "STAR", ""}) +
                    "," + post_last + "," + tier(post_last) + "," + post_this + "," +
                    tier(post_this) + "," + pick({"0:59:2", "1:02:3", "1:01:0", "0:49:4"}) + "," +
                    pick({"2:00:1", "2:03:1", "2:01:2", "1:58:4"}) + "," + number(-2, 12) + "," +
                    number(0, 5) + "," + pick({"Y", "N"}) + "," + pick({"Y", "N"}) + "," +
                    pick({"U", "D", "S"}) + line_end;
        }
    } else {
        card =
            "race,dog_name,last_speed,last_class,tonight_class,box,inside_remarks,"
            "outside_remarks,first_turn_1,first_turn_2,first_turn_3,first_turn_4,"
            "beaten_favourite,top_kennel" +
            line_end;
        for (int i = 0; i < rows; ++i)
            card += number(1, 3) + "," + pick({"4 FAST EDDIE", "6 WIDE AWAKE", "1 DOT"}) + "," +
                    pick({"30.50", "31.25", "29.90", "35.00"}) + "," + number(1, 9) + "," +
                    number(1, 9) + "," + number(1, 9) + "," + number(0, 3) + "," + number(0, 3) +
                    "," + number(1, 8) + "," + number(1, 8) + "," + number(1, 8) + "," +
                    number(1, 8) + "," + pick({"Y", "N"}) + "," + pick({"Y", "N"}) + line_end;
    }
    return card;
}

TEST(RateUnderWine, RandomCardsAsOnLinuxLineForLine) {
    std::mt19937 rng(20261231);
    int rated = 0, refused = 0;
    for (int n = 0; n < 24; ++n) {
        const Program& p = n % 2 ? kHoundcap : kHarncap;
        const fs::path card = fs::path(WinePrefix::scratch()) / "card.csv";
        spit(card, random_card(p, rng, n % 3 == 0 ? "\r\n" : "\n"));
        const std::string format = n % 4 == 3 ? "json" : n % 4 == 2 ? "csv" : "text";
        const Ran linux_run = run_linux(p, {"--rate", "-", "--format", format}, card);
        (linux_run.status == 0 ? rated : refused) += 1;
        expect_same(linux_run, run_wine(p, {"--rate", "-", "--format", format}, card), slurp(card));
    }
    // Both kinds were compared.
    EXPECT_GT(rated, 0);
    EXPECT_GT(refused, 0);
}

// ---- the same figures to the last digit ---------------------------------------------------

const card::CardRules& rules_of(const Program& p) {
    for (const shell::Deliverable* d : shell::all_programs())
        if (d->edition.program_name == std::string_view(p.name) && d->card_rules)
            return *d->card_rules;
    throw std::runtime_error(std::string("no card rules for ") + p.name);
}

// Weights of every factor from -10 to 10 in thousandths, some of them large enough that the
// chances of a field reach down to 1e-13 and less, where each system's own exp and log part.
std::string random_weights(const card::CardRules& rules, std::mt19937& rng) {
    std::string text;
    for (const std::string& factor : card::factor_names(rules)) {
        const int thousandths = std::uniform_int_distribution<int>(-10000, 10000)(rng);
        text += factor + " = " + (thousandths < 0 ? "-" : "") +
                std::to_string(std::abs(thousandths) / 1000) + "." +
                std::to_string(1000 + std::abs(thousandths) % 1000).substr(1) + "\n";
    }
    return text;
}

// Seasons of simulated races (scratches, morning lines, results and the tote's odds), rated
// with random weights: the chances, fair odds and values, full precision in CSV and JSON, are
// the Linux program's to the last digit, and the text's rounded figures with them.
TEST(RateUnderWine, RandomWeightedCardsAsOnLinuxToTheLastDigit) {
    std::mt19937 rng(20270101);
    for (const Program* p : {&kHarncap, &kHoundcap}) {
        const card::CardRules& rules = rules_of(*p);
        std::string card;
        size_t rows = 0;
        for (unsigned night = 0; rows < 5000; ++night) {
            testing_support::NightSettings settings;
            settings.seed = 1000 + night;
            settings.races = 100;
            const testing_support::Night n = testing_support::simulate_night(rules, settings);
            for (const auto& race : n.races) rows += race.entrants.size();
            // One header, then each night's rows, its races named apart ("race" comes first).
            const std::string csv = testing_support::night_csv(n);
            size_t at = csv.find('\n') + 1;
            if (card.empty()) card = csv.substr(0, at);
            for (size_t end; at < csv.size(); at = end + 1) {
                end = csv.find('\n', at);
                card += "n" + std::to_string(night) + "-" + csv.substr(at, end - at + 1);
            }
        }
        const fs::path card_file = fs::path(WinePrefix::scratch()) / "season.csv";
        const fs::path weights_file = fs::path(WinePrefix::scratch()) / "weights.txt";
        spit(card_file, card);
        int tiny = 0;
        for (int round = 0; round < 3; ++round) {
            spit(weights_file, random_weights(rules, rng));
            for (const char* format : {"csv", "json", "text"}) {
                const std::string what =
                    std::string(p->name) + " " + format + " with\n" + slurp(weights_file);
                const Ran linux_run = run_linux(*p, {"--rate", card_file.string(), "--weights",
                                                     weights_file.string(), "--format", format});
                ASSERT_EQ(linux_run.status, 0) << what << linux_run.err;
                // Chances far down, where the systems' own exp and log would part.
                if (format == std::string("csv"))
                    tiny += std::regex_search(linux_run.out, std::regex("e-(1[0-9]|[2-9][0-9]),"));
                expect_same(linux_run,
                            run_wine(*p, {"--rate", windows_path(card_file), "--weights",
                                          windows_path(weights_file), "--format", format}),
                            what);
            }
        }
        EXPECT_GE(rows, 5000u);
        EXPECT_GT(tiny, 0) << "no chance below 1e-10 was compared";
    }
}

// The report of the same seasons, its fits and the weights it fits, as on Linux.
TEST(ReportUnderWine, TheSeasonsFitsAndWeightsAsOnLinux) {
    for (const Program* p : {&kHarncap, &kHoundcap}) {
        testing_support::NightSettings settings;
        settings.seed = 77;
        settings.races = 400;
        const std::string history =
            testing_support::night_csv(testing_support::simulate_night(rules_of(*p), settings));
        const fs::path file = fs::path(WinePrefix::scratch()) / "history.csv";
        spit(file, history);
        for (const char* format : {"text", "json"}) {
            const std::string what = std::string(p->name) + " " + format;
            const fs::path linux_weights = fs::path(WinePrefix::scratch()) / "linux.weights";
            const fs::path wine_weights = fs::path(WinePrefix::scratch()) / "wine.weights";
            const Ran linux_run = run_linux(*p, {"--report", file.string(), "--fit-weights",
                                                 linux_weights.string(), "--format", format});
            ASSERT_EQ(linux_run.status, 0) << what << linux_run.err;
            Ran wine_run = run_wine(*p, {"--report", windows_path(file), "--fit-weights",
                                         windows_path(wine_weights), "--format", format});
            // The report names the files as each system names them, JSON escaping the
            // backslashes.
            for (const auto& [windows_name, linux_name] :
                 {std::pair{windows_path(wine_weights), linux_weights.string()},
                  std::pair{windows_path(file), file.string()}}) {
                std::string escaped;
                for (char c : windows_name) escaped += c == '\\' ? "\\\\" : std::string(1, c);
                for (const std::string& from : {escaped, windows_name})
                    for (size_t at; (at = wine_run.out.find(from)) != std::string::npos;)
                        wine_run.out.replace(at, from.size(), linux_name);
            }
            expect_same(linux_run, wine_run, what);
            EXPECT_EQ(slurp(wine_weights), slurp(linux_weights)) << what;
        }
    }
}

// ---- the order sheet, the console and its end ------------------------------------------------

// houndcap up to the key that prints the order sheet, then the menu's bottom line once it
// shows `bar`.
std::string print_sheet(PtyTerminal& t, const std::string& bar_shows = "The order sheet went to") {
    EXPECT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)", 30)) << t.screen_text();
    t.send("n3");
    EXPECT_TRUE(t.wait_text("R E G I S T R A T I O N", 30)) << t.screen_text();
    t.send("\x1b");
    EXPECT_TRUE(t.wait_text("Is this information correct? (Y/N)", 30)) << t.screen_text();
    t.send("y");
    EXPECT_TRUE(t.wait_text("Print the registration form now? (Y/N)", 30)) << t.screen_text();
    t.send("y");
    EXPECT_TRUE(t.wait_text("Prepare printer and strike any key to continue", 30));
    t.send(" ");
    EXPECT_TRUE(t.wait_text(bar_shows, 30)) << t.screen_text();
    const std::string bar = testing_support::trimmed(t.row(25));
    t.send("4");
    EXPECT_EQ(t.wait_exit(30), 0);
    return bar;
}

TEST(OrderSheetUnderWine, GoesToTheFileOfHandicapPrinterAsOnLinux) {
    const fs::path linux_sheet = fs::path(WinePrefix::scratch()) / "linux-sheet.txt";
    const fs::path wine_sheet = fs::path(WinePrefix::scratch()) / "wine-sheet.txt";
    PtyTerminal linux_run = on_linux(kHoundcap, {"HANDICAP_PRINTER=file:" + linux_sheet.string()});
    print_sheet(linux_run);
    const std::string wine_path = windows_path(wine_sheet);
    // The prefix as a Windows user may type it: in capitals.
    PtyTerminal wine_run = under_wine(kHoundcap, {"HANDICAP_PRINTER=FILE:" + wine_path});
    const std::string bar = print_sheet(wine_run);
    EXPECT_NE(bar.find("The order sheet went to"), std::string::npos) << bar;
    EXPECT_NE(bar.find("wine-sheet.txt"), std::string::npos) << bar;
    const std::string sheet = slurp(wine_sheet);
    EXPECT_NE(sheet.find("1 Greyhound Handicapper"), std::string::npos) << sheet;
    EXPECT_EQ(sheet, slurp(linux_sheet));
}

// Without a default printer (wine's come from CUPS, here a scheduler that is not there), the
// sheet goes to the file in the user's profile, and the bar says so and why.
TEST(OrderSheetUnderWine, WithoutAPrinterGoesToTheFileInTheUsersProfile) {
    const fs::path linux_sheet = fs::path(WinePrefix::scratch()) / "linux-sheet.txt";
    PtyTerminal linux_run = on_linux(kHoundcap, {"HANDICAP_PRINTER=file:" + linux_sheet.string()});
    print_sheet(linux_run);
    const std::string user = getpwuid(getuid())->pw_name;
    const fs::path profile_sheet =
        fs::path(WinePrefix::path()) / "drive_c" / "users" / user / "houndcap-order-sheets.txt";
    const std::string before = slurp(profile_sheet);
    const std::string no_printer =
        "CUPS_SERVER=" + (fs::path(WinePrefix::scratch()) / "no-scheduler.sock").string();
    PtyTerminal wine_run = under_wine(kHoundcap, {no_printer});
    const std::string bar =
        "No default printer here -- sheet in C:\\users\\" + user + "\\houndcap-order-sheets.txt";
    EXPECT_EQ(print_sheet(wine_run, bar), bar);
    EXPECT_EQ(slurp(profile_sheet), before + slurp(linux_sheet));
}

// The sheet as the Linux program writes it to a file, from the bytes a RAW job gave the
// printer: code page 437 with CR LF line ends.
std::string as_sheet_text(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        if (c == '\n' || c == '\f')
            out += static_cast<char>(c);
        else
            pc::append_utf8(out, pc::cp437_to_unicode(c));
    }
    return out;
}

// The sheet through Windows' spooler to the default printer: wine's printers are those of
// CUPS, here a scheduler of the test's own whose default queue writes to a file.
TEST(OrderSheetUnderWine, ThroughTheSpoolerToTheDefaultPrinter) {
    for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lpstat"})
        if (!testing_support::executable(tool))
            GTEST_SKIP() << tool << " is missing: Debian's cups-daemon and cups-client are "
                         << "needed (scripts/windows installs them)";
    testing_support::Scheduler cups;
    if (!cups.made()) GTEST_SKIP() << cups.why_not();
    ASSERT_TRUE(cups.ready()) << cups.log();
    ASSERT_EQ(cups.add_queue(), 0) << cups.log();
    ASSERT_EQ(cups.make_default(), 0) << cups.log();

    const fs::path linux_sheet = fs::path(WinePrefix::scratch()) / "linux-sheet.txt";
    PtyTerminal linux_run = on_linux(kHoundcap, {"HANDICAP_PRINTER=file:" + linux_sheet.string()});
    print_sheet(linux_run);

    // A prefix of this test's own, whose printers are this scheduler's alone.
    const fs::path prefix = fs::path(WinePrefix::scratch()) / "spooler-prefix";
    const std::vector<std::string> env = {"WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all",
                                          "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
                                          "HANDICAP_TIME_SCALE=0", "CUPS_SERVER=" + cups.socket()};
    std::string words;
    for (const std::string& e : env) words += "'" + e + "' ";
    ASSERT_EQ(std::system(("env " + words + "wineboot -i >/dev/null 2>&1").c_str()), 0);
    {
        PtyTerminal wine_run("/usr/bin/wine", {.env = env, .args = {kHoundcap.windows_binary}});
        EXPECT_EQ(print_sheet(wine_run, "The order sheet went to the printer."),
                  "The order sheet went to the printer.");
    }
    const std::string expected = slurp(linux_sheet);
    for (int i = 0; i < 1000 && as_sheet_text(slurp(cups.device())) != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string raw = slurp(cups.device());
    EXPECT_EQ(as_sheet_text(raw), expected) << cups.log();
    EXPECT_NE(raw.find("\r\n"), std::string::npos);
    std::system(("env " + words + "wineserver -k >/dev/null 2>&1").c_str());
}

// --card keeps each animal rated as a row of the card file, as on Linux: the same file.
TEST(CardUnderWine, TheRaceTypedInIsKeptAsTheLinuxProgramKeepsIt) {
    std::vector<Step> steps = kTyped[0].steps;
    // With a card the track variant is asked after the confirmation: left blank.
    steps.back().keys += "\r";
    const fs::path linux_card = fs::path(WinePrefix::scratch()) / "linux-card.csv";
    const fs::path wine_card = fs::path(WinePrefix::scratch()) / "wine-card.csv";
    // An earlier row with CR LF line ends, which the rows added keep.
    const std::string earlier =
        "race,horse_name,post_last,tier_last,post_this,tier_this,half_time,final_time,"
        "lengths_gained,parked_out,driver_last,driver_this,class_move\r\n"
        "3,BIG TIME BOB,7,,3,,0:59:2,2:00:1,5,3,N,Y,S\r\n";
    for (const fs::path& card : {linux_card, wine_card}) spit(card, earlier);
    PtyTerminal linux_run = on_linux(kHarncap, {}, {"--card", linux_card.string()});
    PtyTerminal wine_run = under_wine(kHarncap, {}, {"--card", windows_path(wine_card)});
    for (PtyTerminal* t : {&linux_run, &wine_run}) {
        for (const Step& s : steps) {
            t->send(s.keys);
            if (!s.wait.empty()) {
                EXPECT_TRUE(t->wait_text(s.wait, 30)) << s.wait << "\n" << t->screen_text();
            }
        }
        // N shows the race ranked, with the horse from the file and the new one.
        t->send("n");
        EXPECT_TRUE(t->wait_text("BIG TIME BOB", 30)) << t->screen_text();
        EXPECT_TRUE(t->wait_text("SILVER STAR", 30)) << t->screen_text();
        t->send("q");
        EXPECT_TRUE(t->wait_text("4. Quit the Program", 30)) << t->screen_text();
        t->send("4");
        EXPECT_EQ(t->wait_exit(30), 0);
    }
    const std::string kept = slurp(wine_card);
    EXPECT_EQ(kept.rfind(earlier, 0), 0u) << kept;
    EXPECT_NE(kept.find("3,SILVER STAR,"), std::string::npos) << kept;
    EXPECT_EQ(kept, slurp(linux_card));
}

// The race board of a weighted race with its morning lines: its chances, fair odds and values
// on the screen, and on paper, are the Linux program's. Without a printer the paper goes to
// the race cards' file in the user's profile, which the board names.
TEST(CardUnderWine, TheBoardOfAWeightedRaceAndItsPaperAreLinuxs) {
    std::mt19937 rng(36);
    testing_support::NightSettings settings;
    settings.seed = 4;
    settings.races = 1;
    settings.morning_line_chance = 1;
    const card::CardRules& rules = rules_of(kHarncap);
    const std::string text =
        testing_support::night_csv(testing_support::simulate_night(rules, settings));
    const fs::path weights = fs::path(WinePrefix::scratch()) / "board.weights";
    spit(weights, random_weights(rules, rng));
    const fs::path linux_card = fs::path(WinePrefix::scratch()) / "linux-board.csv";
    const fs::path wine_card = fs::path(WinePrefix::scratch()) / "wine-board.csv";
    spit(linux_card, text);
    spit(wine_card, text);
    const fs::path linux_paper = fs::path(WinePrefix::scratch()) / "linux-paper.txt";
    const std::string user = getpwuid(getuid())->pw_name;
    const fs::path wine_paper =
        fs::path(WinePrefix::path()) / "drive_c" / "users" / user / "harncap-race-cards.txt";
    fs::remove(wine_paper);
    PtyTerminal linux_run = on_linux(kHarncap, {"HANDICAP_PRINTER=file:" + linux_paper.string()},
                                     {"--no-title", "--colour", "--board", "--weights",
                                      weights.string(), "--card", linux_card.string()});
    const std::string no_printer =
        "CUPS_SERVER=" + (fs::path(WinePrefix::scratch()) / "no-scheduler.sock").string();
    PtyTerminal wine_run = under_wine(kHarncap, {no_printer},
                                      {"--no-title", "--colour", "--board", "--weights",
                                       windows_path(weights), "--card", windows_path(wine_card)});
    std::vector<std::string> boards;
    for (PtyTerminal* t : {&linux_run, &wine_run}) {
        ASSERT_TRUE(t->wait_text("Fair", 30)) << t->screen_text();
        // Wine draws the console on the terminal in pieces: the board is read once every row
        // of its frame is there.
        const std::string side = "\u2551";
        ASSERT_TRUE(t->wait_until(
            [&] {
                for (int r = 3; r <= 19; ++r) {
                    const std::string row = testing_support::trimmed(t->row(r));
                    if (row.size() < 2 * side.size() || row.rfind(side, 0) != 0 ||
                        row.compare(row.size() - side.size(), side.size(), side) != 0)
                        return false;
                }
                return true;
            },
            30))
            << t->screen_text();
        std::string rows;
        for (int r = 2; r <= 19; ++r) rows += testing_support::trimmed(t->row(r)) + "\n";
        boards.push_back(rows);
        t->send("p");
    }
    EXPECT_TRUE(linux_run.wait_text("The race card went to", 30)) << linux_run.screen_text();
    EXPECT_TRUE(wine_run.wait_text("harncap-race-cards.txt", 30)) << wine_run.screen_text();
    EXPECT_NE(wine_run.screen_text().find("No default printer here -- card in C:\\users\\" + user +
                                          "\\harncap-race-cards.txt"),
              std::string::npos)
        << wine_run.screen_text();
    for (PtyTerminal* t : {&linux_run, &wine_run}) {
        t->send("q");
        EXPECT_TRUE(t->wait_text("4. Quit the Program", 30)) << t->screen_text();
        t->send("4");
        EXPECT_EQ(t->wait_exit(30), 0);
    }
    EXPECT_EQ(boards[1], boards[0]);
    EXPECT_NE(boards[0].find("%"), std::string::npos) << boards[0];
    EXPECT_EQ(slurp(wine_paper), slurp(linux_paper));
    EXPECT_NE(slurp(linux_paper).find("Win %"), std::string::npos) << slurp(linux_paper);
}

TEST(ConsoleUnderWine, CtrlCEndsTheRunAndGivesTheConsoleBack) {
    PtyTerminal t = under_wine(kHarncap);
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)", 30)) << t.screen_text();
    t.send("\x03");
    // STATUS_CONTROL_C_EXIT, of which a POSIX parent sees the low byte.
    EXPECT_EQ(t.wait_exit(30), 0x3A);
    EXPECT_EQ(t.screen_text().find("color monitor"), std::string::npos) << t.screen_text();
}

// What a command prints, run with the environment given.
std::string output_of(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A console of the program's own, as a double click opens it: wine's own console window, on
// an X server of the test's own, typed into as a user would. The farewell stays on it until a
// key; from a terminal (every other test here) the program ends at once, as from cmd.
TEST(ConsoleUnderWine, AConsoleOfItsOwnKeepsTheFarewellUntilAKey) {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/wineconsole"})
        if (!testing_support::executable(tool))
            GTEST_SKIP() << tool << " is missing: Debian's xvfb and xdotool are needed "
                         << "(scripts/windows installs them)";
    const fs::path display_file = fs::path(WinePrefix::scratch()) / "display";
    // The server says which display it took on its standard output, which goes to the file.
    testing_support::ChildProcess x({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp"},
                                    {"PATH=/usr/bin:/bin"}, display_file.string());
    ASSERT_TRUE(x.started());
    std::string display;
    for (int i = 0; i < 3000 && display.empty(); ++i) {
        const std::string said = slurp(display_file);
        if (said.find('\n') != std::string::npos) display = ":" + said.substr(0, said.find('\n'));
        if (display.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";
    // A prefix of this test's own, made on the display: a prefix draws every window with the
    // driver its first program found, and the others' have none.
    const fs::path prefix = fs::path(WinePrefix::scratch()) / "windowed-prefix";
    std::vector<std::string> env = {"WINEPREFIX=" + prefix.string(),
                                    "WINEDEBUG=-all",
                                    "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
                                    "HANDICAP_TIME_SCALE=0",
                                    "DISPLAY=" + display,
                                    "PATH=/usr/bin:/bin"};
    std::string words;
    for (const std::string& e : env) words += "'" + e + "' ";
    ASSERT_EQ(std::system(("env " + words + "wineboot -i >/dev/null 2>&1").c_str()), 0);
    struct EndServer {
        std::string words;
        ~EndServer() { std::system(("env " + words + "wineserver -k >/dev/null 2>&1").c_str()); }
    } end_server{words};
    testing_support::ChildProcess run(
        {"/usr/bin/wineconsole", kHarncap.windows_binary, "--colour", "--no-title"}, env);
    ASSERT_TRUE(run.started());
    const std::string xdotool = "DISPLAY=" + display + " /usr/bin/xdotool ";
    std::string window;
    for (int i = 0; i < 300 && window.empty(); ++i) {
        window = output_of(xdotool + "search --onlyvisible --name harncap 2>/dev/null");
        window = window.substr(0, window.find('\n'));
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty()) << "no window of harncap's console";
    auto press = [&](const std::string& key) {
        EXPECT_EQ(std::system((xdotool + "windowfocus --sync " + window + " key " + key).c_str()),
                  0);
    };
    // 4 at the menu: the farewell, which stays however long one waits, Shift alone included.
    press("4");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    press("shift");
    EXPECT_EQ(run.wait(2), -1) << "the console closed with the farewell";
    // Any key closes it.
    press("space");
    EXPECT_EQ(run.wait(60), 0);
}

TEST(ConsoleUnderWine, StandardInputThatIsNoConsoleIsRefusedInOneLine) {
    const Ran ran = run_wine(kHarncap, {});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err,
              "harncap: standard input is not a console: run harncap in a console window\n");
}

TEST(ConsoleUnderWine, OptionsAnswerAsOnLinux) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--version"},
                                               {"--bogus"},
                                               {"--help=yes"},
                                               {"-hx"},
                                               {"--card"},
                                               {"--race", "3"},
                                               {"--rate", "x", "--card", "y"}})
        expect_same(run_linux(kHoundcap, args), run_wine(kHoundcap, args), args.front());
}

}  // namespace
