/*
 * Turns a tune's text into a list of notes with pitch and duration. parse_music cuts the text at
 * the semicolons and goes through it once; tempo, length and octave hold from the command that
 * sets them until the next such command, so their order matters.
 */
#include "pc/music.h"

#include <cctype>
#include <cmath>
#include <string>

namespace pc {
namespace {

// Semitones above C for the letters A-G.
constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

// Reads the digits directly after the command letter and stops at the first other character; with
// no digit there, the fallback keeps the current setting.
int number_after(std::string_view cmd, int fallback) {
    int v = 0;
    bool any = false;
    for (size_t i = 1; i < cmd.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(cmd[i]))) break;
        v = v * 10 + (cmd[i] - '0');
        any = true;
    }
    return any ? v : fallback;
}

}  // namespace

std::vector<Note> parse_music(std::string_view tune) {
    int tempo = 120, length = 4, octave = 4;
    std::vector<Note> notes;
    size_t start = 0;
    while (start <= tune.size()) {
        size_t end = tune.find(';', start);
        if (end == std::string_view::npos) end = tune.size();
        std::string_view cmd = tune.substr(start, end - start);
        while (!cmd.empty() && cmd.front() == ' ') cmd.remove_prefix(1);
        if (!cmd.empty()) {
            char c = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd[0])));
            if (c == 'T') {
                tempo = number_after(cmd, tempo);
                // Tempo and length both divide below, so a 0 is raised to 1.
                if (tempo < 1) tempo = 1;
            } else if (c == 'L') {
                length = number_after(cmd, length);
                if (length < 1) length = 1;
            } else if (c == 'O') {
                octave = number_after(cmd, octave);
            } else if (c >= 'A' && c <= 'G') {
                // Octave 2 holds A = 440 Hz; the octave starts at its C.
                int semis = kSemitone[c - 'A'] + 12 * (octave - 2) - 9;
                // Twelve semitones double the pitch: C in the starting octave 4 is 0 + 24 - 9 = 15
                // above A, about 1046.5 Hz.
                double hz = 440.0 * std::pow(2.0, semis / 12.0);
                // The tempo counts quarter notes a minute: at T120 an L4 lasts 0.5 s, an L8 0.25
                // s.
                double seconds = (60.0 / tempo) * 4.0 / length;
                notes.push_back({hz, seconds});
            }
        }
        // Steps over the semicolon; after the last command this passes tune.size() and ends the
        // loop.
        start = end + 1;
    }
    return notes;
}

double total_seconds(const std::vector<Note>& notes) {
    double t = 0;
    for (const auto& n : notes) t += n.seconds;
    return t;
}

}  // namespace pc
