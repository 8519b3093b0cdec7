// The speaker end to end: the real terminal back end sounding through SDL2 into its disk
// driver, into a PulseAudio server of the test's own, and into nothing at all.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/audio_analysis.h"
#include "support/child_process.h"
#include "support/pty_terminal.h"
#include "support/pulse_server.h"
#include "support/text_files.h"

namespace {

using testing_support::Burst;
using testing_support::ChildProcess;
using testing_support::find_bursts;
using testing_support::PtyTerminal;
using testing_support::PulseAudioServer;
using testing_support::read_samples;
using testing_support::run_command;

constexpr int kRate = 48000;
constexpr double kTick = 1 / 18.2;
constexpr const char* kTitleTune = "T200;L8;O2;G;O3;C;E;L4;G;L8;G;G;L8;E;E;E;C;E;C;L2;O2;G";

class TempDir {
  public:
    TempDir() {
        std::string name_path = testing_support::scratch_template("handicap-sound-");
        char* name = name_path.data();
        path_ = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// What the probe wrote: how long each sound held it up, and the state of its device.
struct Report {
    std::vector<double> took;
    std::vector<int> open_after;
    std::vector<int> sdl_after;  // SDL2 loaded after each sound
    std::string device;
    std::string why;
    std::vector<int> children;  // after each alone: step
};

Report read_report(const std::string& path) {
    Report r;
    std::ifstream in(path);
    std::string key;
    while (in >> key) {
        if (key == "took") {
            double t;
            in >> t;
            r.took.push_back(t);
        } else if (key == "open") {
            int o;
            in >> o;
            r.open_after.push_back(o);
        } else if (key == "sdl") {
            int o;
            in >> o;
            r.sdl_after.push_back(o);
        } else if (key == "children") {
            int n;
            in >> n;
            r.children.push_back(n);
        } else if (key == "device") {
            in >> r.device;
        } else if (key == "why") {
            std::getline(in, r.why);
        }
    }
    return r;
}

// No device may be looked for outside the test: no server of the user's, no ALSA card.
// The settings given come last, so they replace these.
std::vector<std::string> isolated_env(const TempDir& dir, std::vector<std::string> settings) {
    std::vector<std::string> env = {"HANDICAP_TIME_SCALE=1",
                                    "XDG_RUNTIME_DIR=" + dir.path(),
                                    "HOME=" + dir.path(),
                                    "TMPDIR=" + dir.path(),
                                    "PULSE_SERVER=unix:" + (dir / "no-server"),
                                    "ALSA_CONFIG_PATH=" + (dir / "no-alsa.conf")};
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

// Runs the probe on a terminal with the sounds given; the screen must show nothing but its own
// two words, whatever the audio drivers had to say.
Report run_probe(const TempDir& dir, std::vector<std::string> env,
                 std::vector<std::string> sounds) {
    std::vector<std::string> args = {dir / "report"};
    args.insert(args.end(), sounds.begin(), sounds.end());
    PtyTerminal t(SPEAKER_PROBE_BIN, {.env = std::move(env), .args = args});
    EXPECT_TRUE(t.wait_text("done", 20)) << t.screen_text();
    std::string screen = t.screen_text();
    EXPECT_EQ(screen.substr(0, screen.find('\n')), "sounding" + std::string(72, ' '));
    EXPECT_EQ(screen.find_first_not_of(" \n", screen.find("done") + 4), std::string::npos)
        << screen;
    t.send("x");
    EXPECT_EQ(t.wait_exit(20), 0);
    // After the screen is given back, nothing either.
    EXPECT_EQ(t.screen_text().find_first_not_of(" \n"), std::string::npos) << t.screen_text();
    return read_report(dir / "report");
}

std::string tone(double hz, int ticks) {
    std::ostringstream s;
    s << "tone:" << hz << ":" << ticks;
    return s.str();
}

// A burst heard as the tone: pitch within 1 %, length within the fades at its ends.
void expect_tone(const Burst& b, double hz, double seconds, double slack_samples = 100) {
    EXPECT_NEAR(b.hz, hz, hz * 0.01);
    EXPECT_NEAR(double(b.length()), seconds * kRate, slack_samples);
}

TEST(SoundDiskDriver, TonesAndTitleTuneLandInTheFileWithTheirPitchesAndLengths) {
    TempDir dir;
    const std::string file = dir / "speaker.raw";
    Report r =
        run_probe(dir, isolated_env(dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file}),
                  {tone(500, 1), tone(800, 3), tone(1200, 5), std::string("tune:") + kTitleTune});
    EXPECT_EQ(r.device, "open") << r.why;
    ASSERT_EQ(r.took.size(), 4u);
    // Each returns once it has been heard.
    EXPECT_GE(r.took[0], 1 * kTick);
    EXPECT_GE(r.took[1], 3 * kTick);
    EXPECT_GE(r.took[2], 5 * kTick);
    EXPECT_GE(r.took[3], 2.55);

    auto bursts = find_bursts(read_samples(file), kRate);
    ASSERT_EQ(bursts.size(), 3u + 13u);
    expect_tone(bursts[0], 500, 1 * kTick);
    expect_tone(bursts[1], 800, 3 * kTick);
    expect_tone(bursts[2], 1200, 5 * kTick);

    // The tune: G C E G G G E E E C E C G, each starting its length after the one before.
    const double hz[] = {392.00, 523.25, 659.26, 783.99, 783.99, 783.99, 659.26,
                         659.26, 659.26, 523.25, 659.26, 523.25, 392.00};
    const double eighths[] = {1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 4};
    double onset = double(bursts[3].begin);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(testing::Message() << "note " << i + 1);
        const Burst& b = bursts[3 + i];
        EXPECT_NEAR(b.hz, hz[i], hz[i] * 0.01);
        EXPECT_NEAR(double(b.begin), onset, 100);
        onset += eighths[i] * 0.15 * kRate;
    }
    EXPECT_NEAR(double(bursts.back().end - bursts[3].begin), 2.55 * kRate, 100);
}

// harncap itself, at a quarter of its time: the chimes before "Are you through with this
// horse?" and the tone before the rating.
TEST(SoundDiskDriver, HarncapChimesAndRatingToneLandInTheFile) {
    TempDir dir;
    const std::string file = dir / "speaker.raw";
    PtyTerminal t(HARNCAP_BIN,
                  {.env = isolated_env(dir, {"HANDICAP_TIME_SCALE=0.25", "SDL_AUDIODRIVER=disk",
                                             "SDL_DISKAUDIOFILE=" + file})});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)", 30)) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("1. Handicap a Horse", 30)) << t.screen_text();
    t.send("1");
    ASSERT_TRUE(t.wait_text("Name of the horse")) << t.screen_text();
    t.send("\r\r\r");
    ASSERT_TRUE(t.wait_text("1/2-mile point in horse's last race")) << t.screen_text();
    t.send("1023");
    ASSERT_TRUE(t.wait_text("Enter horse's final time in last race")) << t.screen_text();
    t.send("2031\x1b");
    ASSERT_TRUE(t.wait_text("Are you through with this horse? (Y/N)")) << t.screen_text();
    t.send("Y");
    ASSERT_TRUE(t.wait_text("Handicap another Horse? (Y/N)")) << t.screen_text();
    EXPECT_EQ(t.screen_text().find("ALSA"), std::string::npos);
    t.send("n");
    ASSERT_TRUE(t.wait_text("4. Quit the Program")) << t.screen_text();
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);

