// The fuzz targets' key streams: the seed corpus replayed through both programs, the checks
// themselves shown to catch the faults they are there for, and the byte-to-key encoding the
// seeds are written in.
#include "fuzz/key_stream_fuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "card/race_card.h"
#include "harness/deliverable.h"
#include "harness/edition.h"
#include "harness/horse_card.h"
#include "hound/edition.h"
#include "kit/message_bar.h"
#include "kit/video.h"
#include "pc/program_exit.h"
#include "shell/program.h"
#include "support/probe.h"
#include "support/program_files.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

// --- The seed corpus, and any regression inputs kept beside it ----------------------------

struct Seed {
    const shell::Deliverable* program;
    fs::path file;
};

// Read when the test runs, so that an input just added is replayed without a rebuild.
std::vector<Seed> corpus() {
    std::vector<Seed> seeds;
    for (const shell::Deliverable* program : fuzz::deliverables()) {
        const fs::path dir = testing_support::key_seeds(program->edition.program_name);
        for (const auto& entry : fs::directory_iterator(dir))
            seeds.push_back({program, entry.path()});
    }
    std::sort(seeds.begin(), seeds.end(), [](auto& a, auto& b) { return a.file < b.file; });
    return seeds;
}

bool named(const Seed& s, std::string_view prefix) {
    return s.file.filename().string().starts_with(prefix);
}

// Every input passes the checks. A hand-made seed (any file not named regression-*) also
// still reaches what it is named for and ends at the farewell, so the corpus cannot go
// shallow unnoticed when the programs change.
TEST(SeedCorpus, EveryInputPassesAndEachSeedReachesWhatItIsNamedFor) {
    const auto seeds = corpus();
    for (const shell::Deliverable* program : fuzz::deliverables())
        EXPECT_TRUE(std::any_of(seeds.begin(), seeds.end(), [&](auto& s) {
            return s.program == program && !named(s, "regression-");
        }));
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.file.parent_path().filename().string() + "/" +
                     seed.file.filename().string());
        std::ifstream in(seed.file, std::ios::binary);
        const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), {}};
        const auto run = fuzz::run_key_stream(*seed.program, data);
        EXPECT_EQ(run.fault, "") << "after " << run.keys_read << " keys";
        const auto carded = fuzz::run_key_stream(*seed.program, data, fuzz::WithCard::in_memory);
        EXPECT_EQ(carded.fault, "") << "with a card, after " << carded.keys_read << " keys";
        if (named(seed, "regression-")) continue;
        if (named(seed, "card")) {
            EXPECT_TRUE(carded.card_shown);
            EXPECT_GE(carded.kept, 2);
        }
        EXPECT_EQ(run.exit_code, 0) << "the seed should end by quitting from the menu";
        if (named(seed, "rating")) {
            EXPECT_TRUE(run.rated);
        }
        if (named(seed, "order")) {
            EXPECT_EQ(run.print_jobs, 1);
        }
        if (named(seed, "about")) {
            EXPECT_TRUE(run.about_shown);
        }
    }
}

// --- The checks catch what they are for ----------------------------------------------------

// Menu action 1 as a test wants it.
// The shell of `edition` with `body` as menu action 1.
shell::Deliverable with_action(const shell::Edition& edition,
                               std::function<void(shell::Context&)> body) {
    struct Action : shell::Handicapper {
        shell::Context& program;
        std::function<void(shell::Context&)> body;
        Action(shell::Context& p, std::function<void(shell::Context&)> b)
            : program(p), body(std::move(b)) {}
        void handicap_loop() override { body(program); }
    };
    return {edition, [body](shell::Context& p) { return std::make_unique<Action>(p, body); }};
}

struct Broken {
    const char* name;
    std::function<void(shell::Context&)> action;
    std::string_view keys;  // after the colour answer
    std::string_view fault;
};

