#ifndef TESSEL_COMMON_TESTTHREADS_H
#define TESSEL_COMMON_TESTTHREADS_H

// For tests only: never installed.

#include <pthread.h>

#include <cstddef>
#include <system_error>
#include <thread>

// Makes this process unable to start any thread: every new thread's stack
// is to be larger than the whole address space, as where a process limit
// leaves no room for one. For a child process (a death test's) only. True
// when a thread then indeed fails to start.
inline bool StartNoThreads() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{1} << 47);
  const bool set = pthread_setattr_default_np(&attr) == 0;
  pthread_attr_destroy(&attr);
  try {
    std::thread([] {}).join();
    return false;
  } catch (const std::system_error&) {
    return set;
  }
}

#endif
