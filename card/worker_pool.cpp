#include "card/worker_pool.h"

#include <algorithm>
#include <system_error>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

namespace card {

unsigned WorkerPool::machine_workers() {
#ifdef __EMSCRIPTEN__
    return 0;
#else
    unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__) && defined(CPU_COUNT)
    // The cores it may run on, which taskset and a container's share make fewer than the
    // machine's.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // Past a few dozen, reading the card, which one thread does, takes all the time there is.
    constexpr unsigned kMost = 32;
    return std::clamp(cores, 1u, kMost) - 1;
#endif
}

#ifdef __EMSCRIPTEN__
WorkerPool::WorkerPool(unsigned) : size_(0) {}
WorkerPool::~WorkerPool() = default;
unsigned WorkerPool::made() const {
    return 0;
}
void WorkerPool::start(Job& job, size_t count, std::function<void(size_t)> task) {
    job.task = std::move(task);
    job.count = count;
    job.next = job.done = 0;
}
void WorkerPool::wait(Job& job) {
    for (; job.next < job.count; ++job.next, ++job.done) job.task(job.next);
}
#else
WorkerPool::WorkerPool(unsigned workers) : size_(workers) {}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    work_waiting_.notify_all();
    for (std::thread& t : threads_) t.join();
}

unsigned WorkerPool::made() const {
    const std::lock_guard lock(mutex_);
    return static_cast<unsigned>(threads_.size());
}

bool WorkerPool::take(Job& job, size_t& task) {
    if (job.next == job.count) return false;
    task = job.next++;
    return true;
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_waiting_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        Job& job = *jobs_.front();
        size_t task = 0;
        take(job, task);
        if (job.next == job.count) jobs_.pop_front();
        const bool more = !jobs_.empty();
        lock.unlock();
        // A worker woken wakes the next while there is more to take, so that the thread that
        // put the work makes one call to the system for it, not one for every worker.
        if (more) work_waiting_.notify_one();
        job.task(task);
        lock.lock();
        if (++job.done == job.count) task_done_.notify_all();
    }
}

void WorkerPool::start(Job& job, size_t count, std::function<void(size_t)> task) {
    job.task = std::move(task);
    job.count = count;
    job.next = job.done = 0;
    if (count == 0 || size_ == 0) return;  // wait() runs them all
    const std::lock_guard lock(mutex_);
    jobs_.push_back(&job);
    // Made at the first job, and never again: a task waits for a worker rather than a thread
    // being made for it.
    while (threads_.size() < size_) try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            size_ = static_cast<unsigned>(threads_.size());  // as many as the system gives
        }
    // One woken; it wakes another while tasks are left (work()).
    work_waiting_.notify_one();
}

void WorkerPool::wait(Job& job) {
    std::unique_lock lock(mutex_);
    size_t task = 0;
    while (take(job, task)) {
        if (job.next == job.count)
            if (auto it = std::find(jobs_.begin(), jobs_.end(), &job); it != jobs_.end())
                jobs_.erase(it);
        lock.unlock();
        job.task(task);
        lock.lock();
        ++job.done;
    }
    task_done_.wait(lock, [&] { return job.done == job.count; });
}
#endif

void WorkerPool::run(size_t count, std::function<void(size_t)> task) {
    Job job;
    start(job, count, std::move(task));
    wait(job);
}

}  // namespace card
