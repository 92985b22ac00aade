#include "BufferedReader.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Assertion.h"

namespace {

// A file of this size or smaller is read in one go; bigger ones stream
// through a buffer of this size.
constexpr std::size_t kReadBuffer = std::size_t{1} << 20;

}  // namespace

// ---- TBufferedReader -------------------------------------------------------

// The open file: a regular file is read with pread at each reader's own
// offset, so that the readers of one file's chunks share it; anything else
// (a pipe) is read in order through stdio, as only one reader reads it.
struct TBufferedReader::TSource {
  struct TCloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, TCloseFile> file;
  bool regular = false;

  // Up to `n` bytes at `offset`; fewer only at the end of the file (or on a
  // read error, which reads as the end, as fread's did).
  std::size_t Read(char* to, std::size_t n, long long offset) const {
    if (!regular) return std::fread(to, 1, n, file.get());
    std::size_t done = 0;
    while (done < n) {
      const ssize_t got = pread(fileno(file.get()), to + done, n - done,
                                static_cast<off_t>(offset + static_cast<long long>(done)));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }
};

TBufferedReader::TBufferedReader(std::string_view text)
    : buf_(text.begin(), text.end()),
      end_(text.size()),
      size_(static_cast<long long>(text.size())) {}

TBufferedReader::~TBufferedReader() = default;

void TBufferedReader::TakeUp(TBuffer&& buffer, std::size_t bufferSize) {
  // The size the default reader would take, or the one asked for; the
  // buffer is cut or grown to it (neither frees nor clears).
  const auto want = static_cast<unsigned long long>(std::min<long long>(size_, kReadBuffer)) + 2;
  std::size_t wanted = static_cast<std::size_t>(std::min<unsigned long long>(want, kReadBuffer));
  if (bufferSize != 0) wanted = std::min(wanted, std::max<std::size_t>(bufferSize, 2));
  buf_ = std::move(buffer);
  buf_.resize(wanted);
}

std::unique_ptr<TBufferedReader> TBufferedReader::Open(const char* fileName, TBuffer&& buffer,
                                                       std::size_t bufferSize) {
  std::unique_ptr<TBufferedReader> in = Open(fileName, std::size_t{1});
  if (!in) return nullptr;
  in->TakeUp(std::move(buffer), bufferSize);
  return in;
}

std::unique_ptr<TBufferedReader> TBufferedReader::Share(const TBufferedReader& other,
                                                        TBuffer&& buffer, std::size_t bufferSize) {
  if (!other.file_) return nullptr;
  std::unique_ptr<TBufferedReader> in(new TBufferedReader());
  in->file_ = other.file_;
  in->size_ = other.size_;
  in->TakeUp(std::move(buffer), bufferSize);
  return in;
}

std::unique_ptr<TBufferedReader> TBufferedReader::Open(const char* fileName,
                                                       std::size_t bufferSize) {
  auto source = std::make_shared<TSource>();
  source->file.reset(std::fopen(fileName, "rb"));
  if (!source->file) return nullptr;
  struct stat info {};
  // A folder opens on some systems and then fails on the first read.
  if (fstat(fileno(source->file.get()), &info) != 0 || S_ISDIR(info.st_mode)) return nullptr;
  source->regular = S_ISREG(info.st_mode);
  std::unique_ptr<TBufferedReader> in(new TBufferedReader());
  in->size_ = source->regular ? static_cast<long long>(info.st_size)
                              : std::numeric_limits<long long>::max();
  // One byte more than the file, so that a small file is read by one call and
  // the next call sees the end; never more than the streaming buffer.
  const auto want =
      static_cast<unsigned long long>(std::min<long long>(in->size_, kReadBuffer)) + 2;
  const std::size_t size =
      bufferSize != 0 ? std::max<std::size_t>(bufferSize, 2)  // one kept byte plus one new
                      : static_cast<std::size_t>(std::min<unsigned long long>(want, kReadBuffer));
  in->buf_.resize(size);
  in->file_ = std::move(source);
  return in;
}

int TBufferedReader::Refill() {
  if (!file_) return EOF;
  // Keep the last byte in front of the new ones, so that Unget() can step
  // back over a refill.
  std::size_t keep = 0;
  if (end_ > 0) {
    buf_[0] = buf_[end_ - 1];
    base_ += static_cast<long long>(end_ - 1);
    keep = 1;
  }
  const long long at = base_ + static_cast<long long>(keep);
  std::size_t room = buf_.size() - keep;
  if (limit_ >= 0 && limit_ < size_) {
    room = static_cast<std::size_t>(
        std::min<long long>(static_cast<long long>(room), std::max(limit_ - at, 0LL)));
    if (room == 0) {
      end_ = keep;
      pos_ = keep;
      pastLimit_ = true;
      return EOF;
    }
  }
  const std::size_t n = file_->Read(buf_.data() + keep, room, at);
  end_ = keep + n;
  pos_ = keep;
  if (n == 0) return EOF;
  return Get();
}

long long TBufferedReader::LineStartFrom(long long at) const {
  if (!file_ || !file_->regular || at >= size_) return size_;
  if (at <= 0) return 0;
  // A line is usually short: a small stretch at a time.
  char block[4096];
  for (long long from = at - 1; from < size_;) {
    const std::size_t n = file_->Read(block, sizeof block, from);
    if (n == 0) break;
    const void* newline = std::memchr(block, '\n', n);
    if (newline != nullptr)
      return from + (static_cast<const char*>(newline) - block) + 1;
    from += static_cast<long long>(n);
  }
  return size_;
}

void TBufferedReader::Unget() {
  TS_ASSERT(pos_ > 0);
  --pos_;
  if (buf_[pos_] == '\n') --line_;
}

void TBufferedReader::Seek(long long offset) {
  offset = std::max(offset, 0LL);
  if (!file_) {
    pos_ = static_cast<std::size_t>(std::min(offset, size_));
    return;
  }
  // Within the buffer: no need to read again.
  if (offset >= base_ && offset <= base_ + static_cast<long long>(end_)) {
    pos_ = static_cast<std::size_t>(offset - base_);
    return;
  }
  // A regular file is read at base_; a pipe cannot move.
  if (!file_->regular) std::fseek(file_->file.get(), static_cast<long>(offset), SEEK_SET);
  base_ = offset;
  pos_ = end_ = 0;
}
