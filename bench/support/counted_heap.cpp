/*
 * Puts malloc and free behind the global operator new and delete and keeps two atomic totals, the
 * bytes held now and their peak. A block counts as its malloc_usable_size both when taken and when
 * released, so the totals need no header on the block. Memory taken straight from malloc is not
 * counted.
 */
#include "support/counted_heap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_allocated{0}, g_peak{0};

void* counted(size_t size) {
    // malloc(0) may return null, which would pass for a failure here, so an empty request takes
    // one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const size_t now = g_allocated += malloc_usable_size(p);
    size_t peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // one: with now 500 and peak raised from 400 to 600, nothing is written.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void* counted_or_null(size_t size) noexcept {
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}

void uncounted(void* p) noexcept {
    if (!p) return;
    // The size has to be read before free, while the block is still valid.
    g_allocated -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

namespace bench {

size_t heap_in_use() {
    return g_allocated.load();
}
size_t heap_peak() {
    return g_peak.load();
}
void restart_heap_peak() {
    g_peak = g_allocated.load();
}

}  // namespace bench

void* operator new(size_t size) {
    return counted(size);
}
void* operator new[](size_t size) {
    return counted(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return counted_or_null(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return counted_or_null(size);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
// The size passed in is ignored: it can be less than the usable size that was added.
void operator delete(void* p, size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, size_t) noexcept {
    uncounted(p);
}
