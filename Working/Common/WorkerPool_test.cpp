#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Every chunk of every round runs exactly once, on a thread the pool names,
// whatever the number of threads and chunks; rounds follow one another on the
// same helpers.
TEST(WorkerPool, RunsEveryChunkOnceInEveryRound) {
  for (int threads : {1, 2, 3, 7}) {
    TWorkerPool pool(threads);
    ASSERT_GE(pool.Threads(), 1);
    ASSERT_LE(pool.Threads(), threads);
    for (int chunks : {0, 1, 2, 5, 64, 1000}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << chunks << " chunks");
      std::vector<std::atomic<int>> runs(chunks);
      std::atomic<bool> threadInRange{true};
      pool.Run(chunks, [&](int chunk, int thread) {
        ++runs[chunk];
        if (thread < 0 || thread >= pool.Threads()) threadInRange = false;
      });
      EXPECT_TRUE(threadInRange);
      for (int c = 0; c < chunks; ++c) ASSERT_EQ(1, runs[c].load()) << "chunk " << c;
    }
  }
}

// Many short rounds: a helper that misses the start of a round or reports
// its end twice would hang this test or run chunks twice.
TEST(WorkerPool, ManyShortRounds) {
  TWorkerPool pool(4);
  long long total = 0;
  for (int round = 0; round < 2000; ++round) {
    std::vector<long long> part(pool.Threads(), 0);
    pool.Run(8, [&](int chunk, int thread) { part[thread] += chunk + 1; });
    for (long long p : part) total += p;
  }
  EXPECT_EQ(2000LL * 36, total);
}

// A chunk that throws ends the round with that exception, in the caller, and
// the pool stays usable.
TEST(WorkerPool, PassesTheFirstExceptionToTheCaller) {
  for (int threads : {1, 3}) {
    TWorkerPool pool(threads);
    EXPECT_THROW(pool.Run(50,
                          [](int chunk, int) {
                            if (chunk == 17) throw std::runtime_error("chunk 17");
                          }),
                 std::runtime_error);
    std::atomic<int> runs{0};
    pool.Run(10, [&](int, int) { ++runs; });
    EXPECT_EQ(10, runs.load());
  }
}

}  // namespace

namespace {

// Every task runs once and hands back its own result or exception, on any
// number of threads (none: at once, in the caller's thread); tasks still
// waiting when the threads go are run first.
TEST(TaskThreads, EachTaskRunsOnceAndAnswersThroughItsFuture) {
  for (int threads : {0, 1, 2, 5}) {
    SCOPED_TRACE(threads);
    std::atomic<int> runs{0};
    std::vector<std::future<int>> results;
    std::future<int> failing;
    {
      TTaskThreads tasks(threads);
      for (int k = 0; k < 200; ++k)
        results.push_back(tasks.Submit([k, &runs] {
          ++runs;
          return k * k;
        }));
      failing = tasks.Submit([]() -> int { throw std::runtime_error("task"); });
      auto moveOnly = std::make_unique<int>(7);
      EXPECT_EQ(7, tasks.Submit([p = std::move(moveOnly)] { return *p; }).get());
    }
    EXPECT_EQ(200, runs.load());
    for (int k = 0; k < 200; ++k) EXPECT_EQ(k * k, results[static_cast<std::size_t>(k)].get());
    EXPECT_THROW(failing.get(), std::runtime_error);
  }
}

}  // namespace
