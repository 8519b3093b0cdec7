#pragma once
// Any bytes as the race night's other files, through every program that keeps cards: a history
// through --report (the fitted weights written, and read back), a weights file through
// --weights, and a kept card changed by the race board while other programs append to it, save
// over it, cut it short or delete it. What must hold whatever the bytes: the fuzz targets and
// the corpus replay test share it. POSIX systems.
#include <cstdint>
#include <span>
#include <string>

#include "card/race_card.h"

namespace fuzz {

// Each returns the first fault found, or "" when every check held.

// The bytes as a history on standard input and as a file named twice: the same report either
// way (the file read once, and said to be), a refusal with nothing on standard output, and
// fitted weights that --weights reads back.
std::string run_report(const card::CardRules& rules, std::span<const uint8_t> data);

// The bytes as a weights file: read as weights for each factor, which the program writes and
// reads back the same, or refused with faults that name lines of the file.
std::string run_weights(const card::CardRules& rules, std::span<const uint8_t> data);

// The bytes as a card (all but the last few) and the changes made to it (the last few, a step a
// byte): changes by the board, rows typed in, and other programs' edits. After each step the
// board shows what a fresh reading of the file gives, no row another program appended is lost,
// and nothing is left beside the card.
std::string run_board(const card::CardRules& rules, std::span<const uint8_t> data);

}  // namespace fuzz
