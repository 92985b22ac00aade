#include "TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

// A slot is free, being filled, listed, or taken by the handler; only the
// thread that moved it out of free or listed touches its path.
enum : int { kFree, kFilling, kListed, kTaken };

struct TSlot {
  std::atomic<int> state{kFree};
  char path[kMaxTemporaryPath];
};

TSlot slots[kTemporaryFileSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free state");

void RemoveListedFiles() {
  for (TSlot& slot : slots) {
    int listed = kListed;
    if (slot.state.compare_exchange_strong(listed, kTaken)) unlink(slot.path);
  }
}

extern "C" void RemoveAndEnd(int signal) {
  const int saved = errno;
  RemoveListedFiles();
  // The signal is blocked while its handler runs: raised again under the
  // default action, it ends the process as soon as the handler returns.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  raise(signal);
  errno = saved;
}

}  // namespace

int ListTemporaryFile(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= static_cast<std::size_t>(kMaxTemporaryPath)) return -1;
  for (int i = 0; i < kTemporaryFileSlots; ++i) {
    TSlot& slot = slots[i];
    int free = kFree;
    if (!slot.state.compare_exchange_strong(free, kFilling)) continue;
    std::memcpy(slot.path, path, length + 1);
    slot.state.store(kListed);
    return i;
  }
  return -1;
}

void UnlistTemporaryFile(int slot) {
  if (slot < 0 || slot >= kTemporaryFileSlots) return;
  // A slot the handler took stays taken: the process is ending.
  int listed = kListed;
  slots[slot].state.compare_exchange_strong(listed, kFree);
}

void RemoveTemporaryFilesOnSignals() {
  // SIGPIPE too: a write into a pipe whose reader has gone (a FIFO target
  // read by `head`) ends the process as before, only without leaving the
  // new files of the other targets behind.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction removing {};
    removing.sa_handler = RemoveAndEnd;
    sigemptyset(&removing.sa_mask);
    // While one of them removes the files, the others wait for it.
    sigaddset(&removing.sa_mask, SIGINT);
    sigaddset(&removing.sa_mask, SIGTERM);
    sigaddset(&removing.sa_mask, SIGHUP);
    sigaddset(&removing.sa_mask, SIGPIPE);
    sigaction(signal, &removing, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

TRemovingSignalsHeld::TRemovingSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

TRemovingSignalsHeld::~TRemovingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
