#ifndef TESSEL_COMMON_WORKERPOOL_H
#define TESSEL_COMMON_WORKERPOOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// How work runs on threads here: threads started once and reused, which
// wait for work without eating a core.
//
//   TWorkerPool    rounds of work shared with the caller: Run hands out
//                  chunks to whichever thread is free (training's and
//                  mapping's rounds of many rows); RunEach gives every thread
//                  one part of its own, for steps of microseconds that run
//                  back to back (an online training step shared by ranges of
//                  units, each range staying in one core's cache).
//   TShareChooser  whether such steps go faster shared or on the caller's
//                  thread alone, on the CPUs the process gets as it runs.
//   TTaskThreads   tasks queued and run beside the caller, each answering
//                  through a future (reading ahead).
//
// Waiting. A thread that waits for the other side of a round may spin, but
// only for a bounded time of the order of one short step (kSpinTime), then
// it sleeps on a futex until woken: a step of tens of microseconds would
// lose more waking a sleeping thread than it gains by sharing, while a spin
// without end takes the core from the very thread it waits for whenever the
// threads outnumber the CPUs. Nothing spins at all while the threads of all
// pools and task threads alive, callers counted, outnumber the CPUs the
// process may use (ProcessCpus()): a spinning thread would then stand in the
// way of one that has work. TTaskThreads' threads only ever sleep between
// tasks, as a task lasts far longer than a wake.
//
// Threads that cannot be started (the system refuses: std::system_error)
// mean fewer helpers, never an error: the same work runs on fewer threads,
// with none on the caller's alone, and gives the same results.

// One turn of a thread that waits by spinning: tells the processor so, which
// spares the sibling thread on its core and the power spent.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The longest a waiting thread spins before it sleeps, in nanoseconds.
constexpr long kSpinTime = 50'000;

// A word that threads wait on to change, spinning for at most kSpinTime
// (when allowed) before they sleep. The changer wakes sleepers only when
// there are some, so a hand-over between spinning threads makes no call
// into the kernel.
class TWaitWord {
 public:
  // Change the word (seq_cst); Add returns the value before. Neither wakes
  // anyone: Wake does, after the change that waiters wait for.
  void Store(std::uint32_t value);
  std::uint32_t Add(int delta);
  void Wake();
  // Returns the word's value once ready(value) holds; `spin` allows the
  // bounded spin before sleeping.
  template <class Ready>
  std::uint32_t WaitUntil(bool spin, Ready ready);

 private:
  void Sleep(std::uint32_t seen);
  void WakeAll();

  std::atomic<std::uint32_t> value_{0};
  std::atomic<int> sleepers_{0};
};

// Threads started once and reused for many short rounds of work: training
// runs two rounds per epoch, and on small data starting threads for each
// round costs more than the work. Each round's work must write only its own
// results, so which thread ran which chunk never matters.
class TWorkerPool {
 public:
  // Up to `threads` threads in all, the caller's included: threads - 1
  // helpers, fewer when the system refuses more (the chunks are the same, the
  // round only takes longer).
  explicit TWorkerPool(int threads);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // The threads a round runs on, the caller's included.
  int Threads() const { return static_cast<int>(helpers_.size()) + 1; }
  // Whether the pool's waits spin a while before they sleep as things stand:
  // not when the threads alive outnumber the process's CPUs.
  bool Spins() const;

  // Runs work(chunk, thread) for every chunk [0, chunks), in any order,
  // `thread` in [0, Threads()) naming the thread that runs it (for work
  // space of its own; 0 is the caller's), and returns when all are done. The
  // first exception a chunk throws is thrown here once the round is over;
  // chunks not yet started are then skipped. Not reentrant: one round at a
  // time.
  void Run(int chunks, const std::function<void(int, int)>& work);
  // Runs work(thread) once on each thread, thread 0 being the caller's, so
  // that part `thread` of Threads() always runs on the same thread; returns
  // when all are done. Exceptions as in Run (every part runs).
  void RunEach(const std::function<void(int)>& work);

 private:
  void Round(const std::function<void(int, int)>* chunked, const std::function<void(int)>* each,
             int chunks);
  void Help(int thread);
  void Work(int thread);
  void Fail();

