#include "pc/sound/waveout_speaker.h"

#include <windows.h>
// after windows.h, whose types it uses
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "pc/sound/synthesiser.h"
#include "pc/utf8.h"

namespace pc::sound {
namespace {

using Clock = std::chrono::steady_clock;

Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// A stalled device may hold a sound back this long past its end before it is given up.
constexpr double kStallSeconds = 0.25;
constexpr int kStallsBeforeGivingUp = 3;
// What waveOut keeps buffered before the sound card, at most: the end of a sound comes this
// much after its queue has gone.
constexpr double kLatencySeconds = 0.1;

std::string mm_error(MMRESULT code) {
    wchar_t text[MAXERRORLENGTH] = {};
    if (waveOutGetErrorTextW(code, text, MAXERRORLENGTH) != MMSYSERR_NOERROR)
        return "waveOut error " + std::to_string(code);
    return utf8_from_utf16(reinterpret_cast<const char16_t*>(text));
}

}  // namespace

struct WaveOutSpeaker::Impl {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::thread closer;
    bool stopping = false;

    State state = State::Unopened;
    std::string failure;
    HWAVEOUT device = nullptr;
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // the device's callback
    std::vector<int16_t> samples;                                // what the device is playing
    WAVEHDR header{};
    bool playing = false;
    int stalls = 0;
    Clock::time_point deadline{}, quiet_since{};

    ~Impl() { CloseHandle(done); }

    void open_device() {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = kSampleRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = kSampleRate * 2;
        const MMRESULT rc = waveOutOpen(&device, WAVE_MAPPER, &format,
                                        reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT);
        if (rc != MMSYSERR_NOERROR) {
            device = nullptr;
            fail(mm_error(rc));
            return;
        }
        state = State::Open;
        if (closer.joinable()) return;
        closer = std::thread([this] { close_when_idle(); });
    }

    void close_device() {
        if (!device) return;
        waveOutReset(device);
        if (playing) waveOutUnprepareHeader(device, &header, sizeof header);
        waveOutClose(device);
        device = nullptr;
        playing = false;
    }

    void fail(std::string why) {
        close_device();
        state = State::Failed;
        failure = std::move(why);
    }

    void close_when_idle() {
        std::unique_lock lock(mutex);
        sound::close_when_idle(
            lock, wake, stopping,
            [this]() -> std::optional<Clock::time_point> {
                if (!device || playing) return std::nullopt;
                return quiet_since;
            },
            [this] { close_device(); });
    }
};

WaveOutSpeaker::WaveOutSpeaker() : impl_(std::make_unique<Impl>()) {}

WaveOutSpeaker::~WaveOutSpeaker() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (impl_->closer.joinable()) impl_->closer.join();
    impl_->close_device();
}

double WaveOutSpeaker::start(const std::vector<Note>& notes) {
    const double length = total_seconds(notes);
    if (length <= 0) return 0;
    const auto asked = Clock::now();
    Impl& s = *impl_;
    std::unique_lock lock(s.mutex);
    if (s.state != State::Failed && !s.device) s.open_device();
    if (s.state != State::Open) {
        // Looking for a device that is not there takes a while; that time is part of the
        // silent tone, not added to it.
        std::chrono::duration<double> spent = Clock::now() - asked;
        return std::max(0.0, length - spent.count());
    }
    s.samples = synthesise(notes);
    s.header = WAVEHDR{};
    s.header.lpData = reinterpret_cast<LPSTR>(s.samples.data());
    s.header.dwBufferLength = static_cast<DWORD>(s.samples.size() * sizeof(int16_t));
    ResetEvent(s.done);
    MMRESULT rc = waveOutPrepareHeader(s.device, &s.header, sizeof s.header);
    if (rc == MMSYSERR_NOERROR) {
        rc = waveOutWrite(s.device, &s.header, sizeof s.header);
        if (rc != MMSYSERR_NOERROR) waveOutUnprepareHeader(s.device, &s.header, sizeof s.header);
    }
    if (rc != MMSYSERR_NOERROR) {
        s.fail(mm_error(rc));
        return length;
    }
    s.playing = true;
    s.deadline = Clock::now() + seconds(length + kLatencySeconds + kStallSeconds);
    return length;
}

void WaveOutSpeaker::finish() {
    Impl& s = *impl_;
    std::unique_lock lock(s.mutex);
    if (!s.playing) return;
    // The device marks the buffer done once it has played it.
    while (!(s.header.dwFlags & WHDR_DONE)) {
        const auto left = s.deadline - Clock::now();
        if (left <= Clock::duration::zero()) break;
        WaitForSingleObject(
            s.done, static_cast<DWORD>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) +
                        1);
    }
    if (s.header.dwFlags & WHDR_DONE) {
        s.stalls = 0;
    } else {
        // Late sound would only pile up behind the next one: drop it, and give up on a device
        // that keeps doing this, so the program keeps its pace.
        waveOutReset(s.device);
        if (++s.stalls >= kStallsBeforeGivingUp) {
            s.fail("the audio device keeps stalling");
            return;
        }
    }
    waveOutUnprepareHeader(s.device, &s.header, sizeof s.header);
    s.playing = false;
    s.quiet_since = Clock::now();
    lock.unlock();
    s.wake.notify_all();
}

WaveOutSpeaker::Status WaveOutSpeaker::status() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->state, impl_->device != nullptr, impl_->failure};
}

std::unique_ptr<Speaker> speaker_for(const Settings& settings) {
    if (!settings.sound || settings.time_scale == 0) return nullptr;
    return std::make_unique<WaveOutSpeaker>();
}

}  // namespace pc::sound
