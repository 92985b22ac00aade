#include "Spool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "Gzip.h"
#include "RowSource.h"
#include "TemporaryFiles.h"

namespace {

bool IsFolder(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool ProcFds() {
  static const bool there = IsFolder("/proc/self/fd");
  return there;
}

// A new file in `folder` that no name reaches, or -1. `named` gets its name
// where it keeps one (no /proc/self/fd to reach it by).
int MakeIn(const std::string& folder, std::string& named) {
  if (ProcFds()) {
#ifdef O_TMPFILE
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
  }
  // O_TMPFILE is not on every file system: a named file, unnamed at once.
  std::string pattern = folder + "/Tessel.XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (ProcFds())
    unlink(pattern.c_str());
  else
    named = pattern;
  return fd;
}

// Reads what is there, up to `size` bytes; 0 at the end.
std::size_t ReadSome(int fd, unsigned char* bytes, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, bytes, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) ThrowInterchange("cannot read the file");
  }
}

// The descriptor of an input, closed at the end unless it is standard input.
class TReadEnd {
 public:
  explicit TReadEnd(int fd) : fd_(fd) {}
  ~TReadEnd() {
    if (fd_ > 0) close(fd_);
  }
  TReadEnd(const TReadEnd&) = delete;
  TReadEnd& operator=(const TReadEnd&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Thrown inside the pump when it is told to stop.
struct TStopped {};

// Waits until `fd` is ready for `events` (or hung up: the read or write
// that follows says so); throws TStopped once a byte comes on `stop`.
void WaitFor(int fd, short events, int stop) {
  pollfd fds[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    // A poll that fails is no stop: the reader must not take the bytes so
    // far for the whole input.
    if (n < 0) ThrowInterchange("cannot read the file");
    if (fds[1].revents != 0) throw TStopped{};
    if (fds[0].revents != 0) return;
  }
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

constexpr std::uint64_t kKeepFree = std::uint64_t{256} << 20;
constexpr std::uint64_t kFreeCheckEvery = std::uint64_t{64} << 20;

}  // namespace

std::string TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0' && IsFolder(dir)) return dir;
  return P_tmpdir;
}

TSpool::TSpool() {
  const std::string folder = TemporaryFolder();
  fd_ = MakeIn(folder, named_);
  if (fd_ < 0 && folder != P_tmpdir) fd_ = MakeIn(P_tmpdir, named_);
  if (fd_ < 0) ThrowInterchange("cannot make a temporary file to hold the input (in TMPDIR or " P_tmpdir ")");
  path_ = named_.empty() ? "/proc/self/fd/" + std::to_string(fd_) : named_;
}

TSpool::~TSpool() { Release(); }

void TSpool::Release() {
  if (fd_ >= 0) close(fd_);
  if (!named_.empty()) std::remove(named_.c_str());
  fd_ = -1;
  named_.clear();
}

TSpool::TSpool(TSpool&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      named_(std::exchange(other.named_, std::string())) {}

TSpool& TSpool::operator=(TSpool&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    named_ = std::exchange(other.named_, std::string());
  }
  return *this;
}

void TSpool::Write(const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd_, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) ThrowInterchange("cannot copy the input to a temporary file (is the disk full?)");
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
}

