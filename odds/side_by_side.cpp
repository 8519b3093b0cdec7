/*
 * Hands out job numbers from one shared counter to the calling thread and its helpers, so a slow
 * job holds up only the thread that has it.
 */
#include "odds/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <exception>
#ifndef __EMSCRIPTEN__
#include <system_error>
#include <thread>
#include <vector>
#endif

namespace odds {

void side_by_side(size_t jobs, const std::function<void(size_t job)>& run) {
#ifdef __EMSCRIPTEN__
    for (size_t j = 0; j < jobs; ++j) run(j);
#else
    // As many as the card's reading uses: beyond four the passes wait on memory.
    constexpr unsigned kMostThreads = 4;
    // The system may report 0 threads when it cannot tell; the clamp makes that 1, the caller
    // itself.
    const size_t threads =
        std::min<size_t>(jobs, std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads));
    std::atomic<size_t> next{0};
    std::exception_ptr failed;
    std::atomic<bool> any_failed{false};
    auto work = [&] {
        for (size_t j; (j = next++) < jobs;) try {
                run(j);
            } catch (...) {
                // Only the first failure is kept, and the other jobs still run. The joins below
                // must come before it is read.
                if (!any_failed.exchange(true)) failed = std::current_exception();
            }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // as many as there are
        }
    work();
    for (std::thread& t : helpers) t.join();
    if (failed) std::rethrow_exception(failed);
#endif
}

}  // namespace odds
