#include "WorkerPool.h"

#include <system_error>

namespace {

// How long a thread watches for the other side before it sleeps: some
// hundred microseconds.
constexpr long kSpins = 1L << 14;

}  // namespace

TWorkerPool::TWorkerPool(int threads) {
  for (int t = 1; t < threads; ++t) {
    try {
      helpers_.emplace_back([this, t] { Help(t); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
  }
  start_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void TWorkerPool::Run(int chunks, const std::function<void(int, int)>& work) {
  if (helpers_.empty() || chunks <= 1) {
    for (int c = 0; c < chunks; ++c) work(c, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    chunks_ = chunks;
    next_ = 0;
    busy_.store(static_cast<int>(helpers_.size()));
    failure_ = nullptr;
    round_.fetch_add(1);
  }
  start_.notify_all();
  Work(0);
  for (long spin = 0; spin < kSpins && busy_.load() != 0; ++spin) SpinPause();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_.load() == 0; });
  work_ = nullptr;
  if (failure_) {
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
}

void TWorkerPool::Help(int thread) {
  unsigned long seen = 0;
  for (;;) {
    for (long spin = 0; spin < kSpins && !stop_.load() && round_.load() == seen; ++spin)
      SpinPause();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stop_.load() || round_.load() != seen; });
      if (stop_.load()) return;
      seen = round_.load();
    }
    Work(thread);
    // Under the lock, so that the caller cannot miss the news between
    // looking at busy_ and going to sleep.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_.fetch_sub(1);
    }
    done_.notify_one();
  }
}

// Chunks are handed out under the lock: a round has tens of chunks, each
// far longer than taking the lock.
void TWorkerPool::Work(int thread) {
  for (;;) {
    int chunk;
    const std::function<void(int, int)>* work;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_ >= chunks_ || failure_) return;
      chunk = next_++;
      work = work_;
    }
    try {
      (*work)(chunk, thread);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }
}

TTaskThreads::TTaskThreads(int threads) {
  for (int t = 0; t < threads; ++t) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

TTaskThreads::~TTaskThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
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
