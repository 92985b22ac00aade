// The text form of TKQstructure:
//
//   structure := word | "(" word { ":" word structure } ")"
//   word      := printable characters ("!" .. "~") other than "(", ")", ":";
//                a ":" after the first character belongs to the word
//
// Every other byte separates tokens. Numbers are read with the C conversions.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Assertion.h"
#include "KQML.h"
#include "StrCaseCmp.h"

namespace {

constexpr const char* kSpecials = "():";

bool IsPrintable(unsigned char c) { return c >= '!' && c <= '~'; }

bool IsSpecial(unsigned char c, const char* specials) {
  // strchr would also find the terminating zero, hence the explicit test.
  return specials != nullptr && c != 0 && std::strchr(specials, c) != nullptr;
}

[[noreturn]] void ThrowError(TKQstructure* error) { throw TKQstructure::Error(error); }

[[noreturn]] void ThrowMalformed() { ThrowError(MakeError("invalid-message")); }

void CheckToken(const std::string& token) {
  if (token.empty() || IsSpecial(static_cast<unsigned char>(token[0]), kSpecials)) {
    std::fputs("special character unexpected\n", stderr);
    ThrowMalformed();
  }
}

// Depth is bounded by the reader, so recursion here stays shallow for any
// structure that was read.
void AppendText(const TKQstructure& s, std::string& out) {
  if (s.count == 0) {
    out += s.head;
    return;
  }
  out += '(';
  out += s.head;
  for (int i = 0; i < s.count; ++i) {
    out += " :";
    out += s.pairs[i].keyword;
    out += ' ';
    AppendText(*s.pairs[i].value, out);
  }
  out += ')';
}

// The count that sscanf would return for "%ld": 1 when a number was read.
// strtol reads the same subject sequence and, unlike sscanf, defines what
// happens out of range, which we count as nothing read.
int ReadLong(const char* text, long* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE) return 0;
  *value = v;
  return 1;
}

// As ReadLong for "%lf". Only overflow fails: an underflowing text still
// reads as the nearest tiny value or zero, as it does with sscanf.
int ReadDouble(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || (errno == ERANGE && std::isinf(v))) return 0;
  *value = v;
  return 1;
}

}  // namespace

TKQstructure::Error::Error(TKQstructure* takenOver) : error(takenOver) {}

TKQstructure::Error::Error(const Error& other)
    : error(other.error ? std::make_unique<TKQstructure>(*other.error) : nullptr) {}

TKQstructure::Error& TKQstructure::Error::operator=(const Error& other) {
  if (this != &other) {
    error = other.error ? std::make_unique<TKQstructure>(*other.error) : nullptr;
  }
  return *this;
}

void TKQstructure::Print() const {
  std::string text;
  AppendText(*this, text);
  std::fputs(text.c_str(), stdout);
}

