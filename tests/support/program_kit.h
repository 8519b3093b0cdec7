#pragma once
// What the tests and benchmarks that go through every program know of each, beyond what the
// program itself shows: how a valid entrant is drawn and typed in, and what its sport is like.
// A program's kit is in its own folder (FOLDER/testing/), built into the tests and benchmarks
// alone; all_kits() lists them in the order of programs.txt.
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// One entrant as a card's row holds it: its values by column.
using CardValues = std::vector<std::pair<std::string, std::string>>;

// Keys typed, then what the screen shows once they are answered: `text` at `row` and `col`,
// or anywhere on the screen where `row` is 0.
struct KeyStep {
    std::string_view keys;
    std::string_view text;
    int row = 0, col = 0;
};

struct ProgramKit {
    std::string_view program;  // its name, as programs.txt gives it

    // Race nights (support/race_night.h): a field of n valid entrants drawn as a card would
    // hold them; the most entrants a race has; how often the favourite of an eight-starter race
    // wins in its sport, the rate its default scale gives the top-rated; the seed of its
    // sample history.
    std::vector<CardValues> (*draw_field)(int n, std::mt19937& random);
    int most_starters;
    double favourite_win_rate;
    unsigned history_seed;

    // An animal typed in: from the entry screen menu key 1 opens, through its rating, to the
    // question whether to rate another, and the words that show its rating.
    std::span<const KeyStep> rating;
    std::string_view rating_text;
    // What the help shows for the entry screen's second field, and its colour screen's file.
    std::string_view second_field_help;
    std::string_view entry_screen;

    // The benchmarks' cards (bench/support/card_files.h): the columns after `race`, and the
    // row of entrant n at post (or box) `post`.
    std::string_view bench_columns;
    std::string (*bench_row)(std::mt19937& random, int n, int post);
};

// Every program's kit, in the order of programs.txt (made by cmake/programs.cmake).
const std::vector<const ProgramKit*>& all_kits();

// The kit of the program of that name; throws for a program without one.
const ProgramKit& kit_of(std::string_view program);

}  // namespace testing_support
