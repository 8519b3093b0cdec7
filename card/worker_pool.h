#pragma once
// Threads for a card too large for one: made once for the whole run, no more than the pool's
// size and only when work is first put to them, the calling thread working beside them. A run
// that never puts work to them makes none. The page, which has no threads, runs every task on
// the caller.
#include <algorithm>
#include <cstddef>
#include <functional>
#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace card {

class WorkerPool {
  public:
    // `workers` threads at most, beside the caller.
    explicit WorkerPool(unsigned workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // As many workers as the cores this process may run on, less the caller's: none where it
    // may run on one (taskset, a container's share).
    static unsigned machine_workers();

    unsigned size() const { return size_; }
    // No more than `workers` threads, before the first job: for work that fewer are enough for.
    void keep_to(unsigned workers) { size_ = std::min(size_, workers); }
    // The threads made so far: never more than size().
    unsigned made() const;

    // `count` tasks of one function, taken in order by whoever is free.
    class Job {
      private:
        friend class WorkerPool;
        std::function<void(size_t)> task;
        size_t count = 0, next = 0, done = 0;  // under the pool's lock
    };
    // Puts the job to the workers; it must outlive wait(job).
    void start(Job& job, size_t count, std::function<void(size_t)> task);
    // The job's tasks no worker has taken yet run here; then waits for the rest.
    void wait(Job& job);
    // start and wait at once.
    void run(size_t count, std::function<void(size_t)> task);

  private:
    unsigned size_;
#ifndef __EMSCRIPTEN__
    void work();
    // The task of `job` it takes, or false where none is left to take; under the lock.
    static bool take(Job& job, size_t& task);

    mutable std::mutex mutex_;
    std::condition_variable work_waiting_, task_done_;
    std::deque<Job*> jobs_;  // with tasks not yet taken; under mutex_
    bool ending_ = false;    // under mutex_
    std::vector<std::thread> threads_;
#endif
};

}  // namespace card
