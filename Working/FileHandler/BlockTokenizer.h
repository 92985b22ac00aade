#ifndef TESSEL_FILEHANDLER_BLOCKTOKENIZER_H
#define TESSEL_FILEHANDLER_BLOCKTOKENIZER_H

#include <array>
#include <cstddef>
#include <cstdio>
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

// Thrown by value for every error in a file (FileTools::Error). `message` is
// one of the system's fixed texts, untouched; `line` (1-based) tells where the
// reader stood and is never part of the message.
struct TFileError {
  std::string message;
  const void* stream = nullptr;  // the stream being read or written; informational
  int code = 0;
  int line = 0;

  TFileError(const char* text, const void* on) : message(text), stream(on) {}
  TFileError(std::string text, const void* on) : message(std::move(text)), stream(on) {}
};

// Reads the bracketed block syntax that the network and data set files share:
// tokens, comments, tags and the numbers in them. Every fault in the input
// throws TFileError with the reader's line; nothing is printed. Keywords and
// block names compare without regard to case.
//
// The tokenizer keeps only the token being read between calls, so one object
// may serve any number of inputs, one call at a time; an exception leaves it
// usable.
class TBlockTokenizer {
 public:
  // The longest token the reader accepts; a longer one throws "Token too long".
  static constexpr std::size_t kBufferSize = 1024;

  // ---- Tokens and tags --------------------------------------------------
  // The next token; the empty text at the end of the input.
  std::string GetToken(TBufferedReader& in);
  // The same without a copy: a zero-terminated view into this object, valid
  // until the next call that reads. Row loops convert most tokens on the spot.
  std::string_view ScanToken(TBufferedReader& in);
  // Skips the rest of a comment whose "/*" was read, nested comments included.
  void SkipComment(TBufferedReader& in);
  // The next tag. `blockdef` names the enclosing block (null outside every
  // block); `inside` reads the next item of a bracket that is still open.
  // Version marks outside inside mode are consumed and never returned.
  Tag ReadTag(const char* blockdef, TBufferedReader& in, bool inside);
  // As ReadTag, for a caller that has scanned the tag's first token already.
  Tag ReadTagFrom(std::string_view first, const char* blockdef, TBufferedReader& in, bool inside);

  // Returns the tag's name, which the caller passes as `blockdef` for the
  // block's content. `expected` may be null: any plain tag is then accepted.
  std::string ExpectBlockStart(const Tag& tag, TBufferedReader& in, const char* expected);
  void ExpectEnd(const Tag& tag, TBufferedReader& in);

  // ---- Typed settings ---------------------------------------------------
  // The tag's value. With `required` the value must equal it (without regard
  // to case) and the result is empty.
  std::string ReadString(const Tag& tag, TBufferedReader& in, const char* s,
                         const char* required = nullptr);
  long ReadInteger(const Tag& tag, TBufferedReader& in, const char* s);
  double ReadNumber(const Tag& tag, TBufferedReader& in, const char* s);
  double ReadNumberToken(const Tag& tag, TBufferedReader& in);
  // A leading integer as "%ld" scans it; what follows it is ignored.
  long ParseInteger(TBufferedReader& in, std::string_view text);
  // A leading number (sign, digits with an optional point, optional exponent),
  // correctly rounded like strtod; what follows it is ignored.
  double ParseNumber(TBufferedReader& in, std::string_view text);
  // The number ParseNumber gives for `token` when it is a short plain
  // decimal (at most 19 significant digits, 22 decimals, no exponent, and
  // its value then below 2^53 in units of its last decimal); false, leaving
  // `value` alone, for any other text, which then needs ParseNumber.
  static bool ParsePlainNumber(std::string_view token, double& value);
  // The same for the number at the start of `text`, which may go on past
  // the token: its length, or 0 where ParsePlainNumber would give false for
  // the token that starts `text`.
  static std::size_t ParsePlainPrefix(std::string_view text, double& value);

  // Throws TFileError with `text` as its message and the reader's line.
  [[noreturn]] static void ThrowAt(const TBufferedReader& in, std::string text);

 private:
  // The token being read, zero-terminated, so it has room for one more.
  std::array<char, kBufferSize + 1> buffer{};
};

#endif
