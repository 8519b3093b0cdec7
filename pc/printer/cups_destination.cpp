/*
 * Asks CUPS for the default printer without linking to its library. library() opens it at the
 * first question and fills a table of function pointers, through which default_destination makes
 * all its calls. While CUPS waits for the scheduler it calls keep_waiting, which shares a Wait
 * with the question and ends it at the deadline or on a signal. The signal itself is answered only
 * after the connection is closed.
 */
#include "pc/printer/cups_destination.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <chrono>

namespace pc {

// The types come from the CUPS header through decltype, which does not call the functions and so
// needs no symbol at link time.
struct CupsDestinations::Library {
    decltype(&cupsServer) server;
    decltype(&ippPort) port;
    decltype(&cupsEncryption) encryption;
    decltype(&httpConnect2) connect;
    decltype(&httpSetTimeout) set_timeout;
    decltype(&httpClose) close;
    decltype(&cupsGetNamedDest) get_named_dest;
    decltype(&cupsFreeDests) free_dests;
    decltype(&cupsLastError) last_error;
};

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
bool resolve(void* handle, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    return f != nullptr;
}

// Why a wait on the scheduler is given up: the time is over, or a signal has come.
struct Wait {
    Clock::time_point deadline;
    std::array<int, 2> interrupt_fds;
    bool interrupted = false;
    bool given_up = false;
};

// CUPS calls this each time its timeout runs out; returning 0 makes it give up. The descriptors
// are polled with no delay and never read, so the signal's data stays there for its reader.
int keep_waiting(http_t*, void* data) {
    auto& wait = *static_cast<Wait*>(data);
    for (int fd : wait.interrupt_fds) {
        if (fd < 0) continue;
        pollfd p{fd, POLLIN, 0};
        wait.interrupted = wait.interrupted || (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN));
    }
    wait.given_up = wait.interrupted || Clock::now() >= wait.deadline;
    return !wait.given_up;
}

}  // namespace

CupsDestinations::CupsDestinations() = default;
CupsDestinations::~CupsDestinations() = default;

const CupsDestinations::Library* CupsDestinations::library() {
    // A failed attempt is remembered too: later questions get null at once.
    if (tried_) return library_.get();
    tried_ = true;
    void* handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    Library l{};
    const bool all =
        resolve(handle, "cupsServer", l.server) && resolve(handle, "ippPort", l.port) &&
        resolve(handle, "cupsEncryption", l.encryption) &&
        resolve(handle, "httpConnect2", l.connect) &&
        resolve(handle, "httpSetTimeout", l.set_timeout) && resolve(handle, "httpClose", l.close) &&
        resolve(handle, "cupsGetNamedDest", l.get_named_dest) &&
        resolve(handle, "cupsFreeDests", l.free_dests) &&
        resolve(handle, "cupsLastError", l.last_error);
    if (!all) {
        // Closed only when a function is absent; on success the handle is left open, as the
        // pointers in the table need it.
        dlclose(handle);
        return nullptr;
    }
    library_ = std::make_unique<Library>(l);
    return library_.get();
}

Destinations CupsDestinations::default_destination(const JobInterrupts& interrupts,
                                                   double seconds) {
    const Library* cups = library();
    if (!cups) return Destinations::unknown;
    // The deadline is set before connecting, so the time that takes is taken off the question's.
    // Without an answer function no descriptor is watched, and interrupted stays false.
    Wait wait{Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000)),
              interrupts.answer ? interrupts.fds : std::array<int, 2>{-1, -1}};
    Destinations answer = Destinations::unknown;
    // A connection of our own, so that neither connecting nor the answer can take longer.
    if (http_t* http =
            cups->connect(cups->server(), cups->port(), nullptr, AF_UNSPEC, cups->encryption(), 1,
                          static_cast<int>(seconds * 1000), nullptr)) {
        // A tenth of a second between calls of keep_waiting is how late a signal or the deadline
        // may be noticed.
        cups->set_timeout(http, 0.1, keep_waiting, &wait);
        if (cups_dest_t* dest = cups->get_named_dest(http, nullptr, nullptr)) {
            cups->free_dests(1, dest);
            // Only a clear "not found" from a question that was not cut short means no printer;
            // any other failure stays unknown.
            answer = Destinations::some;
        } else if (!wait.given_up && cups->last_error() == IPP_STATUS_ERROR_NOT_FOUND) {
            answer = Destinations::none;
        }
        cups->close(http);
    } else {
        // No scheduler to reach: nothing to print to, which is what lp itself concludes.
        answer = Destinations::none;
    }
    // One last look, for a signal that came while connecting, when keep_waiting was not yet in
    // use, or since its last call.
    if (!wait.interrupted) keep_waiting(nullptr, &wait);
    if (wait.interrupted) interrupts.answer();
    return answer;
}

}  // namespace pc
