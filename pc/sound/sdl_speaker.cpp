#include "pc/sound/sdl_speaker.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "pc/sound/sdl_library.h"
#include "pc/sound/sound_outlet.h"
#include "pc/sound/speaker_process.h"
#include "pc/sound/synthesiser.h"

namespace pc::sound {
namespace {

using Clock = std::chrono::steady_clock;

// Audio drivers and the libraries under them (ALSA, JACK, PipeWire) print their complaints
// straight to the standard streams, which would land on the curses screen. Nothing of them
// is for the user, so they go to /dev/null while SDL looks for and opens a device.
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

Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// A stalled device may hold a sound back this long past its end before it is given up.
constexpr double kStallSeconds = 0.25;
constexpr int kStallsBeforeGivingUp = 3;
// About 10 ms: short enough that a tone ends when it should, long enough for any driver.
constexpr int kBufferSamples = 512;

}  // namespace

SdlSpeaker::SdlSpeaker(std::string app_name) : app_name_(std::move(app_name)) {}

SdlSpeaker::~SdlSpeaker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (closer_.joinable()) closer_.join();
    if (state_ != State::Open) return;
    QuietStreams quiet;
    close_device();
    sdl_->QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSpeaker::start_audio() {
    QuietStreams quiet;
    std::string why;
    sdl_ = SdlLibrary::load(why);
    if (!sdl_) {
        state_ = State::Failed;
        failure_ = why;
        return;
    }
    sdl_->LogSetOutputFunction(discard_log, nullptr);
    // The terminal handles Ctrl-C and termination itself.
    sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, app_name_.c_str());
    sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "PC speaker");
    if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        state_ = State::Failed;
        failure_ = sdl_->GetError();
        return;
    }
    state_ = State::Open;
}

void SdlSpeaker::open_device() {
    QuietStreams quiet;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device really takes.
    device_ = sdl_->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        fail(sdl_->GetError());
        return;
    }
    buffer_seconds_ = static_cast<double>(have.samples) / have.freq;
    if (closer_.joinable()) return;
    // Signals are the terminal's: the closer thread takes none of them.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    closer_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        close_when_idle(
            lock, wake_, stopping_,
            [this]() -> std::optional<Clock::time_point> {
                if (device_ == 0 || playing_) return std::nullopt;
                return quiet_since_;
            },
            [this] { close_device(); });
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Closing does not print (only looking for a device does), and the streams are left alone
// here: the closer thread must not silence a message the program is printing.
void SdlSpeaker::close_device() {
    if (device_ == 0) return;
    sdl_->CloseAudioDevice(device_);
    device_ = 0;
    playing_ = false;
}

void SdlSpeaker::fail(std::string why) {
    close_device();
    if (sdl_) sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    state_ = State::Failed;
    failure_ = std::move(why);
}

double SdlSpeaker::start(const std::vector<Note>& notes) {
    const double length = total_seconds(notes);
    if (length <= 0) return 0;
    const auto asked = Clock::now();
    std::unique_lock lock(mutex_);
    if (state_ == State::Unopened) start_audio();
    // A device that went away (unplugged, its server restarted): try the default one again.
    if (state_ == State::Open && device_ != 0 &&
        sdl_->GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED)
        close_device();
    if (state_ == State::Open && device_ == 0) open_device();
    if (state_ != State::Open) {
        // Looking for a device that is not there takes a while (ALSA, about 0.1 s); that time
        // is part of the silent tone, not added to it.
        std::chrono::duration<double> spent = Clock::now() - asked;
        return std::max(0.0, length - spent.count());
    }
    const std::vector<int16_t> samples = synthesise(notes);
    const auto bytes = static_cast<Uint32>(samples.size() * sizeof(int16_t));
    if (sdl_->QueueAudio(device_, samples.data(), bytes) != 0) {
        fail(sdl_->GetError());
        return length;
    }
    sdl_->PauseAudioDevice(device_, 0);
    playing_ = true;
    deadline_ = Clock::now() + seconds(length + buffer_seconds_ + kStallSeconds);
    return length;
}

void SdlSpeaker::finish() {
    std::unique_lock lock(mutex_);
    if (!playing_) return;
    // SDL has no drain: the sound has been heard once its queue is empty and the device has
    // played the buffer it took last.
    bool drained = true;
    while (sdl_->GetQueuedAudioSize(device_) > 0) {
        if (Clock::now() > deadline_) {
            drained = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (drained) {
        stalls_ = 0;
        std::this_thread::sleep_for(seconds(buffer_seconds_));
    } else {
        // Late sound would only pile up behind the next one: drop it, and give up on a device
        // that keeps doing this, so the program keeps its pace.
        sdl_->ClearQueuedAudio(device_);
        if (++stalls_ >= kStallsBeforeGivingUp) fail("the audio device keeps stalling");
    }
    playing_ = false;
    quiet_since_ = Clock::now();
    lock.unlock();
    wake_.notify_all();
}

SdlSpeaker::Status SdlSpeaker::status() const {
    std::lock_guard lock(mutex_);
    return {state_, device_ != 0, failure_};
}

std::unique_ptr<Speaker> speaker_for(const Settings& settings, std::string app_name) {
    if (!settings.sound || settings.time_scale == 0) return nullptr;
    return std::make_unique<SpeakerProcess>(
        std::move(app_name),
        [environment = settings.environment] { return sound_outlet_present(environment); });
}

}  // namespace pc::sound
