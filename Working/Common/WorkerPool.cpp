#include "WorkerPool.h"

#include <algorithm>
#include <climits>
#include <new>
#include <system_error>

#include "TemporaryFiles.h"
#include "ThreadCount.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// The threads of all pools and task threads alive, each pool's caller
// counted with its helpers: while they outnumber the process's CPUs no wait
// spins.
std::atomic<int> liveThreads{0};

bool SpinningPays() { return liveThreads.load(std::memory_order_relaxed) <= ProcessCpus(); }

// Up to `count` threads running body(k) for k = first, first + 1, ...: as
// many as the system lets start. Memory that runs out is the system refusing
// too: the room for every thread is taken first, so that no append moves
// threads already running (a running std::thread dropped by an exception
// would end the process), and a thread whose own state cannot be allocated
// fails before it runs.
template <class Body>
std::vector<std::thread> StartThreads(int first, int count, Body body) {
  std::vector<std::thread> threads;
  try {
    threads.reserve(static_cast<std::size_t>(std::max(count, 0)));
  } catch (const std::bad_alloc&) {
    return threads;
  }
  // The helpers start with the removing signals held, and keep them so:
  // only the calling thread, which lists a temporary file as soon as it is
  // made, ever runs the handler that removes those files.
  const TRemovingSignalsHeld held;
  for (int k = first; k < first + count; ++k) {
    try {
      threads.emplace_back([body, k] { body(k); });
    } catch (const std::system_error&) {
      break;  // fewer threads only take longer
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  return threads;
}

}  // namespace

// ---------------------------------------------------------------------------
// TWaitWord

std::uint32_t TWaitWord::Add(int delta) {
  return value_.fetch_add(static_cast<std::uint32_t>(delta));
}

void TWaitWord::Store(std::uint32_t value) { value_.store(value); }

void TWaitWord::Wake() {
  if (sleepers_.load() > 0) WakeAll();
}

#if defined(__linux__)
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex waits on the atomic's own word");

// The kernel sleeps only while the word still holds `seen`, so a change
// between the last look and the call is never slept through; a wake-up for
// nothing (EINTR, EAGAIN) is looked at again by the caller.
void TWaitWord::Sleep(std::uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&value_), FUTEX_WAIT_PRIVATE, seen, nullptr,
          nullptr, 0);
}

