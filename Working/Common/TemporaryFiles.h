#ifndef TESSEL_COMMON_TEMPORARYFILES_H
#define TESSEL_COMMON_TEMPORARYFILES_H

#include <signal.h>

// The temporary files that exist only while something is being written (a
// TReplacingFile's new file), kept where a signal handler can find them, so
// that a run ended by a signal leaves none behind.
//
// The list is fixed in size and lives in static storage: a signal handler
// reads it without allocating or locking. A path that does not fit (longer
// than kMaxTemporaryPath, or more files at once than kTemporaryFileSlots)
// is not listed; it is removed as usual, only not on a signal.

constexpr int kTemporaryFileSlots = 16;
constexpr int kMaxTemporaryPath = 4096;  // bytes, the terminating zero included

// Lists `path` and returns its slot, or -1 when it does not fit.
int ListTemporaryFile(const char* path);
// Takes the file of `slot` off the list (nothing for -1). The caller
// removes or renames the file itself, before or after.
void UnlistTemporaryFile(int slot);

// For a tool's main, before any file is written; nothing else in the
// process may own these signals (the Python module never calls it). Makes
// SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every listed file and then end the
// process by the same signal, with its default action, so the exit status
// still names it; a signal the process was started with ignored (nohup)
// stays ignored. Ignores SIGXFSZ, so that a write past a file size limit
// fails with EFBIG and is reported by its writer, which removes its file,
// instead of ending the process halfway.
void RemoveTemporaryFilesOnSignals();

// Holds off, in the calling thread, the signals that remove the listed files
// (SIGINT, SIGTERM, SIGHUP, SIGPIPE) while it lives, and then sets the
// thread's mask back. Around making and listing a temporary file, so none is
// made and left unlisted; and around starting a helper thread, which
// inherits the mask and keeps it, so these signals only ever reach threads
// that list their files at once (a helper holding a temporary file made
// but not yet listed cannot be the one to run the handler), and a write of a
// helper into a closed pipe fails with EPIPE for its caller to report.
class TRemovingSignalsHeld {
 public:
  TRemovingSignalsHeld();
  ~TRemovingSignalsHeld();
  TRemovingSignalsHeld(const TRemovingSignalsHeld&) = delete;
  TRemovingSignalsHeld& operator=(const TRemovingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

#endif
