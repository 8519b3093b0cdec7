// The real programs keep apart the files a run reads and those it writes by what they are, not
// by their names: an output that is an input by any name is refused with both names and the
// input left whole, and one history named twice is read once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/horse_card.h"
#include "support/child_process.h"
#include "support/race_night.h"
#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Place;
using testing_support::Ran;
using testing_support::run_in;
using testing_support::slurp;

// A run in folder `dir`, its standard input read from `input` and its output appended to
// `output` where they are given, with `env` beside PATH.
Place at(std::string dir, std::string input = "", std::string output = "",
         std::vector<std::string> env = {}) {
    Place place;
    place.dir = std::move(dir);
    place.input = std::move(input);
    place.output = std::move(output);
    // Added after what Place already holds, so its own entries stay.
    place.env.insert(place.env.end(), env.begin(), env.end());
    return place;
}

// The test's folder, removed with all it holds at the end of the test, also when an ASSERT returns
// early.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string tmpl = testing_support::scratch_template("handicap-run-files-");
        dir = mkdtemp(tmpl.data());
    }
    ~Scratch() { fs::remove_all(dir); }
};

std::string history_text() {
    testing_support::NightSettings settings;
    // Only the number of races is set; the seed and the scale stay at the defaults of
    // NightSettings.
    settings.races = 300;
    return testing_support::night_csv(
        testing_support::simulate_night(harness::horse_card_rules(), settings));
}

TEST(RunFiles, AnOutputThatIsAnInputByAnyNameIsRefusedAndTheInputKept) {
    Scratch s;
    // One level below the scratch folder, so that names such as ../o/h.csv and ../w.txt still end
    // up inside it.
    const fs::path o = s.dir / "o";
    fs::create_directories(o / "sub");
    const std::string history = history_text();
    testing_support::spit(o / "h.csv", history);
    // A relative target is resolved from the link's own folder, so this points at o/h.csv wherever
    // the test itself runs.
    fs::create_symlink("h.csv", o / "link.csv");
    // A hard link is a second name of equal standing: resolving paths cannot show that the two are
    // one file, while comparing device and inode can.
    fs::create_hard_link(o / "h.csv", o / "hard.csv");
    // A header with no rows is enough, as the runs that name this card are to be refused before
    // reading it.
    const std::string card = "race,horse_name\n";
    testing_support::spit(o / "c.csv", card);
    fs::create_directories(s.dir / "home");
    // The held rows' file as the program looks for it under HOME. The case that names it as the
    // card sets HOME to this folder.
    testing_support::spit(s.dir / "home" / "harncap-held-card-rows.csv", card);
    const std::string home = "HOME=" + (s.dir / "home").string();
    // Sends the printed sheets to the very file that the case gives as its card.
    const std::string printer = "HANDICAP_PRINTER=file:" + (o / "c.csv").string();

    const struct {
        const char* what;
        std::vector<std::string> args;
        Place place;
        // Looked for anywhere in the message, so a case may give just the part that matters to it.
        std::string said;  // both names, as the refusal gives them
    } cases[] = {
        {"./",
         {"--report", "h.csv", "--fit-weights", "./h.csv"},
         at(o.string()),
         "--fit-weights ./h.csv and --report h.csv are one file"},
        {"absolute",
         {"--report", "h.csv", "--fit-weights", (o / "h.csv").string()},
         at(o.string()),
         "--fit-weights " + (o / "h.csv").string() + " and --report h.csv are one file"},
        {"../",
         {"--report", "h.csv", "--fit-weights", "../o/h.csv"},
         at(o.string()),
         "--fit-weights ../o/h.csv and --report h.csv are one file"},
        {"from a folder below",
         {"--report", "../h.csv", "--fit-weights", "../../o/h.csv"},
         at((o / "sub").string()),
         "--fit-weights ../../o/h.csv and --report ../h.csv"},
        {"standard input",
         {"--report", "-", "--fit-weights", "h.csv"},
         at(o.string(), (o / "h.csv").string()),
         "--fit-weights h.csv and --report - (standard input) are one file"},
        {"a link",
         {"--report", "h.csv", "--fit-weights", "link.csv"},
         at(o.string()),
         "--fit-weights link.csv and --report h.csv"},
        {"a hard link",
         {"--report", "hard.csv", "--fit-weights", "h.csv"},
         at(o.string()),
         "--fit-weights h.csv and --report hard.csv"},
        {"standard output appended to",
         {"--rate", "h.csv", "--format", "csv"},
         at(o.string(), "", (o / "h.csv").string()),
         "standard output and --rate h.csv"},
        {"the report's too",
         {"--report", "./h.csv"},
         at(o.string(), "", (o / "h.csv").string()),
         "standard output and --report ./h.csv"},
        {"the card's sheets",
         {"--card", "c.csv"},
         at(o.string(), "", "", {printer}),
         "--card c.csv and HANDICAP_PRINTER=file:" + (o / "c.csv").string() +
             " are one file, into which the run would write both"},
        {"the held rows' file",
         {"--card", (s.dir / "home" / "harncap-held-card-rows.csv").string()},
         at(o.string(), "", "", {home}),
         " and the held rows' file " + (s.dir / "home" / "harncap-held-card-rows.csv").string() +
             " are one file"},
        {"the weights",
         {"--card", "c.csv", "--weights", "./c.csv"},
         at(o.string()),
         "--card c.csv and --weights ./c.csv are one file"},
        {"the exacta probables",
         {"--card", "c.csv", "--exacta-pays", "./c.csv"},
         at(o.string()),
         "--card c.csv and --exacta-pays ./c.csv are one file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ran = run_in(c.place, HARNCAP_BIN, c.args);
        // The same status as for a faulty command line.
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err.rfind("harncap: ", 0), 0u) << ran.err;
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("nothing was read or written"), std::string::npos) << ran.err;
        // Compared after each case, so that the trace names the one that did harm. Where standard
        // output is appended to h.csv, a single byte printed would show here.
        EXPECT_EQ(slurp(o / "h.csv"), history);
        EXPECT_EQ(slurp(o / "c.csv"), card);
        // A file written aside and renamed over link.csv would leave h.csv whole but put a plain
        // file in the link's place.
        EXPECT_TRUE(fs::is_symlink(o / "link.csv"));
    }
    // A file of another name is written as before.
    const Ran fitted =
        run_in(at(o.string()), HARNCAP_BIN, {"--report", "link.csv", "--fit-weights", "../w.txt"});
    // The link is an input here and the weights go to a file of their own, so a run that reads
    // through a link is not refused for that alone.
    EXPECT_EQ(fitted.status, 0) << fitted.err;
    // The run's folder is o, so ../w.txt lies in the scratch folder itself.
    EXPECT_NE(slurp(s.dir / "w.txt").find("final_time_term = "), std::string::npos);
    EXPECT_EQ(slurp(o / "h.csv"), history);
}

