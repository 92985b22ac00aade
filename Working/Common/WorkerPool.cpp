#include "WorkerPool.h"

#include <system_error>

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
    stop_ = true;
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
    busy_ = static_cast<int>(helpers_.size());
    failure_ = nullptr;
    ++round_;
  }
  start_.notify_all();
  Work(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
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
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stop_ || round_ != seen; });
      if (stop_) return;
      seen = round_;
    }
    Work(thread);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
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
