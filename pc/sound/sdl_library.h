#pragma once
// SDL2's audio functions, loaded at the first sound rather than at start-up: SDL2 and the
// libraries under it (X11, Wayland, PulseAudio, ...) take most of a start-up's time to load,
// and a run that never sounds need not load them at all.
#include <SDL2/SDL.h>

#include <optional>
#include <string>

namespace pc::sound {

struct SdlLibrary {
    decltype(&SDL_ClearQueuedAudio) ClearQueuedAudio;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_LogSetOutputFunction) LogSetOutputFunction;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_QueueAudio) QueueAudio;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_SetHint) SetHint;

    // The library stays loaded for the rest of the run (its threads may outlive a device).
    // Nothing when SDL2 is not installed; `why` then says so.
    static std::optional<SdlLibrary> load(std::string& why);
};

}  // namespace pc::sound
