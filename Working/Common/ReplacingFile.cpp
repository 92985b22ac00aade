#include "ReplacingFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Assertion.h"

namespace {

// The folder part of a path, with its trailing slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// umask can only be read by setting it; nothing else in the tools runs while
// a file is being opened, so putting it back at once changes nothing.
mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

TReplacingFile::TReplacingFile(const std::string& target) : target_(target) {
  // /dev/stdout and /proc/self/fd/1 name an open stream, even when that is
  // redirected to a regular file: replacing that file would drop what the
  // stream holds already (an append) and write past the stream's own offset.
  if (target.rfind("/dev/", 0) == 0 || target.rfind("/proc/", 0) == 0) {
    path_ = target;
    direct_ = true;
    return;
  }
  struct stat info;
  mode_t mode = 0666 & ~CurrentUmask();
  if (stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      path_ = target;
      direct_ = true;
      return;
    }
    mode = info.st_mode & 07777;
    // A link is followed, so that the file it names is replaced, not the link.
    char resolved[PATH_MAX];
    if (realpath(target.c_str(), resolved) != nullptr) target_ = resolved;
  }
  // The dot keeps the new file out of plain listings; the X's become a name no
  // other writer holds (mkstemp creates it exclusively).
  std::string name = FolderOf(target_) + "." + BaseOf(target_) + ".tmp-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return;
  if (fchmod(fd, mode) != 0 || close(fd) != 0) {
    unlink(name.c_str());
    return;
  }
  path_ = name;
}

TReplacingFile::~TReplacingFile() {
  if (!direct_ && !committed_ && !path_.empty()) unlink(path_.c_str());
}

bool TReplacingFile::Commit() {
  TS_ASSERT(Ok());
  if (direct_) return committed_ = true;
  // The data must be on disk before the name points at it, or a crash right
  // after the rename could leave an empty file where the old one was.
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!synced || rename(path_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}
