#pragma once
// Every program of the tree with its own files, for the tests and benchmarks that go through
// each in turn: a program's folder holds its sample cards, fuzz seeds and manual-page parts.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "programs_in_tree.h"

namespace testing_support {

// The program of that name; throws for one programs.txt does not list.
inline const ProgramFiles& program_files(std::string_view name) {
    for (const ProgramFiles& p : kProgramFiles)
        if (p.name == name) return p;
    throw std::invalid_argument("no program " + std::string(name) + " in programs.txt");
}

inline std::filesystem::path program_folder(std::string_view name) {
    return std::filesystem::path(program_files(name).folder);
}

// Its sample cards: samples/NAME-card.csv, a race card, and samples/NAME-history.csv, races
// with their results.
inline std::filesystem::path sample_card(std::string_view name) {
    return program_folder(name) / "samples" / (std::string(name) + "-card.csv");
}
inline std::filesystem::path sample_history(std::string_view name) {
    return program_folder(name) / "samples" / (std::string(name) + "-history.csv");
}

// The seeds of its fuzz targets: fuzz/keys/, key streams, and fuzz/card/, card files.
inline std::filesystem::path key_seeds(std::string_view name) {
    return program_folder(name) / "fuzz" / "keys";
}
inline std::filesystem::path card_seeds(std::string_view name) {
    return program_folder(name) / "fuzz" / "card";
}
// The seeds of --weights' fuzz target: read-* files are read, refused-* ones refused.
inline std::filesystem::path weights_seeds(std::string_view name) {
    return program_folder(name) / "fuzz" / "weights";
}

}  // namespace testing_support
