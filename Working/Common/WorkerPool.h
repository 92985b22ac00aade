#ifndef TESSEL_COMMON_WORKERPOOL_H
#define TESSEL_COMMON_WORKERPOOL_H

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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
  // The round in progress; guarded by mutex_ except as noted.
  const std::function<void(int, int)>* work_ = nullptr;
  int chunks_ = 0;
  int next_ = 0;            // the next chunk to hand out
  int busy_ = 0;            // helpers still in the round
  unsigned long round_ = 0;  // counts rounds, so a helper joins each once
  bool stop_ = false;
  std::exception_ptr failure_;
};

#endif