TEST(RunFiles, OneHistoryNamedTwiceIsReadOnceWithAWord) {
    Scratch s;
    testing_support::spit(s.dir / "h.csv", history_text());
    // The history named once gives the output that the two runs below must repeat.
    const Ran once =
        run_in(at(s.dir.string()), HARNCAP_BIN, {"--report", "h.csv", "--format", "json"});
    ASSERT_EQ(once.status, 0) << once.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--report", "h.csv", "./h.csv", "--format", "json"},
          std::vector<std::string>{"--report", "h.csv", "-", "--format", "json"}}) {
        // args[2] is the second name of the history in both lists; the warning's text below is
        // built from it too.
        SCOPED_TRACE(args[2]);
        // Standard input comes from h.csv in both runs, but only the one with - names it as a
        // history.
        const Ran twice = run_in(at(s.dir.string(), (s.dir / "h.csv").string()), HARNCAP_BIN, args);
        EXPECT_EQ(twice.status, 0);
        // Byte for byte the same: a history read twice would double the count of races and
        // starters in the JSON.
        EXPECT_EQ(twice.out, once.out);
        // The message spells out standard input after the dash, while a file is given as it was
        // typed.
        const std::string second = args[2] == "-" ? "- (standard input)" : args[2];
        EXPECT_NE(twice.err.find("harncap: warning: --report " + second +
                                 " is --report h.csv again (one file by two names): it is read "
                                 "once\n"),
                  std::string::npos)
            << twice.err;
    }
}

}  // namespace
