#include "WorkerPool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestThreads.h"
#include "ThreadCount.h"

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

// A chunk or part that throws ends the round with that exception, in the
// caller, and the pool stays usable; on one thread, on a few, and on more
// than the CPUs.
TEST(WorkerPool, PassesTheFirstExceptionToTheCaller) {
  for (int threads : {1, 3, 2 * ProcessCpus() + 1}) {
    SCOPED_TRACE(threads);
    TWorkerPool pool(threads);
    EXPECT_THROW(pool.Run(50,
                          [](int chunk, int) {
                            if (chunk == 17) throw std::runtime_error("chunk 17");
                          }),
                 std::runtime_error);
    std::atomic<int> runs{0};
    pool.Run(10, [&](int, int) { ++runs; });
    EXPECT_EQ(10, runs.load());
    for (int thrower : {0, pool.Threads() - 1}) {
      std::atomic<int> parts{0};
      EXPECT_THROW(pool.RunEach([&](int thread) {
        ++parts;
        if (thread == thrower) throw std::logic_error("part");
      }),
                   std::logic_error);
      EXPECT_EQ(pool.Threads(), parts.load());  // every part runs
    }
    runs = 0;
    pool.RunEach([&](int) { ++runs; });
    EXPECT_EQ(pool.Threads(), runs.load());
  }
}

// RunEach hands over many steps of next to no work, as online training
// does: every thread runs its own part of every step exactly once, never
// ahead of the step nor behind it, and the caller sees each part's result
// when the step returns; on a few threads (which spin a while) and on more
// threads than CPUs (which may not spin at all).
TEST(WorkerPool, RunEachHandsOverEveryStepToEveryThreadOnce) {
  for (int threads : {2, 4, 2 * ProcessCpus() + 1}) {
    SCOPED_TRACE(threads);
    TWorkerPool pool(threads);
    if (threads > ProcessCpus()) {
      EXPECT_FALSE(pool.Spins());
    }
    const int n = pool.Threads();
    std::vector<long long> lastStep(static_cast<std::size_t>(n), -1);
    std::vector<long long> sum(static_cast<std::size_t>(n), 0);
    std::atomic<bool> inOrder{true};
    const int steps = threads > 4 ? 2000 : 20000;
    long long step = 0;
    const std::function<void(int)> part = [&](int thread) {
      long long& last = lastStep[static_cast<std::size_t>(thread)];
      if (last != step - 1) inOrder = false;
      last = step;
      sum[static_cast<std::size_t>(thread)] += step;
    };
    for (step = 0; step < steps; ++step) {
      pool.RunEach(part);
      for (int t = 0; t < n; ++t)
        ASSERT_EQ(step, lastStep[static_cast<std::size_t>(t)]) << "thread " << t;
    }
    EXPECT_TRUE(inOrder);
    for (int t = 0; t < n; ++t)
      EXPECT_EQ(static_cast<long long>(steps) * (steps - 1) / 2, sum[static_cast<std::size_t>(t)]);
  }
}

// More threads than the process's CPUs: no wait spins, and rounds of either
// kind, long and short, still run every chunk once.
TEST(WorkerPool, RoundsOnMoreThreadsThanCpus) {
  TWorkerPool pool(3 * ProcessCpus() + 2);
  EXPECT_FALSE(pool.Spins());
  for (int round = 0; round < 300; ++round) {
    const int chunks = round % 3 == 0 ? 1000 : round % 7;
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(chunks));
    pool.Run(chunks, [&](int chunk, int) { ++runs[static_cast<std::size_t>(chunk)]; });
    for (int c = 0; c < chunks; ++c) ASSERT_EQ(1, runs[static_cast<std::size_t>(c)].load());
    std::vector<int> parts(static_cast<std::size_t>(pool.Threads()), 0);
    pool.RunEach([&](int thread) { ++parts[static_cast<std::size_t>(thread)]; });
    for (int p : parts) ASSERT_EQ(1, p);
  }
}

// A pool of two threads alone in the process spins before it sleeps
// exactly when the process has two CPUs or more.
TEST(WorkerPool, SpinsOnlyWhereThreadsHaveCpus) {
  TWorkerPool pool(2);
  ASSERT_EQ(2, pool.Threads());
  EXPECT_EQ(ProcessCpus() >= 2, pool.Spins());
  {
    TTaskThreads more(ProcessCpus());
    ASSERT_EQ(ProcessCpus(), more.Threads());
    EXPECT_FALSE(pool.Spins());
  }
  EXPECT_EQ(ProcessCpus() >= 2, pool.Spins());
}

