#pragma once
// Whether anything could take the speaker's sound, asked before SDL2 is loaded: SDL2 and the
// fifty libraries under it are two thirds of a run's memory, and on a server, in CI or over
// SSH there is nothing for them to play to.
#include "pc/environment.h"

namespace pc::sound {

// A driver the user names, a PulseAudio or PipeWire server's socket, or a sound card's
// playback device. Elsewhere than on Linux, where these are not where sound goes, always.
bool sound_outlet_present(const Environment& environment);

}  // namespace pc::sound