    // Tones that touch are told apart by their fades.
    auto bursts = find_bursts(read_samples(file), kRate, 1000, 24);
    ASSERT_GE(bursts.size(), 3u);
    const Burst* last = &bursts[bursts.size() - 3];
    expect_tone(last[0], 800, 0.25 * 3 * kTick);
    expect_tone(last[1], 1200, 0.25 * 3 * kTick);
    expect_tone(last[2], 1200, 0.25 * 4 * kTick);
}

TEST(SoundDiskDriver, DeviceOpensOnlyAtTheFirstSoundAndNeverWhenMutedOrUnscaled) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::vector<std::string> sounds;
        const char* device;
    };
    const Case cases[] = {
        {"nothing sounded", {}, {}, "unopened"},
        {"time scale 0", {"HANDICAP_TIME_SCALE=0"}, {tone(800, 3)}, "none"},
        {"muted", {"HANDICAP_SOUND=off"}, {tone(800, 3)}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir / "speaker.raw";
        auto settings = c.env;
        settings.push_back("SDL_AUDIODRIVER=disk");
        settings.push_back("SDL_DISKAUDIOFILE=" + file);
        Report r = run_probe(dir, isolated_env(dir, settings), c.sounds);
        EXPECT_EQ(r.device, c.device);
        EXPECT_FALSE(exists(file));
        if (std::string(c.what) == "muted") {
            ASSERT_EQ(r.took.size(), 1u);
            EXPECT_GE(r.took[0], 3 * kTick);
        }
    }
}

