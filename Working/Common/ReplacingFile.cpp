#include "ReplacingFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Assertion.h"
#include "DescriptorBuffer.h"
#include "TemporaryFiles.h"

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

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The descriptor that a name of the process's own descriptors gives, or -1.
int DescriptorNamed(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  std::string number;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"})
    if (StartsWith(path, prefix)) number = path.substr(std::strlen(prefix));
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  if (StartsWith(path, own.c_str())) number = path.substr(own.size());
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::atoi(number.c_str());
}

// The text of the link `path`, or nothing when it is not one.
bool ReadLink(const std::string& path, std::string& text) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Whether the link `path`, whose own status is `link`, may be followed: the
// kernel's rule for links in a sticky, world-writable folder.
bool MayFollow(const std::string& path, const struct stat& link) {
  const std::string folder = FolderOf(path);
  struct stat info;
  if (stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;
  const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == geteuid() || link.st_uid == info.st_uid;
}

// The umask, read without setting it: umask() can only be read by setting
// it, and another thread creating a file meanwhile would get the wrong mode.
mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The new file's name beside `target`: ".NAME.tmp-XXXXXX", with NAME cut to
// what the folder takes (and not inside a UTF-8 sequence), so that any name
// the target may have leaves room for the temporary one.
std::string TemporaryNameFor(const std::string& target) {
  const std::string folder = FolderOf(target);
  std::string base = BaseOf(target);
  const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const std::size_t room = static_cast<std::size_t>(longest > 0 ? longest : NAME_MAX);
  const std::string suffix = ".tmp-XXXXXX";
  if (1 + base.size() + suffix.size() > room) {
    std::size_t keep = room > 1 + suffix.size() ? room - 1 - suffix.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    base.resize(keep);
  }
  return folder + "." + base + suffix;
}

}  // namespace

TReplacingFile::TReplacingFile(const std::string& target) : target_(target), stream_(nullptr) {
  if (target.empty()) return;
  // Links are followed one by one, as the kernel follows them, so that a
  // dangling one gives the name of the file to create.
  std::string link;
  for (int hops = 0; hops < 40; ++hops) {
    const int own = DescriptorNamed(target_);
    if (own >= 0) {
      fd_ = fcntl(own, F_DUPFD_CLOEXEC, 3);
      direct_ = true;
      break;
    }
    struct stat info;
    if (lstat(target_.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    // Links are followed here, not by the kernel, so its guard against
    // links planted in shared folders (fs.protected_symlinks) is kept here:
    // a link in a sticky, world-writable folder such as /tmp is followed only
    // when it is ours or the folder owner's.
    if (!MayFollow(target_, info)) return;
    if (!ReadLink(target_, link)) break;
    // Any other link under /proc (a cwd, a root, another process's
    // descriptor) is followed like any link, so that a regular file behind
    // it is replaced and not overwritten in place; only a descriptor link
    // whose text is no path (a pipe, a socket, an anonymous inode) can be
    // reached by nothing but opening it, and is written as it is.
    if (StartsWith(target_, "/proc/") &&
        (StartsWith(link, "pipe:[") || StartsWith(link, "socket:[") ||
         StartsWith(link, "anon_inode:"))) {
      fd_ = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      direct_ = true;
      break;
    }
    target_ = link[0] == '/' ? link : FolderOf(target_) + link;
  }
  if (!direct_) {
    struct stat info;
    const bool exists = stat(target_.c_str(), &info) == 0;
    // A loop of links, or a folder that cannot be searched: nothing to write.
    if (!exists && errno != ENOENT) return;
    if (exists && !S_ISREG(info.st_mode)) {
      // A pipe blocks here until a reader comes, as a shell's > does.
      fd_ = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      direct_ = true;
    } else {
      // Setuid, setgid and sticky bits are not carried over: new text is
      // never made to run as the earlier file's owner or group.
      mode_ = exists ? info.st_mode & 0777 : 0666 & ~CurrentUmask();
      std::string name = TemporaryNameFor(target_);
      const TRemovingSignalsHeld held;
      fd_ = mkostemp(name.data(), O_CLOEXEC);
      if (fd_ >= 0) {
        temporary_ = name;
        slot_ = ListTemporaryFile(temporary_.c_str());
      }
    }
  }
  if (fd_ >= 0) {
    buffer_ = std::make_unique<TDescriptorBuffer>();
    buffer_->Attach(fd_, direct_);
    stream_.rdbuf(buffer_.get());
  }
}

TReplacingFile::~TReplacingFile() {
  // What went to a target written as it is stays written, as a plain stream
  // would leave it; a new file goes.
  if (direct_ && fd_ >= 0) buffer_->Drain();
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
  UnlistTemporaryFile(slot_);
  Close();
}

void TReplacingFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::ostream& TReplacingFile::Stream() {
  TS_ASSERT(Ok());
  return stream_;
}

bool TReplacingFile::Commit() { return Prepare() && Place(); }

bool TReplacingFile::Prepare() {
  TS_ASSERT(Ok());
  bool done = buffer_->Drain() && !stream_.bad();
  if (direct_) {
    // Closed here, so that a reader at a pipe's other end sees the end now.
    const int descriptor = fd_;
    fd_ = -1;
    done = close(descriptor) == 0 && done;
    committed_ = done;
    prepared_ = done;
    return done;
  }
  // The mode comes last: a read-only mode set first would not keep its owner
  // from writing through this descriptor, but it states what the file is
  // only once the file is whole. The data must be on disk before the name
  // points at it, or a crash right after the rename could leave an empty
  // file where the old one was.
  done = done && fchmod(fd_, mode_) == 0 && fsync(fd_) == 0;
  const int descriptor = fd_;
  fd_ = -1;
  done = close(descriptor) == 0 && done;
  prepared_ = done;
  if (!done) Discard();
  return done;
}

bool TReplacingFile::Place() {
  TS_ASSERT(prepared_);
  prepared_ = false;
  if (direct_) return true;
  const bool done = rename(temporary_.c_str(), target_.c_str()) == 0;
  committed_ = done;
  if (!done) unlink(temporary_.c_str());
  temporary_.clear();
  UnlistTemporaryFile(slot_);
  slot_ = -1;
  return done;
}

void TReplacingFile::Discard() {
  unlink(temporary_.c_str());
  temporary_.clear();
  UnlistTemporaryFile(slot_);
  slot_ = -1;
}