std::uint64_t TSpool::FreeBytes() const {
  struct statvfs disk {};
  if (fstatvfs(fd_, &disk) != 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
}

std::optional<TSpool> SpoolInput(const std::string& name, TPipes pipes) {
  const bool standardInput = name == "-" && pipes == TPipes::Spool;
  bool regular = false;
  if (!standardInput) {
    struct stat info {};
    if (stat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    regular = S_ISREG(info.st_mode);
    if (!regular && pipes == TPipes::Leave) return std::nullopt;
  }
  const int fd = standardInput ? 0 : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (regular) return std::nullopt;  // unreadable: the reader says so as ever
    ThrowInterchange("cannot open the file");
  }
  const TReadEnd input(fd);
  unsigned char head[2];
  std::size_t have = 0;
  for (std::size_t got = 1; have < sizeof head && got != 0; have += got)
    got = ReadSome(fd, head + have, sizeof head - have);
  const bool gzip = IsGzip(head, have);
  if (regular && !gzip) return std::nullopt;

  TSpool spool;
  // A copy that would leave less than kKeepFree on its disk stops before the
  // disk is full for everyone else; looked at every kFreeCheckEvery bytes,
  // and before the first.
  std::uint64_t sinceCheck = kFreeCheckEvery;
  const auto keepRoom = [&](std::size_t size, const char* what) {
    if (sinceCheck >= kFreeCheckEvery) {
      sinceCheck = 0;
      if (spool.FreeBytes() < kKeepFree + size)
        ThrowInterchange(std::string(what) +
                         " would fill the disk of the temporary folder (less than 256 MiB "
                         "would be left there); set TMPDIR to a folder with more room");
    }
    sinceCheck += size;
  };
  // The two bytes looked at are handed out first, then the rest as it comes.
  std::size_t given = 0;
  const TByteSource from = [&](unsigned char* bytes, std::size_t size) -> std::size_t {
    if (given < have) {
      std::size_t n = 0;
      for (; n < size && given < have; ++n) bytes[n] = head[given++];
      return n;
    }
    return ReadSome(fd, bytes, size);
  };
  if (!gzip) {
    std::vector<unsigned char> piece(1 << 16);
    for (std::size_t got; (got = from(piece.data(), piece.size())) != 0;) {
      keepRoom(got, "its data");
      spool.Write(piece.data(), got);
    }
    return spool;
  }
  Gunzip(from, [&](const unsigned char* bytes, std::size_t size) {
    keepRoom(size, "its decompressed data");
    spool.Write(bytes, size);
  });
  return spool;
}

TPipeStream::TPipeStream(int input, const unsigned char* head, std::size_t have)
    : input_(input), gzip_(IsGzip(head, have)), have_(have) {
  for (std::size_t i = 0; i < have && i < sizeof head_; ++i) head_[i] = head[i];
  int ends[2];
  bool made = pipe2(ends, O_CLOEXEC) == 0;
  if (made) {
    read_ = ends[0];
    write_ = ends[1];
    // Only the pump's end: the reader's, opened again by path, blocks as a
    // pipe does.
    made = fcntl(write_, F_SETFL, O_NONBLOCK) == 0 && pipe2(stop_, O_CLOEXEC) == 0;
  }
  if (made) {
    path_ = "/proc/self/fd/" + std::to_string(read_);
    try {
      // Started with the removing signals held, as every helper thread is
      // (TemporaryFiles.h): they reach only the threads that list files.
      const TRemovingSignalsHeld held;
      pump_ = std::thread(&TPipeStream::Pump, this);
    } catch (const std::system_error&) {
      made = false;
    }
  }
  if (!made) {
    // The destructor does not run for a constructor that throws.
    for (int* fd : {&input_, &read_, &write_, &stop_[0], &stop_[1]}) CloseIfOpen(*fd);
    ThrowInterchange("cannot make a pipe and a thread to stream the input through");
  }
}

TPipeStream::~TPipeStream() {
  Stop();
  for (int* fd : {&input_, &read_, &write_, &stop_[0], &stop_[1]}) CloseIfOpen(*fd);
}

void TPipeStream::Stop() {
  if (!pump_.joinable()) return;
  const char byte = 1;
  while (write(stop_[1], &byte, 1) < 0 && errno == EINTR) {
  }
  pump_.join();
}

std::string TPipeStream::Finish(bool toTheEnd) {
  if (toTheEnd && gzip_) {
    // The pump closes its end once the data has ended, the check included.
    unsigned char unread[1 << 16];
    for (;;) {
      const ssize_t got = read(read_, unread, sizeof unread);
      if (got > 0 || (got < 0 && errno == EINTR)) continue;
      break;
    }
  }
  Stop();
  return fault_;
}

void TPipeStream::Pump() {
  // A write into the reader's pipe never raises SIGPIPE, since our own read
  // end stays open; and SIGPIPE is held in this thread from its start all
  // the same, so that no write of this thread can end the process.
  std::size_t given = 0;
  const TByteSource from = [&](unsigned char* bytes, std::size_t size) -> std::size_t {
    if (given < have_) {
      std::size_t n = 0;
      for (; n < size && given < have_; ++n) bytes[n] = head_[given++];
      return n;
    }
    WaitFor(input_, POLLIN, stop_[0]);
    return ReadSome(input_, bytes, size);
  };
  const TByteSink to = [&](const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
      const ssize_t put = write(write_, bytes, size);
      if (put > 0) {
        bytes += put;
        size -= static_cast<std::size_t>(put);
      } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        WaitFor(write_, POLLOUT, stop_[0]);
      } else if (!(put < 0 && errno == EINTR)) {
        throw TStopped{};  // nobody reads any more
      }
    }
  };
  try {
    if (gzip_) {
      Gunzip(from, to);
    } else {
      std::vector<unsigned char> piece(1 << 16);
      for (std::size_t got; (got = from(piece.data(), piece.size())) != 0;) to(piece.data(), got);
    }
  } catch (const TStopped&) {
  } catch (const TInterchangeError& e) {
    fault_ = e.message;
  } catch (const std::bad_alloc&) {
    fault_ = "not enough memory to decompress it";
  }
  // Kept before the end is closed, so that a reader that sees the end
  // early finds the fault.
  CloseIfOpen(write_);
}

std::unique_ptr<TPipeStream> StreamPipe(const std::string& name) {
  struct stat info {};
  if (!ProcFds() || stat(name.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return nullptr;
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowInterchange("cannot open the file");
  unsigned char head[2];
  std::size_t have = 0;
  try {
    for (std::size_t got = 1; have < sizeof head && got != 0; have += got)
      got = ReadSome(fd, head + have, sizeof head - have);
  } catch (const TInterchangeError&) {
    close(fd);
    throw;
  }
  return std::make_unique<TPipeStream>(fd, head, have);
}
