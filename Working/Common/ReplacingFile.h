#ifndef TESSEL_COMMON_REPLACINGFILE_H
#define TESSEL_COMMON_REPLACINGFILE_H

#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>

class TDescriptorBuffer;

// Writes a file so that a failure at any point leaves the earlier file exactly
// as it was: the writer writes to Stream(), which goes to a new file in the
// target's folder through the descriptor that created it (never reopened by
// name, so nobody can put another file in its place), and Commit() puts it
// in place of the target in one step. Until then nobody sees the new text; a
// TReplacingFile destroyed without a successful Commit() removes what it
// created, and so does a signal that a tool's main handed to
// RemoveTemporaryFilesOnSignals (TemporaryFiles.h).
//
// What the target is decides how it is written, not where it lies:
// - One of the process's own descriptors (/dev/stdin, /dev/stdout,
//   /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N with the
//   process's own PID): written through that descriptor at its offset and
//   in its mode, so an appending redirection keeps what the file held.
// - Not a regular file after following links (a terminal, a pipe, a
//   socket, a device), or a link under /proc whose text is no path
//   (pipe:[..], socket:[..], anon_inode:..): opened and written as it is,
//   never truncated; each flush of the stream writes, and what the stream
//   holds is written also without a Commit(). Every other link under /proc
//   (/proc/self/cwd, another process's descriptor) is followed as below.
// - A regular file, or nothing yet: replaced. A symbolic link, dangling or
//   not, is followed to the name it gives, and that file is replaced or
//   created; the link stays. As the kernel's fs.protected_symlinks does, a
//   link in a sticky, world-writable folder (/tmp) is followed only when it
//   belongs to the effective user or to the folder's owner; any other is
//   refused (not Ok()), the file it names untouched. The new file gets the earlier file's
//   permission bits, or 0666 less the umask, once its data is written, so a
//   read-only file in a writable folder is replaced as the shell's mv would.
//   The new file is named ".NAME.tmp-XXXXXX" beside the target, with NAME
//   cut short where the whole would be longer than the folder takes.
class TReplacingFile {
 public:
  explicit TReplacingFile(const std::string& target);
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // False when the file could not be made or opened (a missing folder, no
  // permission, a closed descriptor).
  bool Ok() const { return fd_ >= 0; }
  // Where the new file's bytes go. A failed write turns the stream bad and
  // drops what follows; Commit() reports it. Asserts "Ok()".
  std::ostream& Stream();
  // Writes what the stream holds, flushes the new file to disk and puts it in
  // place of the target (for a target written as it is: writes what the
  // stream holds). False, with the new file removed and the target
  // untouched, when any of it fails, an earlier write included. Asserts
  // "Ok()"; once only.
  bool Commit();
  // Commit() in two steps, for files that go in place together: Prepare()
  // writes what the stream holds and flushes the new file to disk (false,
  // with the new file removed, when any write failed); Place() then renames
  // it over the target (false, with the new file removed and the target
  // untouched, when that fails). So each of two files can be made whole
  // before either is put in place. For a target written as it is, Prepare()
  // writes and Place() has nothing to do. Prepare() asserts "Ok()", Place()
  // asserts "prepared_"; each once only.
  bool Prepare();
  bool Place();

 private:
  void Close();
  void Discard();  // removes and unlists the new file

  std::string target_;  // the name to replace, links followed
  std::string temporary_;
  int fd_ = -1;
  int slot_ = -1;  // in the list of temporary files
  bool direct_ = false;  // fd_ is the target itself
  bool committed_ = false;
  bool prepared_ = false;  // Prepare() succeeded and Place() is still to come
  mode_t mode_ = 0;
  std::unique_ptr<TDescriptorBuffer> buffer_;  // set once there is a descriptor
  std::ostream stream_;
};

#endif
