#include "pc/sound/speaker_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "pc/sound/synthesiser.h"

namespace pc::sound {
namespace {

// What the program asks: play the notes that follow, or wait until they have been heard.
struct Request {
    char kind;  // 'p' or 'f'
    uint32_t count;
};

bool send_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool receive_all(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The process keeps nothing of the program's but its socket: no terminal, no lock on a card
// file, no signal of the program's handled as the program handles it.
void set_apart(int keep) {
#ifdef SIGRTMAX
    const int last = SIGRTMAX;
#else
    const int last = 64;  // a number past the signals there are is refused, and harmless
#endif
    for (int sig = 1; sig <= last; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The drivers' complaints go nowhere.
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        if (null >= 0 && null != fd) dup2(null, fd);
    std::vector<int> open_fds;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(dir)) {
            const int fd = std::atoi(e->d_name);
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9' && fd > 2 && fd != keep &&
                fd != dirfd(dir))
                open_fds.push_back(fd);
        }
        closedir(dir);
    } else {
        const long most = std::min(sysconf(_SC_OPEN_MAX), 65536L);
        for (int fd = 3; fd < most; ++fd)
            if (fd != keep) open_fds.push_back(fd);
    }
    for (int fd : open_fds) close(fd);
}

// What the process answers, then the `why_size` bytes of why there is no sound.
struct Answer {
    int32_t state;  // an SdlSpeaker::State
    uint8_t device_open;
    double seconds;  // of the notes started
    uint32_t why_size;
};

// The speaker's process: plays what it is asked until the program ends, or until the device
// has had its silence, when it ends and everything it loaded goes with it.
[[noreturn]] void serve(int fd, const std::string& app_name, pid_t parent) {
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (getppid() != parent) _exit(0);
    set_apart(fd);
    {
        SdlSpeaker speaker(app_name);
        int idle_ms = -1;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, idle_ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;  // its silence
            Request q{};
            if (!receive_all(fd, &q, sizeof q)) break;
            std::vector<Note> notes(q.count);
            if (q.count > 0 && !receive_all(fd, notes.data(), q.count * sizeof(Note))) break;
            Answer reply{};
            if (q.kind == 'p') {
                reply.seconds = speaker.start(notes);
                idle_ms = -1;  // until the notes are finished, however long they are
            } else {
                speaker.finish();
                idle_ms = static_cast<int>(SdlSpeaker::kIdleCloseSeconds * 1000);
            }
            reply.state = static_cast<int32_t>(speaker.state());
            reply.device_open = speaker.device_open();
            const std::string why = speaker.failure();
            reply.why_size = static_cast<uint32_t>(why.size());
            if (!send_all(fd, &reply, sizeof reply) || !send_all(fd, why.data(), why.size())) break;
            if (speaker.state() == SdlSpeaker::State::Failed) break;
        }
    }
    _exit(0);
}

}  // namespace

SpeakerProcess::SpeakerProcess(std::string app_name, std::function<bool()> outlet)
    : app_name_(std::move(app_name)), outlet_(std::move(outlet)) {}

SpeakerProcess::~SpeakerProcess() {
    if (child_ < 0) return;
    // Its socket closed, the process closes its device and ends; one that does not is ended.
    close(socket_);
    socket_ = -1;
    {
        std::unique_lock lock(watch_->mutex);
        if (!watch_->ended_now.wait_for(lock, std::chrono::seconds(2),
                                        [this] { return watch_->ended; }))
            kill(child_, SIGKILL);  // not reaped yet, so the number is still its own
    }
    watch_->waiter.join();
    child_ = -1;
}

bool SpeakerProcess::watch(pid_t pid) {
    watch_ = std::make_unique<Watch>();
    Watch* w = watch_.get();
    // The program's signals are the program's: the thread starts with every one held off, so
    // that they reach the program's own thread.
    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &mask);
    try {
        w->waiter = std::thread([w, pid] {
            // Seen to end, then reaped: until it is, its number cannot go to another process,
            // which a kill after a wait that ran out could otherwise reach.
            siginfo_t info{};
            while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
            {
                std::lock_guard lock(w->mutex);
                w->ended = true;
            }
            w->ended_now.notify_all();
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        });
    } catch (const std::system_error&) {
        watch_.reset();
    }
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    return watch_ != nullptr;
}

bool SpeakerProcess::ended() {
    std::lock_guard lock(watch_->mutex);
    return watch_->ended;
}

bool SpeakerProcess::spawn() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
    fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pair[0]);
        serve(pair[1], app_name_, parent);
    }
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        return false;
    }
    if (!watch(pid)) {
        // No thread to reap it: no process either.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(pair[0]);
        return false;
    }
    child_ = pid;
    socket_ = pair[0];
    return true;
}

void SpeakerProcess::reap(bool wait) {
    if (child_ < 0) return;
    if (!wait && !ended()) return;
    // Its socket closed, a process still playing ends once its notes are done.
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    watch_->waiter.join();
    watch_.reset();
    child_ = -1;
    device_open_ = false;
}

bool SpeakerProcess::ask(char kind, const std::vector<Note>& notes, double& seconds) {
    const Request q{kind, static_cast<uint32_t>(notes.size())};
    if (!send_all(socket_, &q, sizeof q) ||
        !send_all(socket_, notes.data(), notes.size() * sizeof(Note)))
        return false;
    Answer r{};
    if (!receive_all(socket_, &r, sizeof r)) return false;
    std::string why(r.why_size, '\0');
    if (r.why_size > 0 && !receive_all(socket_, why.data(), why.size())) return false;
    seconds = r.seconds;
    device_open_ = r.device_open != 0;
    if (static_cast<SdlSpeaker::State>(r.state) == SdlSpeaker::State::Failed) {
        failed_ = true;
        failure_ = why;
        reap(true);
    }
    return true;
}

double SpeakerProcess::start(const std::vector<Note>& notes) {
    const double length = total_seconds(notes);
    if (length <= 0 || failed_) return std::max(0.0, length);
    const auto asked = std::chrono::steady_clock::now();
    auto silent = [&] {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - asked;
        return std::max(0.0, length - spent.count());
    };
    reap(false);  // one that ended after its silence
    if (child_ < 0) {
        if (outlet_ && !outlet_()) {
            failed_ = true;
            failure_ = "no sound device, and no sound server to play to";
            return silent();
        }
        if (!spawn()) {
            failed_ = true;
            failure_ = "the sound could not be given a process";
            return silent();
        }
    }
    double seconds = 0;
    if (!ask('p', notes, seconds)) {
        // It ended as it was asked, its silence just over: a new one.
        reap(true);
        if (!spawn() || !ask('p', notes, seconds)) {
            reap(true);
            failed_ = true;
            failure_ = "the sound process ended";
            return silent();
        }
    }
    return seconds;
}

void SpeakerProcess::finish() {
    if (child_ < 0) return;
    double seconds = 0;
    if (!ask('f', {}, seconds)) reap(true);
}

SdlSpeaker::State SpeakerProcess::state() {
    reap(false);
    if (failed_) return SdlSpeaker::State::Failed;
    return child_ >= 0 ? SdlSpeaker::State::Open : SdlSpeaker::State::Unopened;
}

bool SpeakerProcess::device_open() {
    reap(false);
    return child_ >= 0 && device_open_;
}

}  // namespace pc::sound
