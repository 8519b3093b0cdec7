#pragma once
// The music macro notation of the speaker: ";"-separated commands T n (tempo), L n (note length),
// O n (octave) and the notes A-G.
#include <string_view>
#include <vector>

namespace pc {

struct Note {
    double hz = 0;       // 0 is a rest
    double seconds = 0;  // full length of the note, articulation included
};

// Parses a tune; unknown commands are skipped, as the speaker firmware does.
std::vector<Note> parse_music(std::string_view tune);

double total_seconds(const std::vector<Note>& notes);

}  // namespace pc
