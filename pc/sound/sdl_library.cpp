/*
 * Finds SDL2 at run time and fills a table of its functions by name, all or nothing: either every
 * pointer is set, or the caller gets nothing and a reason in `why`.
 */
#include "pc/sound/sdl_library.h"

#include <dlfcn.h>

namespace pc::sound {
namespace {

// The runtime library's names, by the soname its -dev package links against.
constexpr const char* kLibraryNames[] = {"libSDL2-2.0.so.0", "libSDL2-2.0.0.dylib", "libSDL2.so"};

template <typename F>
bool resolve(void* handle, const char* name, F& f, std::string& why) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    if (!f) why = std::string("SDL2 has no ") + name;
    return f != nullptr;
}

}  // namespace

std::optional<SdlLibrary> SdlLibrary::load(std::string& why) {
    void* handle = nullptr;
    for (const char* name : kLibraryNames)
        if ((handle = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    if (!handle) {
        why = "SDL2 is not installed (libSDL2-2.0.so.0)";
        return std::nullopt;
    }
    SdlLibrary l{};
// RESOLVE(GetError) looks up "SDL_GetError" and stores it in l.GetError; the && chain below stops
// at the first name not found, which `why` then gives.
#define RESOLVE(f) resolve(handle, "SDL_" #f, l.f, why)
    const bool all =
        RESOLVE(ClearQueuedAudio) && RESOLVE(CloseAudioDevice) && RESOLVE(GetAudioDeviceStatus) &&
        RESOLVE(GetError) && RESOLVE(GetQueuedAudioSize) && RESOLVE(InitSubSystem) &&
        RESOLVE(LogSetOutputFunction) && RESOLVE(OpenAudioDevice) && RESOLVE(PauseAudioDevice) &&
        RESOLVE(QueueAudio) && RESOLVE(QuitSubSystem) && RESOLVE(SetHint);
#undef RESOLVE
    // The handle is left open on success, since closing it could leave these pointers dangling.
    if (all) return l;
    dlclose(handle);
    return std::nullopt;
}

}  // namespace pc::sound
