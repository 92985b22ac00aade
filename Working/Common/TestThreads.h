#ifndef TESSEL_COMMON_TESTTHREADS_H
#define TESSEL_COMMON_TESTTHREADS_H

// For tests only: never installed.

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <system_error>
#include <thread>

#include "Sanitizer.h"

// The sanitizers reserve address space of their own, so a cap on it tells
// nothing about thread stacks there.
#if defined(TESSEL_UNDER_ASAN) || defined(__SANITIZE_THREAD__)
#define TESSEL_NO_ADDRESS_CAP 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSEL_NO_ADDRESS_CAP 1
#endif
#endif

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

// Caps the address space at what the process uses now and `slack` bytes
// more: too little for a thread's stack, enough for small allocations. For
// a child process (a death test's) only.
inline void CapAddressSpace(std::size_t slack) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  const rlim_t cap =
      static_cast<rlim_t>(pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + slack);
  const rlimit limit{cap, cap};
  setrlimit(RLIMIT_AS, &limit);
}

#endif