#ifndef TESSEL_NO_ADDRESS_CAP
// Where no thread can be started, a pool runs every round on the caller's
// thread and task threads run each task at once, with the same results.
void RunWithoutThreads() {
  CapAddressSpace(1u << 20);
  TWorkerPool pool(4);
  long long sum = 0;
  int foreign = 0;
  pool.Run(100, [&](int chunk, int thread) {
    sum += chunk;
    foreign += thread != 0;
  });
  int parts = 0;
  pool.RunEach([&](int thread) { parts += 1 + thread; });
  bool thrown = false;
  try {
    pool.Run(5, [](int chunk, int) {
      if (chunk == 3) throw std::runtime_error("chunk 3");
    });
  } catch (const std::runtime_error&) {
    thrown = true;
  }
  TTaskThreads tasks(3);
  const std::thread::id caller = std::this_thread::get_id();
  const bool here = tasks.Submit([caller] { return std::this_thread::get_id() == caller; }).get();
  std::fprintf(stderr,
               "pool of %d, sum %lld, foreign %d, parts %d, thrown %d; %d task threads, here %d",
               pool.Threads(), sum, foreign, parts, thrown, tasks.Threads(), here);
  std::fflush(stderr);
  _exit(0);
}

// In a process of its own, started afresh, so that no thread stack of an
// earlier test is at hand to be reused.
TEST(WorkerPoolDeathTest, RunsOnTheCallersThreadWhereNoThreadCanStart) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunWithoutThreads(), testing::ExitedWithCode(0),
              "^pool of 1, sum 4950, foreign 0, parts 1, thrown 1; 0 task threads, here 1$");
  GTEST_FLAG_SET(death_test_style, style);
}
#endif

// The chooser of shared steps, on a clock that the test moves by what each
// step costs in the mode it took: it starts alone, keeps the cheaper mode,
// tries the other now and then (ever less often while that loses), ends a
// trial as soon as it has cost more than a stretch of the kept mode, and
// follows the costs when they turn.
TEST(ShareChooser, KeepsTheFasterModeAndFollowsAChange) {
  struct Case {
    const char* name;
    std::int64_t shared, alone;  // a step's cost before the turn
    std::int64_t sharedAfter, aloneAfter;
    int longestTrial;  // steps in the dearer mode in a row, the first stretch aside; 0: any
  };
  constexpr int kStretch = TShareChooser::kStretch;
  const Case cases[] = {
      {"sharing pays", 10, 20, 10, 20, kStretch / 2 + 1},
      {"sharing loses", 30, 20, 30, 20, kStretch * 2 / 3 + 1},
      {"sharing loses by far", 2000, 20, 2000, 20, 3},
      {"sharing pays by far", 20, 2000, 20, 2000, 3},
      {"sharing stops paying", 10, 20, 40, 20, 0},
      {"sharing starts paying", 40, 20, 10, 20, 0},
  };
  const int steps = 200000, turn = 100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t now = 0;
    TShareChooser chooser([&now] { return now; });
    EXPECT_FALSE(chooser.Shared());
    long long settledDearer = 0;  // steps in the dearer mode long after the start and the turn
    long long dearerSteps = 0, run = 0, longest = 0;
    for (int step = 0; step < steps; ++step) {
      const bool shared = chooser.Shared();
      const bool after = step >= turn;
      const std::int64_t sharedCost = after ? c.sharedAfter : c.shared;
      const std::int64_t aloneCost = after ? c.aloneAfter : c.alone;
      now += shared ? sharedCost : aloneCost;
      chooser.Stepped();
      const bool dearer = shared ? sharedCost > aloneCost : aloneCost > sharedCost;
      run = dearer ? run + 1 : 0;
      if (step > kStretch + 1) longest = std::max(longest, run);
      dearerSteps += dearer;
      // A turn is seen at the latest at the next trial, at most 64
      // stretches on.
      if (dearer && step % turn > 80 * kStretch) ++settledDearer;
    }
    const bool sharingPaysAtEnd = c.sharedAfter < c.aloneAfter;
    EXPECT_EQ(sharingPaysAtEnd, chooser.Shared());
    EXPECT_GT(dearerSteps, 0);  // the dearer mode is tried
    // Trials alone: a few steps in a hundred once the chooser has settled.
    EXPECT_LT(settledDearer, (steps - turn) / 50);
    if (c.longestTrial > 0) {
      EXPECT_LE(longest, c.longestTrial);
    }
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