void TWaitWord::WakeAll() {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&value_), FUTEX_WAKE_PRIVATE, INT_MAX,
          nullptr, nullptr, 0);
}
#else
// Without a futex: naps, which cost a core nothing either.
void TWaitWord::Sleep(std::uint32_t seen) {
  if (value_.load() == seen) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void TWaitWord::WakeAll() {}
#endif

// ---------------------------------------------------------------------------
// TWorkerPool

TWorkerPool::TWorkerPool(int threads) {
  ProcessCpus();  // found now, not in a round's first wait
  helpers_ = StartThreads(1, std::max(0, threads - 1), [this](int thread) { Help(thread); });
  if (!helpers_.empty()) liveThreads.fetch_add(Threads());
}

TWorkerPool::~TWorkerPool() {
  if (helpers_.empty()) return;
  stop_ = true;
  round_.Add(1);
  round_.Wake();
  for (std::thread& helper : helpers_) helper.join();
  liveThreads.fetch_sub(Threads());
}

bool TWorkerPool::Spins() const { return SpinningPays(); }

void TWorkerPool::Run(int chunks, const std::function<void(int, int)>& work) {
  if (helpers_.empty() || chunks <= 1) {
    for (int c = 0; c < chunks; ++c) work(c, 0);
    return;
  }
  Round(&work, nullptr, chunks);
}

void TWorkerPool::RunEach(const std::function<void(int)>& work) {
  if (helpers_.empty()) {
    work(0);
    return;
  }
  Round(nullptr, &work, 0);
}

// The round's data is written before round_ counts it, and read by a helper
// after it sees the count (both seq_cst); a helper's results are written
// before it leaves busy_, which the caller reads before it returns. A
// helper takes part in every round once: the next round cannot begin before
// it has left this one.
void TWorkerPool::Round(const std::function<void(int, int)>* chunked,
                        const std::function<void(int)>* each, int chunks) {
  chunked_ = chunked;
  each_ = each;
  chunks_ = chunks;
  next_.store(0, std::memory_order_relaxed);
  failed_.store(false, std::memory_order_relaxed);
  busy_.Store(static_cast<std::uint32_t>(helpers_.size()));
  round_.Add(1);
  round_.Wake();
  Work(0);
  busy_.WaitUntil(SpinningPays(), [](std::uint32_t busy) { return busy == 0; });
  chunked_ = nullptr;
  each_ = nullptr;
  if (failed_.load(std::memory_order_relaxed)) {
    std::exception_ptr failure;
    {
      std::lock_guard<std::mutex> lock(failureMutex_);
      std::swap(failure, failure_);
    }
    std::rethrow_exception(failure);
  }
}

void TWorkerPool::Help(int thread) {
  std::uint32_t seen = 0;
  for (;;) {
    seen = round_.WaitUntil(SpinningPays(), [seen](std::uint32_t round) { return round != seen; });
    if (stop_) return;
    Work(thread);
    // The last helper out wakes the caller, if it sleeps.
    if (busy_.Add(-1) == 1) busy_.Wake();
  }
}

// Chunks are handed out by one counter: a chunk lasts far longer than
// taking it.
void TWorkerPool::Work(int thread) {
  if (each_ != nullptr) {
    try {
      (*each_)(thread);
    } catch (...) {
      Fail();
    }
    return;
  }
  for (;;) {
    if (failed_.load(std::memory_order_relaxed)) return;
    const int chunk = next_.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= chunks_) return;
    try {
      (*chunked_)(chunk, thread);
    } catch (...) {
      Fail();
    }
  }
}

void TWorkerPool::Fail() {
  std::lock_guard<std::mutex> lock(failureMutex_);
  if (!failure_) failure_ = std::current_exception();
  failed_.store(true, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// TShareChooser

namespace {

// A trial of the other mode follows this many stretches of the kept one at
// first, twice as many after each trial it loses, up to the most.
constexpr int kFirstTrialEvery = 8;
constexpr int kMostTrialEvery = 64;

std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TShareChooser::TShareChooser(TClock clock)
    : clock_(clock ? std::move(clock) : TClock(SteadyNanoseconds)),
      sinceTrial_(kFirstTrialEvery - 1),  // the other mode is tried after the first stretch
      trialEvery_(kFirstTrialEvery) {}

// The first step only starts the clock: the time before it is not a step's.
void TShareChooser::Stepped() {
  const std::int64_t now = clock_();
  if (!started_) {
    started_ = true;
    Begin(now, shared_, false);
    return;
  }
  ++steps_;
  const std::int64_t elapsed = now - start_;
  if (trial_ && elapsed > kept_) {
    // Slower than the kept mode before even its stretch is through.
    trialEvery_ = std::min(2 * trialEvery_, kMostTrialEvery);
    Begin(now, !shared_, false);
    return;
  }
  if (steps_ < kStretch) return;
  kept_ = elapsed;
  if (trial_) {
    trialEvery_ = kFirstTrialEvery;
    Begin(now, shared_, false);
  } else if (++sinceTrial_ >= trialEvery_) {
    Begin(now, !shared_, true);
  } else {
    Begin(now, shared_, false);
  }
}

void TShareChooser::Begin(std::int64_t now, bool shared, bool trial) {
  if (trial) sinceTrial_ = 0;
  shared_ = shared;
  trial_ = trial;
  steps_ = 0;
  start_ = now;
}

// ---------------------------------------------------------------------------
// TTaskThreads

TTaskThreads::TTaskThreads(int threads) {
  threads_ = StartThreads(0, std::max(0, threads), [this](int) { Serve(); });
  liveThreads.fetch_add(Threads());
}

TTaskThreads::~TTaskThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  liveThreads.fetch_sub(Threads());
}

// A task's own exception goes to its future (packaged_task), so none
// escapes here.
void TTaskThreads::Serve() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}
