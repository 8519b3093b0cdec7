// The card's worker pool: every task of every job run once, jobs started side by side and
// waited for in any order, never more threads made than the pool holds, and none for a pool
// of none, where the caller runs everything.
#include "card/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, EveryTaskOfEveryJobRunsOnceAndNoMoreThreadsAreMadeThanThePoolHolds) {
    for (unsigned workers : {0u, 1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        card::WorkerPool pool(workers);
        EXPECT_EQ(pool.made(), 0u);  // none until work is put to them
        constexpr size_t kJobs = 40, kTasks = 37;
        std::vector<std::atomic<int>> runs(kJobs * kTasks);
        // A few jobs under way at once, waited for oldest first, as the card's batches are.
        std::vector<card::WorkerPool::Job> jobs(kJobs);
        constexpr size_t kInFlight = 4;
        for (size_t j = 0; j < kJobs; ++j) {
            if (j >= kInFlight) pool.wait(jobs[j - kInFlight]);
            pool.start(jobs[j], kTasks, [&runs, j](size_t t) { ++runs[j * kTasks + t]; });
        }
        for (size_t j = kJobs - kInFlight; j < kJobs; ++j) pool.wait(jobs[j]);
        for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i;
        EXPECT_LE(pool.made(), workers);
#ifndef __EMSCRIPTEN__
        EXPECT_EQ(pool.made(), workers);  // made once, at the first job
#endif
        // run() again on the same threads.
        std::atomic<size_t> sum = 0;
        pool.run(100, [&](size_t t) { sum += t; });
        EXPECT_EQ(sum.load(), 4950u);
        EXPECT_LE(pool.made(), workers);
    }
}

TEST(WorkerPool, APoolOfNoneRunsEveryTaskOnTheCaller) {
    card::WorkerPool pool(0);
    const std::thread::id caller = std::this_thread::get_id();
    int on_caller = 0;
    card::WorkerPool::Job job;
    pool.start(job, 10, [&](size_t) { on_caller += std::this_thread::get_id() == caller; });
    EXPECT_EQ(on_caller, 0);  // nothing runs before it is waited for
    pool.wait(job);
    EXPECT_EQ(on_caller, 10);
    EXPECT_EQ(pool.made(), 0u);
}

}  // namespace