TEST(SoundDiskDriver, HarncapWithTimeScaleZeroNeverOpensTheDevice) {
    TempDir dir;
    const std::string file = dir / "speaker.raw";
    auto env = isolated_env(
        dir, {"HANDICAP_TIME_SCALE=0", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file});
    PtyTerminal t(HARNCAP_BIN, {.env = env});
    ASSERT_TRUE(t.wait_text("Do you have a color monitor? (Y/N)")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("1. Handicap a Horse")) << t.screen_text();
    t.send("4");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_FALSE(exists(file));
}

TEST(SoundDiskDriver, DeviceRestsClosedAfterSilenceAndOpensAgainForTheNextSound) {
    TempDir dir;
    const std::string file = dir / "speaker.raw";
    Report r =
        run_probe(dir, isolated_env(dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file}),
                  {tone(800, 3), "pause:2.3", tone(1200, 3)});
    EXPECT_EQ(r.device, "open") << r.why;
    EXPECT_EQ(r.open_after, (std::vector<int>{1, 0, 1}));
    auto bursts = find_bursts(read_samples(file), kRate);
    ASSERT_FALSE(bursts.empty());
    expect_tone(bursts.back(), 1200, 3 * kTick);
}

// SDL2 is loaded by the speaker's process, never by the program; after its silence that process
// ends with its device, and the next sound starts another, heard as ever.
TEST(SoundDiskDriver, TheSpeakersProcessEndsAfterTheSilenceAndTheProgramNeverLoadsSdl) {
    TempDir dir;
    const std::string file = dir / "speaker.raw";
    Report r =
        run_probe(dir, isolated_env(dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file}),
                  {tone(800, 3), "idle:10", tone(1200, 3)});
    EXPECT_EQ(r.device, "open") << r.why;
    EXPECT_EQ(r.open_after, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(r.sdl_after, (std::vector<int>{0, 0, 0}));
    auto bursts = find_bursts(read_samples(file), kRate);
    ASSERT_FALSE(bursts.empty());
    expect_tone(bursts.back(), 1200, 3 * kTick);
}

// The speaker's process, ended after its silence, is reaped at once, though the program asks
// nothing of the speaker for the rest of the run: no zombie is left behind.
TEST(SoundDiskDriver, TheSpeakersProcessIsReapedWhenItEnds) {
    TempDir dir;
    const std::string file = dir / "speaker.raw";
    Report r =
        run_probe(dir, isolated_env(dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file}),
                  {tone(800, 3), "alone:30"});
    EXPECT_EQ(r.children, (std::vector<int>{0}));
    EXPECT_EQ(r.open_after, (std::vector<int>{1, 0}));
}

// Where nothing could take the sound (no driver named, no server's socket, no sound card),
// SDL2 is never loaded; the tones keep their time.
TEST(SoundNoDevice, NoSoundLibraryIsLoadedWhereNothingCouldPlay) {
    if (DIR* snd = opendir("/dev/snd")) {
        bool card = false;
        while (const dirent* e = readdir(snd)) {
            const std::string name = e->d_name;
            card = card || (name.starts_with("pcmC") && name.ends_with("p"));
        }
        closedir(snd);
        if (card) GTEST_SKIP() << "this machine has a sound card to play to";
    }
    TempDir dir;
    Report r = run_probe(dir, isolated_env(dir, {}), {tone(800, 3), tone(500, 1)});
    EXPECT_EQ(r.device, "failed");
    // Told before any process or library was started.
    EXPECT_NE(r.why.find("no sound device, and no sound server"), std::string::npos) << r.why;
    EXPECT_EQ(r.sdl_after, (std::vector<int>{0, 0}));
    ASSERT_EQ(r.took.size(), 2u);
    EXPECT_GE(r.took[0], 3 * kTick - 0.002);
    EXPECT_GE(r.took[1], 1 * kTick - 0.002);
}

// With no device anywhere, whichever driver SDL is told or left to pick: silence, the tone's
// time all the same, and not a word from the drivers on the screen (ALSA has plenty to say).
TEST(SoundNoDevice, SilentWithTheSameTimingAndNothingOnTheScreen) {
    const std::vector<std::string> drivers = {"", "alsa", "pulseaudio", "pipewire", "nonesuch"};
    for (const auto& driver : drivers) {
        SCOPED_TRACE("SDL_AUDIODRIVER=" + driver);
        TempDir dir;
        std::vector<std::string> extra;
        if (!driver.empty()) extra.push_back("SDL_AUDIODRIVER=" + driver);
        Report r = run_probe(dir, isolated_env(dir, extra), {tone(800, 3), tone(500, 1)});
        EXPECT_EQ(r.device, "failed");
        EXPECT_FALSE(r.why.empty());
        ASSERT_EQ(r.took.size(), 2u);
        // The first tone includes the search for a device.
        EXPECT_GE(r.took[0], 3 * kTick - 0.002);
        EXPECT_LT(r.took[0], 3 * kTick + 0.5);
        EXPECT_GE(r.took[1], 1 * kTick - 0.002);
        EXPECT_LT(r.took[1], 1 * kTick + 0.5);
    }
}

