#ifndef TESSEL_FILEHANDLER_BUFFEREDREADER_H
#define TESSEL_FILEHANDLER_BUFFEREDREADER_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads a text through a large buffer that is refilled as reading goes on, so a
// file far bigger than memory streams through. Either a file or a text held in
// memory (tests, small inputs).
//
// Get() hands out the bytes as 0..255, or EOF at the end; a byte 0xFF is
// therefore an ordinary byte and never the end. One step of Unget() is always
// possible after a Get() that returned a byte (never after EOF). Line() is 1
// plus the newlines read so far.
class TBufferedReader {
 public:
  // Bytes that nobody reads before the file's bytes are put there: made
  // without clearing them, which for a 1 MiB buffer per chunk was a good part
  // of reading a small file.
  template <class T>
  struct TUncleared : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = TUncleared<U>;
    };
    TUncleared() = default;
    template <class U>
    TUncleared(const TUncleared<U>&) {}
    template <class U>
    void construct(U* p) {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
      ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
  };
  using TBuffer = std::vector<char, TUncleared<char>>;

  // A reader over a copy of `text`.
  explicit TBufferedReader(std::string_view text);
  // Opens `fileName` for reading; null when it cannot be opened (or is a
  // folder). `bufferSize` bytes are read at a time (0: the default of 1 MiB,
  // less for a smaller file; tests pass tiny sizes to exercise refills).
  static std::unique_ptr<TBufferedReader> Open(const char* fileName, std::size_t bufferSize = 0);
  // The same, reading into `buffer` (whose bytes are of no account) when it
  // is large enough: a reader opened for each chunk of a file then neither
  // allocates nor clears a buffer of its own. TakeBuffer gives it back.
  // `bufferSize` (0: the default) bounds the bytes read at a time, so that
  // a reader of a short stretch of a file reads little more than that.
  static std::unique_ptr<TBufferedReader> Open(const char* fileName, TBuffer&& buffer,
                                               std::size_t bufferSize = 0);
  TBuffer TakeBuffer() { return std::move(buf_); }
  // A further reader of the file `other` reads (not of a text in memory),
  // from its start, through `buffer` as above. It shares the open file:
  // readers of a file's chunks neither open it again nor move a common file
  // position, as a regular file is read at each reader's own offset. Null
  // for a text in memory.
  static std::unique_ptr<TBufferedReader> Share(const TBufferedReader& other, TBuffer&& buffer,
                                                std::size_t bufferSize = 0);
  // The first offset at or after `at` that starts a line (follows a "\n"),
  // or Size() when none does, looked up in the file without moving this
  // reader. Size() for a pipe or a text in memory.
  long long LineStartFrom(long long at) const;

  TBufferedReader(const TBufferedReader&) = delete;
  TBufferedReader& operator=(const TBufferedReader&) = delete;
  ~TBufferedReader();

  int Get() {
    if (pos_ < end_) {
      const unsigned char c = static_cast<unsigned char>(buf_[pos_++]);
      if (c == '\n') ++line_;
      return c;
    }
    return Refill();
  }
  void Unget();
  int Line() const { return line_; }

  // Offset of the next byte from the start of the input.
  long long Tell() const { return base_ + static_cast<long long>(pos_); }
  // Moves to `offset` bytes from the start; past the end, reading yields EOF.
  // Lines are counted on from the current count: they are not recounted.
  void Seek(long long offset);
  // Total size of the input in bytes; LLONG_MAX when unknown (a pipe).
  long long Size() const { return size_; }
  // From now on the input reads as if it ended at `offset` (a file only):
  // Get() gives EOF there, and PastLimit() tells that a read met the limit
  // rather than the true end. A reader that guesses where to start stops
  // there instead of following a long comment to its end. Size() and
  // LineStartFrom() still see the whole input.
  void Limit(long long offset) { limit_ = offset; }
  bool PastLimit() const { return pastLimit_; }

  // The bytes from the next one to the end of what is buffered now, for
  // scanners that look ahead; Skip(n) consumes n of them, which must hold no
  // newline. Empty at the end of the buffer: Get() refills.
  std::string_view Buffered() const { return {buf_.data() + pos_, end_ - pos_}; }
  void Skip(std::size_t n) { pos_ += n; }
  // Consumes n buffered bytes, newlines too, without counting them: Line()
  // is wrong from here on. For scanners that only count what they pass.
  void SkipUncounted(std::size_t n) { pos_ += n; }

 private:
  TBufferedReader() = default;
  int Refill();

  struct TSource;
  // Adopts `buffer`, sized as Open sizes it.
  void TakeUp(TBuffer&& buffer, std::size_t bufferSize);
  std::shared_ptr<const TSource> file_;  // null for a text in memory
  TBuffer buf_;
  std::size_t pos_ = 0;  // next byte in buf_
  std::size_t end_ = 0;  // bytes in use in buf_
  long long base_ = 0;   // input offset of buf_[0]
  long long size_ = 0;
  long long limit_ = -1;  // none
  bool pastLimit_ = false;
  int line_ = 1;
};

#endif
