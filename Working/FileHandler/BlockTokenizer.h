#ifndef TESSEL_FILEHANDLER_BLOCKTOKENIZER_H
#define TESSEL_FILEHANDLER_BLOCKTOKENIZER_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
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
  // A reader over a copy of `text`.
  explicit TBufferedReader(std::string_view text);
  // Opens `fileName` for reading; null when it cannot be opened (or is a
  // folder). `bufferSize` bytes are read at a time (0: the default of 1 MiB,
  // less for a smaller file; tests pass tiny sizes to exercise refills).
  static std::unique_ptr<TBufferedReader> Open(const char* fileName,
                                               std::size_t bufferSize = 0);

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

  // The bytes from the next one to the end of what is buffered now, for
  // scanners that look ahead; Skip(n) consumes n of them, which must hold no
  // newline. Empty at the end of the buffer: Get() refills.
  std::string_view Buffered() const { return {buf_.data() + pos_, end_ - pos_}; }
  void Skip(std::size_t n) { pos_ += n; }

 private:
  TBufferedReader() = default;
  int Refill();

  struct TCloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, TCloseFile> file_;  // null for a text in memory
  std::vector<char> buf_;
  std::size_t pos_ = 0;  // next byte in buf_
  std::size_t end_ = 0;  // bytes in use in buf_
  long long base_ = 0;   // input offset of buf_[0]
  long long size_ = 0;
  int line_ = 1;
};

// One tag of the block syntax, as the tag reader returns it and the tag writers
// take it. `name` and `value` are empty where the tag has none (tokens are never
// empty, so an empty text is never a real name).
struct Tag {
  int kind = 0;
  std::string name;
  std::string value;
  bool more = false;  // the bracket is still open: items follow before its "]"
};

enum {
  TAG_END = 0,
  TAG_TOKEN = 1,
  TAG_PLAIN = 2,
  TAG_VALUE = 3,
  TAG_FORMAT_VERSION = 5,
};

#endif
