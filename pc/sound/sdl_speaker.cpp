#include "pc/sound/sdl_speaker.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "pc/sound/synthesiser.h"

namespace pc::sound {
namespace {

// Audio drivers and the libraries under them (ALSA, JACK, PipeWire) print their complaints
// straight to the standard streams, which would land on the curses screen. Nothing of them
// is for the user, so they go to /dev/null while SDL is at work.
class QuietStreams {
  public:
    QuietStreams() {
        std::fflush(stdout);
        std::fflush(stderr);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        for (int i = 0; i < 2; ++i) {
            saved_[i] = ::dup(kStream[i]);
            if (saved_[i] >= 0) ::dup2(null, kStream[i]);
        }
        ::close(null);
    }
    ~QuietStreams() {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < 2; ++i) {
            if (saved_[i] < 0) continue;
            ::dup2(saved_[i], kStream[i]);
            ::close(saved_[i]);
        }
    }
    QuietStreams(const QuietStreams&) = delete;
    QuietStreams& operator=(const QuietStreams&) = delete;

  private:
    static constexpr int kStream[2] = {STDOUT_FILENO, STDERR_FILENO};
    int saved_[2] = {-1, -1};
};

void discard_log(void*, int, SDL_LogPriority, const char*) {}

// A stalled device may hold a sound back this long past its end before it is given up.
constexpr double kStallSeconds = 0.25;
constexpr int kStallsBeforeGivingUp = 3;
// About 10 ms: short enough that a tone ends when it should, long enough for any driver.
constexpr int kBufferSamples = 512;

}  // namespace

SdlSpeaker::SdlSpeaker(std::string app_name) : app_name_(std::move(app_name)) {}

SdlSpeaker::~SdlSpeaker() {
    close();
}

void SdlSpeaker::open() {
    QuietStreams quiet;
    SDL_LogSetOutputFunction(discard_log, nullptr);
    // The terminal handles Ctrl-C and termination itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, app_name_.c_str());
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "PC speaker");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        state_ = State::Failed;
        failure_ = SDL_GetError();
        return;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device really takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        state_ = State::Failed;
        failure_ = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    buffer_seconds_ = static_cast<double>(have.samples) / have.freq;
    state_ = State::Open;
}

void SdlSpeaker::close() {
    if (device_ == 0) return;
    QuietStreams quiet;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    playing_ = false;
}

void SdlSpeaker::fail(std::string why) {
    close();
    state_ = State::Failed;
    failure_ = std::move(why);
}

double SdlSpeaker::start(const std::vector<Note>& notes) {
    const double seconds = total_seconds(notes);
    if (seconds <= 0) return 0;
    if (state_ == State::Unopened) {
        const auto asked = std::chrono::steady_clock::now();
        open();
        // Looking for a device that is not there takes a while (ALSA, about 0.1 s); that time
        // is part of the silent tone, not added to it.
        if (state_ != State::Open) {
            std::chrono::duration<double> spent = std::chrono::steady_clock::now() - asked;
            return std::max(0.0, seconds - spent.count());
        }
    }
    if (state_ != State::Open) return seconds;
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
        fail("the audio device was lost");
        return seconds;
    }
    const std::vector<int16_t> samples = synthesise(notes);
    const auto bytes = static_cast<Uint32>(samples.size() * sizeof(int16_t));
    if (SDL_QueueAudio(device_, samples.data(), bytes) != 0) {
        fail(SDL_GetError());
        return seconds;
    }
    SDL_PauseAudioDevice(device_, 0);
    playing_ = true;
    deadline_ = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(seconds + buffer_seconds_ + kStallSeconds));
    return seconds;
}

void SdlSpeaker::finish() {
    if (!playing_) return;
    playing_ = false;
    // SDL has no drain: the sound has been heard once its queue is empty and the device has
    // played the buffer it took last.
    while (SDL_GetQueuedAudioSize(device_) > 0) {
        if (std::chrono::steady_clock::now() > deadline_) {
            // Late sound would only pile up behind the next one: drop it, and give up on a
            // device that keeps doing this, so the program keeps its pace.
            SDL_ClearQueuedAudio(device_);
            if (++stalls_ >= kStallsBeforeGivingUp) fail("the audio device keeps stalling");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stalls_ = 0;
    std::this_thread::sleep_for(std::chrono::duration<double>(buffer_seconds_));
}

std::unique_ptr<Speaker> speaker_for(const Settings& settings, std::string app_name) {
    if (!settings.sound || settings.time_scale == 0) return nullptr;
    return std::make_unique<SdlSpeaker>(std::move(app_name));
}

}  // namespace pc::sound
