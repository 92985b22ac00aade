#ifndef TESSEL_FILEHANDLER_BLOCKTOKENIZER_H
#define TESSEL_FILEHANDLER_BLOCKTOKENIZER_H

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "BufferedReader.h"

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
