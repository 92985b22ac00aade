#ifndef TESSEL_COMMON_WORKERPOOL_H
#define TESSEL_COMMON_WORKERPOOL_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// One turn of a thread that waits by spinning: tells the processor so, which
// spares the sibling thread on its core and the power spent.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Threads started once and reused for many short rounds of work: training
// runs two rounds per epoch, and on small data starting threads for each
// round costs more than the work. A round hands out chunks [0, chunks) in
// any order; each chunk must write only its own results, so which thread ran
// it never matters.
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

  // Runs work(chunk, thread) for every chunk, `thread` in [0, Threads())
  // naming the thread that runs it (for work space of its own; 0 is the
  // caller's), and returns when all are done. The first exception a chunk
  // throws is thrown here once the round is over; chunks not yet started
  // are then skipped. Not reentrant: one round at a time.
  void Run(int chunks, const std::function<void(int, int)>& work);

 private:
  void Help(int thread);
  void Work(int thread);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  // The round in progress; guarded by mutex_ except the atomics, which are
  // written under it too but also watched without it: a round of an epoch
  // lasts well under a millisecond, and waking a sleeping thread can take
  // as long, so each side spins a while before it sleeps.
  const std::function<void(int, int)>* work_ = nullptr;
  int chunks_ = 0;
  int next_ = 0;                          // the next chunk to hand out
  std::atomic<int> busy_{0};              // helpers still in the round
  std::atomic<unsigned long> round_{0};  // counts rounds, so a helper joins each once
  std::atomic<bool> stop_{false};
  std::exception_ptr failure_;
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

#endif
