#ifndef TESSEL_COMMON_REPLACINGFILE_H
#define TESSEL_COMMON_REPLACINGFILE_H

#include <string>

// Writes a file so that a failure at any point leaves the earlier file exactly
// as it was: the writer writes to Path(), a new file in the target's folder,
// and Commit() flushes it to disk and renames it over the target in one step.
// Until then nobody sees the new text; a TReplacingFile destroyed without a
// successful Commit() removes what it created.
//
// A target that exists and is not a regular file after following links (a
// terminal, a pipe), or that is named under /dev/ or /proc/ (/dev/stdout,
// redirected to a file or not), cannot be replaced; Path() is then the target
// itself, written directly as before, and Commit() only reports success. A
// link to a regular file replaces the file it points to and keeps the link.
// A replaced file keeps its permission bits; a new one gets 0666 less the
// umask, as a plainly created file would.
class TReplacingFile {
 public:
  explicit TReplacingFile(const std::string& target);
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // False when no new file could be made in the target's folder (a missing
  // folder, no permission); Path() is then empty.
  bool Ok() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // Flushes the written file to disk and puts it in place of the target.
  // False, with the new file removed and the target untouched, when either
  // step fails. Asserts "Ok()".
  bool Commit();

 private:
  std::string target_;
  std::string path_;
  bool direct_ = false;     // path_ is the target itself
  bool committed_ = false;
};

#endif