  std::vector<std::thread> helpers_;
  // The round in progress, written by the caller before it counts the round
  // in round_ and read by the helpers after they see it there.
  const std::function<void(int, int)>* chunked_ = nullptr;
  const std::function<void(int)>* each_ = nullptr;
  int chunks_ = 0;
  bool stop_ = false;
  alignas(64) TWaitWord round_;           // counts rounds, so a helper joins each once
  alignas(64) TWaitWord busy_;            // helpers still in the round
  alignas(64) std::atomic<int> next_{0};  // the next chunk to hand out
  std::atomic<bool> failed_{false};
  std::mutex failureMutex_;
  std::exception_ptr failure_;  // guarded by failureMutex_
};

// Chooses, for a long run of short steps that may each be shared among a
// pool's threads or run on the caller's alone, whichever is faster on the
// CPUs the process gets right now: sharing pays only where the helpers run
// the moment they are handed a step. It times stretches of kStretch steps
// in the mode it keeps, tries the other mode for a stretch now and then
// (ever less often while that loses), and keeps the faster; a trial that
// takes longer than a stretch of the kept mode ends at once. It starts on
// the caller's thread alone, the mode that no helper kept off its CPU can
// slow, and tries sharing after the first stretch. Which mode a step takes
// must not change its result.
class TShareChooser {
 public:
  // Nanoseconds on a clock that only goes forward.
  using TClock = std::function<std::int64_t()>;
  static constexpr int kStretch = 256;

  // `clock` times the stretches: steady_clock's by default.
  explicit TShareChooser(TClock clock = {});

  // The mode of the next step.
  bool Shared() const { return shared_; }
  // Called after every step.
  void Stepped();

 private:
  void Begin(std::int64_t now, bool shared, bool trial);

  TClock clock_;
  bool shared_ = false;
  bool trial_ = false;  // the stretch under way tries the other mode
  bool started_ = false;
  int steps_ = 0;  // of the stretch under way
  std::int64_t start_ = 0;
  std::int64_t kept_ = -1;  // the kept mode's last stretch, or -1 before one
  int sinceTrial_ = 0;      // stretches of the kept mode since the last trial
  int trialEvery_ = 0;
};

// Threads started once that run tasks handed to them, in the order handed,
// each task's result (or exception) coming back through a future: for work
// that goes on beside the caller, such as reading ahead, where starting a
// thread for each task costs more than a small task.
class TTaskThreads {
 public:
  // Up to `threads` threads, fewer when the system refuses more; with none,
  // Submit runs each task at once, in the caller's thread.
  explicit TTaskThreads(int threads);
  // Runs the tasks still waiting, then ends the threads.
  ~TTaskThreads();
  TTaskThreads(const TTaskThreads&) = delete;
  TTaskThreads& operator=(const TTaskThreads&) = delete;

  int Threads() const { return static_cast<int>(threads_.size()); }

  template <class Task>
  auto Submit(Task task) -> std::future<decltype(task())> {
    using TResult = decltype(task());
    auto job = std::make_shared<std::packaged_task<TResult()>>(std::move(task));
    std::future<TResult> result = job->get_future();
    if (threads_.empty()) {
      (*job)();
    } else {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.emplace_back([job] { (*job)(); });
      }
      ready_.notify_one();
    }
    return result;
  }

 private:
  void Serve();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool stop_ = false;                        // guarded by mutex_
};

template <class Ready>
std::uint32_t TWaitWord::WaitUntil(bool spin, Ready ready) {
  std::uint32_t value = value_.load();
  if (ready(value)) return value;
  if (spin) {
    // The clock is read every few dozen turns, each some tens of
    // nanoseconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kSpinTime);
    for (int turn = 1;; ++turn) {
      SpinPause();
      if (ready(value = value_.load(std::memory_order_acquire))) return value;
      if (turn % 32 == 0 && std::chrono::steady_clock::now() >= end) break;
    }
  }
  // Counted before the word is read again: a changer that misses the count
  // changed the word before, and this reads the change (both seq_cst).
  sleepers_.fetch_add(1);
  while (!ready(value = value_.load())) Sleep(value);
  sleepers_.fetch_sub(1);
  return value;
}

#endif
