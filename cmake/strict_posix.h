// Put before every source in the strict build (HANDICAP_STRICT_POSIX): the system's headers
// then declare POSIX.1-2008 alone, as on macOS and the BSDs, where Linux would offer its GNU
// extensions too.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <time.h>

#ifdef __GLIBC__
// libstdc++'s own headers call these GNU functions; they are declared for its sake only.
extern "C" {
int pthread_cond_clockwait(pthread_cond_t*, pthread_mutex_t*, clockid_t,
                           const struct timespec*) noexcept;
int pthread_mutex_clocklock(pthread_mutex_t*, clockid_t, const struct timespec*) noexcept;
int pthread_rwlock_clockrdlock(pthread_rwlock_t*, clockid_t, const struct timespec*) noexcept;
int pthread_rwlock_clockwrlock(pthread_rwlock_t*, clockid_t, const struct timespec*) noexcept;
long syscall(long, ...) noexcept;
}
#endif

// POSIX, but missing on macOS.
#pragma GCC poison sigtimedwait sigwaitinfo
