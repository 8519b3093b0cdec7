#pragma once
// Any stream of keys through a whole harncap or houndcap run on the headless PC, and the checks
// that must hold whatever was typed. The fuzz targets and the corpus replay test share it.
//
// How input bytes become keys, so that seeds can be written as text:
//   0x20-0x7E, and control codes other than those below   that character
//   0x0A (line feed), 0x0D                                Enter
//   0x00 s                                                the extended key with scan code s
//   0x80-0xFD                                             a key from kWeightedKeys: arrows,
//                                                         editing keys, F1-F10, Enter, Esc,
//                                                         menu digits, Y/N, ...
//   0xFE c                                                the character c (0x0A, code page 437)
//   0xFF                                                  type-ahead on/off: while on, keys
//                                                         are typed together at one wait
// Otherwise each key is typed when the program waits for one with nothing left to read, and
// the checks run at every such wait.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/keys.h"
#include "shell/deliverable.h"

namespace fuzz {

// The real programs, and one by its name ("harncap", "houndcap"; nullptr for another).
const std::vector<const shell::Deliverable*>& deliverables();
const shell::Deliverable* deliverable_named(std::string_view name);

// The keys of a stream, in the groups in which they are typed.
std::vector<std::vector<pc::Key>> decode_key_stream(std::span<const uint8_t> data);

struct StreamRun {
    std::string fault;  // empty when every check held
    int keys_read = 0;
    std::optional<int> exit_code;  // when the program ended before the keys ran out
    // Places the run reached, so that a seed can be held to what it was written for.
    bool rated = false;
    bool about_shown = false;
    int print_jobs = 0;
    bool card_shown = false;  // the race's card window, in a run with a card
    int kept = 0;             // rows the card gained
};

// Whether the run keeps a card, as with --card: in memory, a new file.
enum class WithCard { no, in_memory };

// One run of a program, put together as its launcher does, typed `data`. Any deliverable
// will do, so that a test can check the checks themselves with a menu action of its own.
// With a card, it must stay a card --rate reads, gaining whole rows only, each rated as the
// screen rated the animal.
StreamRun run_key_stream(const shell::Deliverable& deliverable, std::span<const uint8_t> data,
                         WithCard with_card = WithCard::no);

}  // namespace fuzz
