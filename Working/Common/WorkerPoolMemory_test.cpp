// Threads started where memory runs out. In a program of its own: it
// replaces the global operator new, to fail the k-th allocation from a
// chosen moment on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ThreadCount.h"
#include "WorkerPool.h"

namespace {

// Allocations left before one fails; negative: none fails.
std::atomic<long> allocationsLeft{-1};

}  // namespace

void* operator new(std::size_t size) {
  if (allocationsLeft.load() >= 0 && allocationsLeft.fetch_sub(1) == 0) {
    allocationsLeft.store(-1);
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
// The replaced new takes its blocks from malloc, so free is the match that
// GCC cannot see through the replacement.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Memory that runs out while a pool or task threads start means fewer
// threads (or the bad_alloc of the pool's own room, for its owner to
// report), never a running thread dropped, which would end the process
// (status 134). Every allocation of the start fails in turn.
template <class Start>
void StartUnderFailingAllocations(Start start) {
  ProcessCpus();
  for (long k = 0; k < 24; ++k) {
    SCOPED_TRACE(testing::Message() << "allocation " << k << " fails");
    EXPECT_EXIT(
        {
          allocationsLeft.store(k);
          try {
            start();
          } catch (const std::bad_alloc&) {
          }
          allocationsLeft.store(-1);
          std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST(WorkerPoolMemoryDeathTest, PoolsStartFewerThreadsWhereMemoryRunsOut) {
  StartUnderFailingAllocations([] {
    TWorkerPool pool(6);
    std::atomic<int> chunks{0};
    pool.Run(40, [&](int, int) { ++chunks; });
    if (chunks.load() != 40) std::_Exit(2);
  });
}

TEST(WorkerPoolMemoryDeathTest, TaskThreadsStartFewerWhereMemoryRunsOut) {
  StartUnderFailingAllocations([] {
    TTaskThreads threads(6);
    if (threads.Submit([] { return 7; }).get() != 7) std::_Exit(2);
  });
}

}  // namespace