void TKQstructure::PrintLine() const {
  Print();
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string TKQstructure::NextToken(const char*& cursor, const char* specials) {
  const auto at = [&cursor] { return static_cast<unsigned char>(*cursor); };
  while (*cursor != '\0' && !IsPrintable(at())) ++cursor;
  if (*cursor == '\0') return std::string();
  if (IsSpecial(at(), specials)) return std::string(1, *cursor++);
  const char* start = cursor++;
  while (IsPrintable(at()) && (*cursor == ':' || !IsSpecial(at(), specials))) ++cursor;
  return std::string(start, cursor);
}

TKQstructure* TKQstructure::ParseStructure(const char*& cursor) {
  // The lists still open, innermost last, each with the keyword its next
  // value goes under. A loop over this stack rather than recursion, because
  // the input decides how deep it gets.
  struct OpenList {
    std::unique_ptr<TKQstructure> list;
    std::string keyword;
  };
  std::vector<OpenList> open;
  for (;;) {
    // A value is due: a word, or "(" opening a list.
    std::unique_ptr<TKQstructure> value;
    std::string token = NextToken(cursor, kSpecials);
    if (token != "(") {
      CheckToken(token);
      value = std::make_unique<TKQstructure>(token.c_str());
    } else {
      if (open.size() == static_cast<std::size_t>(kMaxNesting)) {
        std::unique_ptr<TKQstructure> error(MakeError("invalid-message"));
        error->SetInteger("nesting-limit", kMaxNesting);
        ThrowError(error.release());
      }
      token = NextToken(cursor, kSpecials);
      CheckToken(token);
      open.push_back({std::make_unique<TKQstructure>(token.c_str()), std::string()});
    }
    // Store finished values and close lists until a keyword calls for the
    // next value.
    for (;;) {
      if (value) {
        if (open.empty()) return value.release();
        open.back().list->SetValue(open.back().keyword.c_str(), value.release());
      }
      token = NextToken(cursor, kSpecials);
      if (token == ")") {
        value = std::move(open.back().list);
        open.pop_back();
      } else if (token == ":") {
        token = NextToken(cursor, kSpecials);
        CheckToken(token);
        const TKQstructure& list = *open.back().list;
        if (list.count == kMaxPairs && list.Find(token.c_str()) == nullptr) {
          std::unique_ptr<TKQstructure> error(MakeError("invalid-message"));
          error->SetInteger("pair-limit", kMaxPairs);
          ThrowError(error.release());
        }
        open.back().keyword = std::move(token);
        break;
      } else {
        ThrowMalformed();
      }
    }
  }
}

TKQstructure* TKQstructure::ParseMessage(const char*& cursor) {
  std::unique_ptr<TKQstructure> message(ParseStructure(cursor));
  if (!NextToken(cursor, "").empty()) ThrowMalformed();
  return message.release();
}

std::string TKQstructure::JoinArguments(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    joined += argv[i];
    joined += ' ';
  }
  return joined;
}

TKQstructure* TKQstructure::GetRequired(const char* keyword) const {
  TKQstructure* value = Find(keyword);
  if (value == nullptr) {
    std::unique_ptr<TKQstructure> error(MakeError("invalid-message"));
    error->SetString("expected", keyword);
    ThrowError(error.release());
  }
  return value;
}

void TKQstructure::Expect(const char* keyword, const char* expected) const {
  const TKQstructure* value = GetRequired(keyword);
  if (expected == nullptr || *expected == '\0') return;
  using tessel::strcasecmp;
  if (strcasecmp(value->head.c_str(), expected) == 0) return;
  std::unique_ptr<TKQstructure> error(MakeError("invalid-message"));
  error->SetString("tag", keyword);
  error->SetString("expected-value", expected);
  ThrowError(error.release());
}

bool TKQstructure::ToBoolean(const char* text) {
  using tessel::strcasecmp;
  if (strcasecmp(text, "TRUE") == 0) return true;
  if (strcasecmp(text, "FALSE") == 0) return false;
  std::unique_ptr<TKQstructure> error(MakeError("type-error"));
  error->SetString("expected", "boolean");
  ThrowError(error.release());
}

long TKQstructure::ToInteger(const char* text) {
  long value = 0;
  if (ReadLong(text, &value) != 1) {
    std::unique_ptr<TKQstructure> error(MakeError("invalid-message"));
    error->SetString("integer-expected", text);
    ThrowError(error.release());
  }
  return value;
}

double TKQstructure::ToReal(const char* text) {
  double value = 0.0;
  if (ReadDouble(text, &value) != 1) {
    std::unique_ptr<TKQstructure> error(MakeError("invalid-message"));
    error->SetString("number-expected", text);
    ThrowError(error.release());
  }
  return value;
}

long TKQstructure::ScanInteger(const char* text) {
  long value = 0;
  const int err = ReadLong(text, &value);
  TS_ASSERT(err == 1);
  return value;
}

double TKQstructure::ScanReal(const char* text) {
  double value = 0.0;
  const int err = ReadDouble(text, &value);
  TS_ASSERT(err == 1);
  return value;
}