const Broken kBroken[] = {
    {"window left open at the menu",
     [](shell::Context& p) { p.screen.windows.OPENWIN(5, 5, 3, 20, kit::MAKEATTR(0, 7), 1, 0, 0); },
     "1", "the main menu waits with 1 window(s) open"},
    {"tones for ever",
     [](shell::Context& p) {
         for (;;) p.screen.pc.tone(440, 1);
     },
     "1", "hang: more than 60"},
    {"video BIOS output for ever",
     [](shell::Context& p) {
         for (;;) p.screen.pc.int10(0x0900 + 'x');
     },
     "1", "hang: more than 100000"},
    {"a retrace waited for for ever",
     [](shell::Context& p) {
         for (;;) p.screen.pc.in(pc::kColourStatusPort);
     },
     "1", "hang: more than 500000 reads of the video status port"},
    {"field text cut short",
     [](shell::Context& p) {
         p.forms.run_form(p.edition.order_screens[1], true);
         testing_support::Probe::field_texts(p.forms)[3].pop_back();
         p.screen.pc.wait_key();
     },
     "1\x1b", "field 3 of screen 5 holds 34 characters, not 35"},
    {"a screen with no row to spare on 24",
     [](shell::Context& p) {
         for (int16_t row = 1; row <= 25; ++row) kit::CENTER80(p.screen.pc, row, "needed");
         p.screen.pc.wait_key();
     },
     "1x", "on 24 rows, row 1 is left out with \""},
    {"end with an error code",
     [](shell::Context&) {
         throw pc::ProgramExit{3, false, "no"};
     },
     "1", "the program ended with code 3: no"},
    {"exception", [](shell::Context&) { throw std::out_of_range("basic_string::substr"); }, "1",
     "exception: basic_string::substr"},
    {"farewell with a window left open",
     [](shell::Context& p) { p.screen.windows.OPENWIN(5, 5, 3, 20, kit::MAKEATTR(0, 7), 1, 0, 0); },
     "\xff"
     "14\xff",
     "the program ended with 2 windows open"},
};

TEST(KeyStreamChecks, ReportEachKindOfFault) {
    for (const Broken& b : kBroken) {
        const auto run = fuzz::run_key_stream(with_action(harness::kEdition, b.action),
                                              bytes_of(std::string("Y").append(b.keys)));
        EXPECT_TRUE(run.fault.starts_with(b.fault)) << b.name << ": " << run.fault;
    }
}

// A card whose rules rate one point above the screen: what a card rated otherwise than the
// entry screen would look like.
TEST(KeyStreamChecks, ACardRatedOtherwiseThanTheScreenIsCaught) {
    static const card::CardRules& real = harness::horse_card_rules();
    static const card::CardRules off_by_one{real.program,
                                            real.columns,
                                            real.optional,
                                            real.factors,
                                            [](const card::Row& row) {
                                                auto rated = real.rate(row);
                                                if (auto* e = std::get_if<card::Entrant>(&rated))
                                                    ++e->breakdown.points.at(0);
                                                return rated;
                                            },
                                            real.header};
    shell::Deliverable broken = harness::deliverable();
    broken.card_rules = &off_by_one;
    const auto run =
        fuzz::run_key_stream(broken, bytes_of("Y1\x1bY\rN4"), fuzz::WithCard::in_memory);
    EXPECT_TRUE(run.fault.starts_with("the card rates the animal 211, the screen showed 210"))
        << run.fault;
    const auto fine = fuzz::run_key_stream(harness::deliverable(), bytes_of("Y1\x1bY\rN4"),
                                           fuzz::WithCard::in_memory);
    EXPECT_EQ(fine.fault, "");
    EXPECT_TRUE(fine.card_shown);
    EXPECT_EQ(fine.kept, 1);
}

TEST(KeyStreamChecks, AnOrdinaryRunPassesWithItsFarewell) {
    const auto run = fuzz::run_key_stream(with_action(hound::kEdition, [](shell::Context&) {}),
                                          bytes_of("n1x4"));
    EXPECT_EQ(run.fault, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.keys_read, 4);
}

// --- The encoding the seeds are written in -------------------------------------------------

TEST(KeyStreamDecoding, TextNamedBytesAndTypeAhead) {
    using pc::Key;
    const auto groups =
        fuzz::decode_key_stream(bytes_of(std::string("a\n\r\x1b") + '\0' + "\x3b\xfe\x0a\xfe\xe1" +
                                         "\xff"
                                         "12"
                                         "\xff" +
                                         "\xff\xff" + "\x80\x81" + '\0'));
    const std::vector<std::vector<Key>> expected = {
        {Key::character('a')},
        {Key::character(13)},
        {Key::character(13)},
        {Key::character(27)},
        {Key::extended_key(pc::scan::F1)},
        {Key::character(10)},
        {Key::character(0xE1)},
        {Key::character('1'), Key::character('2')},
        {Key::extended_key(pc::scan::Up)},  // 0x80 and 0x81: the first of the weighted keys
        {Key::extended_key(pc::scan::Up)},
    };  // the 0 with no scan code after it is dropped, and so is the empty type-ahead
    EXPECT_EQ(groups, expected);
}

}  // namespace