TEST(SoundPulseAudio, ToneThroughANullSinkIsRecordedWithItsPitchAndLength) {
    ASSERT_EQ(run_command({"sh", "-c", "command -v pulseaudio parecord pacat pactl"},
                          {"PATH=/usr/bin:/bin"}),
              0)
        << "needs Debian's pulseaudio and pulseaudio-utils (scripts/deps.sh)";
    TempDir dir;
    PulseAudioServer pulse(dir.path());
    ASSERT_TRUE(pulse.ready()) << "see " << dir / "pulseaudio.log";
    const auto& env = pulse.env();

    // An idle null sink runs at a latency of seconds: a silent stream and a suspend and resume
    // bring it down to what a sound card would have.
    const std::vector<std::string> raw = {"--raw", "--format=s16le", "--rate=48000", "--channels=1",
                                          "--latency-msec=20"};
    std::vector<std::string> silence = {"pacat", "--playback", "--device=speaker"};
    silence.insert(silence.end(), raw.begin(), raw.end());
    silence.push_back("/dev/zero");
    ChildProcess quiet(silence, env);
    ASSERT_EQ(run_command({"pactl", "suspend-sink", "speaker", "1"}, env), 0);
    ASSERT_EQ(run_command({"pactl", "suspend-sink", "speaker", "0"}, env), 0);

    const std::string recording = dir / "monitor.raw";
    std::vector<std::string> record = {"parecord", "--device=speaker.monitor"};
    record.insert(record.end(), raw.begin(), raw.end());
    record.push_back(recording);
    ChildProcess recorder(record, env);
    // Recording, not merely started: its stream is on the server and samples reach the file.
    auto recorded = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(recording, error);
        return error ? std::uintmax_t{0} : size;
    };
    auto wait_for = [](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    ASSERT_TRUE(wait_for([&] { return recorded() > 0; })) << "parecord records nothing";

    std::vector<std::string> probe_env = {"HANDICAP_TIME_SCALE=1", "SDL_AUDIODRIVER=pulseaudio"};
    probe_env.insert(probe_env.end(), env.begin(), env.end());
    Report r = run_probe(dir, probe_env, {tone(500, 3), tone(1200, 5)});
    EXPECT_EQ(r.device, "open") << r.why;
    // A quarter of a second of the recording past the tones' end, whatever the server's pace.
    const auto at_end = recorded();
    ASSERT_TRUE(wait_for([&] { return recorded() >= at_end + kRate / 4 * 2; }));
    recorder.stop(SIGINT);
    quiet.stop();

    auto bursts = find_bursts(read_samples(recording), kRate);
    ASSERT_EQ(bursts.size(), 2u);
    // A real-time server on a busy machine may lose a few milliseconds of a recording; an end cut
    // off short is a whole device buffer (10 ms or more).
    constexpr double kServerSlack = 0.005 * kRate;
    expect_tone(bursts[0], 500, 3 * kTick, kServerSlack);
    expect_tone(bursts[1], 1200, 5 * kTick, kServerSlack);
}

// The same on a sound server, whose library cannot be unloaded once loaded: it never is in
// the program.
TEST(SoundPulseAudio, TheSpeakersProcessEndsAfterTheSilenceAndTheProgramNeverLoadsSdl) {
    ASSERT_EQ(run_command({"sh", "-c", "command -v pulseaudio pactl"}, {"PATH=/usr/bin:/bin"}), 0)
        << "needs Debian's pulseaudio and pulseaudio-utils (scripts/deps.sh)";
    TempDir dir;
    PulseAudioServer pulse(dir.path());
    ASSERT_TRUE(pulse.ready()) << "see " << dir / "pulseaudio.log";
    std::vector<std::string> env = {"HANDICAP_TIME_SCALE=1"};
    env.insert(env.end(), pulse.env().begin(), pulse.env().end());
    Report r = run_probe(dir, env, {tone(500, 3), "idle:10", tone(1200, 3)});
    EXPECT_EQ(r.device, "open") << r.why;
    EXPECT_EQ(r.open_after, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(r.sdl_after, (std::vector<int>{0, 0, 0}));
}

}  // namespace
