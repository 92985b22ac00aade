#include "BlockTokenizer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Assertion.h"
#include "StrCaseCmp.h"
#include "TextForm.h"

// The block syntax, byte by byte:
//
//   separator  every byte outside "!".."~", and ","     (only separates tokens)
//   special    [ ] / * = < >                           (a token of one byte)
//   word       every other byte                        (a maximal run is a token)
//   "[~"       end-tag opener, one token
//   "/*"       opens a comment up to the matching "*/"; comments nest and may
//              start anywhere a token may, also inside a word, which ends there
//
//   tag       = "[" keyword "]"                        TAG_PLAIN
//             | "[" keyword "=" value "]"              TAG_VALUE
//             | "[" item item ... "]"                  first item, then "inside" reads
//             | "[~" name "]"                          TAG_END (name = enclosing block)
//             | word                                   TAG_TOKEN
//             | end of input outside every block       TAG_END
//   item      = keyword | keyword "=" value
//   "[FormatVersion = v]" alone in its bracket, outside inside mode, is consumed
//   wherever it stands (v <= 1.0).
//
// Between a keyword or value and what follows it inside the brackets only
// separators may stand: the reader looks at raw bytes there, so a comment in
// that place is taken as a further item.

// ---- Tokens ----------------------------------------------------------------

void TBlockTokenizer::ThrowAt(const TBufferedReader& in, std::string text) {
  TFileError error(std::move(text), &in);
  error.line = in.Line();  // beside the message, never in it
  throw error;
}

std::string TBlockTokenizer::GetToken(TBufferedReader& in) { return std::string(ScanToken(in)); }

// The token lands in `buffer`, zero-terminated; the view stays valid until the
// next scan. Words are copied from the reader's buffer in runs, not byte by
// byte: this is the inner loop of every data set file.
std::string_view TBlockTokenizer::ScanToken(TBufferedReader& in) {
  for (;;) {
    const int c = SkipSeparators(in);
    if (c == EOF) {
      // Empty, yet still a view into the zero-terminated buffer: callers
      // compare the token as a C string, an end tag's missing name too.
      buffer[0] = '\0';
      return {buffer.data(), 0};
    }
    if (IsSpecial(c)) {
      const int d = in.Get();
      if (d != EOF) {
        if (c == '/' && d == '*') {
          SkipComment(in);
          continue;
        }
        if (c == '[' && d == '~') {
          buffer[0] = '[';
          buffer[1] = '~';
          buffer[2] = '\0';
          return {buffer.data(), 2};
        }
        in.Unget();
      }
      buffer[0] = static_cast<char>(c);
      buffer[1] = '\0';
      return {buffer.data(), 1};
    }

    std::size_t n = 0;
    buffer[n++] = static_cast<char>(c);
    for (;;) {
      const std::string_view rest = in.Buffered();
      std::size_t k = 0;
      while (k < rest.size() && ClassOf(rest[k]) == kWord) ++k;
      // Checked before copying: a longer token never touches memory past the buffer.
      if (k > kBufferSize - n) ThrowAt(in, "Token too long");
      std::memcpy(buffer.data() + n, rest.data(), k);
      n += k;
      in.Skip(k);
      if (k < rest.size()) break;
      const int d = in.Get();  // refills the reader's buffer
      if (d == EOF) break;
      if (ClassOf(d) != kWord) {
        in.Unget();
        break;
      }
      if (n == kBufferSize) ThrowAt(in, "Token too long");
      buffer[n++] = static_cast<char>(d);
    }
    buffer[n] = '\0';
    // A separator that ends the word is consumed, a special byte is not.
    const int d = in.Get();
    if (d != EOF && IsSpecial(d)) in.Unget();
    return {buffer.data(), n};
  }
}

// Input decides how deep comments nest, so depth is a counter, not recursion.
void TBlockTokenizer::SkipComment(TBufferedReader& in) {
  int depth = 1, prev = ' ';
  for (;;) {
    const int c = in.Get();
    if (c == EOF) ThrowAt(in, "Unexpected end of file during comment");
    if (prev == '*' && c == '/') {
      if (--depth == 0) return;
      prev = '*';  // back outside, the nested opener's '*' counts: "*//" closes both
    } else if (prev == '/' && c == '*') {
      ++depth;
      prev = ' ';
    } else {
      prev = c;
    }
  }
}

// ---- Tags ------------------------------------------------------------------

Tag TBlockTokenizer::ReadTag(const char* blockdef, TBufferedReader& in, bool inside) {
  return ReadTagFrom(ScanToken(in), blockdef, in, inside);
}

// `s` is the tag's first token, already read (a view into `buffer`).
Tag TBlockTokenizer::ReadTagFrom(std::string_view s, const char* blockdef, TBufferedReader& in,
                                 bool inside) {
  using tessel::strcasecmp;
  Tag tag;
  for (;;) {  // once more after each version mark
    if (s.empty()) {
      // Inside mode means a bracket is still open, so the end is never a
      // block end there.
      if (blockdef == nullptr && !inside) return tag;  // TAG_END
      ThrowAt(in, "Unexpected end of file");
    }
    if (inside || s == "[") {
      std::string keyword(inside ? s : ScanToken(in));
      if (keyword.empty()) ThrowAt(in, "Unexpected end of file");
      if (IsSpecial(keyword[0])) ThrowAt(in, "Unexpected special character");
      const int c = SkipSeparators(in);
      if (c == EOF) ThrowAt(in, "Unexpected end of file");
      if (c != '=') {
        if (c != ']') in.Unget();
        tag.kind = TAG_PLAIN;
        tag.name = std::move(keyword);
        tag.more = c != ']';
        return tag;
      }
      std::string value(ScanToken(in));
      if (value.empty()) ThrowAt(in, "Unexpected end of file");
      if (IsSpecial(value[0])) ThrowAt(in, "Unexpected special character");
      const int c2 = SkipSeparators(in);
      if (c2 == EOF) ThrowAt(in, "Unexpected end of file");
      if (c2 == ']' && !inside && strcasecmp(keyword.c_str(), "FORMATVERSION") == 0) {
        if (ParseNumber(in, value) > 1.0) ThrowAt(in, "Illegal Format Version");
        s = ScanToken(in);
        continue;
      }
      if (c2 != ']') in.Unget();
      tag.kind = TAG_VALUE;
      tag.name = std::move(keyword);
      tag.value = std::move(value);
      tag.more = c2 != ']';
      return tag;
    }
    if (s == "[~") {
      const std::string_view name = ScanToken(in);  // zero-terminated in `buffer`
      if (blockdef == nullptr || strcasecmp(name.data(), blockdef) != 0)
        ThrowAt(in, "Unexpected End Tag");
      if (ScanToken(in) != "]") ThrowAt(in, "Expected ']'");
      return tag;  // TAG_END
    }
    // A stray "]" closes nothing; as a token it would only hide the fault.
    if (s == "]") ThrowAt(in, "Unexpected ']'");
    tag.kind = TAG_TOKEN;
    tag.name = std::string(s);
    return tag;
  }
}

std::string TBlockTokenizer::ExpectBlockStart(const Tag& tag, TBufferedReader& in,
                                              const char* expected) {
  using tessel::strcasecmp;
  if (expected != nullptr) {
    if (tag.kind != TAG_PLAIN || strcasecmp(tag.name.c_str(), expected) != 0)
      ThrowAt(in, "[" + std::string(expected) + "] expected");
  } else if (tag.kind != TAG_PLAIN) {
    ThrowAt(in, "start of block expected");
  }
  return tag.name;
}

void TBlockTokenizer::ExpectEnd(const Tag& tag, TBufferedReader& in) {
  if (tag.kind != TAG_END) ThrowAt(in, "End Tag expected");
}

// ---- Typed settings --------------------------------------------------------

std::string TBlockTokenizer::ReadString(const Tag& tag, TBufferedReader& in, const char* s,
                                        const char* required) {
  using tessel::strcasecmp;
  if (tag.kind != TAG_VALUE || strcasecmp(tag.name.c_str(), s) != 0)
    ThrowAt(in, "[" + std::string(s) + " = <string>] expected" + tag.name);
  if (required == nullptr) return tag.value;
  if (strcasecmp(tag.value.c_str(), required) != 0)
    ThrowAt(in, "[" + std::string(s) + " = " + required + "] expected");
  return {};
}

long TBlockTokenizer::ReadInteger(const Tag& tag, TBufferedReader& in, const char* s) {
  using tessel::strcasecmp;
  if (tag.kind != TAG_VALUE || strcasecmp(tag.name.c_str(), s) != 0)
    ThrowAt(in, "[" + std::string(s) + " = <integer>] expected");
  return ParseInteger(in, tag.value);
}

double TBlockTokenizer::ReadNumber(const Tag& tag, TBufferedReader& in, const char* s) {
  using tessel::strcasecmp;
  if (tag.kind != TAG_VALUE || strcasecmp(tag.name.c_str(), s) != 0)
    ThrowAt(in, "[" + std::string(s) + " = <number>] expected");
  return ParseNumber(in, tag.value);
}

double TBlockTokenizer::ReadNumberToken(const Tag& tag, TBufferedReader& in) {
  if (tag.kind != TAG_TOKEN) ThrowAt(in, "Token (number) expected");
  return ParseNumber(in, tag.name);
}

// As "%ld" scans: blanks, one optional sign, decimal digits. A value beyond
// long is refused rather than clipped, since no count in a file may be clipped
// silently.
long TBlockTokenizer::ParseInteger(TBufferedReader& in, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* digits = p;
  if (digits < end && (*digits == '+' || *digits == '-')) ++digits;
  if (digits == end || !std::isdigit(static_cast<unsigned char>(*digits)))
    ThrowAt(in, "integer-expected");
  if (*p == '+') ++p;  // from_chars takes a minus only
  long value = 0;
  const auto result = std::from_chars(p, end, value);
  if (result.ec == std::errc::result_out_of_range) ThrowAt(in, "integer out of range");
  return value;
}

// The scan accepts what "%f" takes for a number: one optional sign, digits
// with an optional point, an optional exponent; never "inf", "nan" or hex.
// from_chars converts exactly as strtod does, minus a leading '+', and leaves
// the value alone out of range, where strtod's infinity or zero is taken.
namespace {

// Short plain decimals ("0.123456", "-42"), the bulk of every data set file,
// without the general conversion: a mantissa of at most 2^53 and a power of
// ten of at most 10^22 are both exact doubles, so one IEEE division (or the
// mantissa alone) is the correctly rounded value, as strtod gives it.
// Null, leaving the text to the general conversion, for anything else: more
// than 19 digits, an exponent, no digit at all. Otherwise where the number
// ends: the end of the text, or a byte that is neither a digit nor an
// exponent mark.
const char* ParsePlainDecimal(const char* p, const char* end, double& value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  // At most 19 digits in all, leading zeros too, so that the mantissa
  // cannot overflow: a longer text takes the general way.
  const char* const limit = p + std::min<std::ptrdiff_t>(end - p, 19);
  std::uint64_t mantissa = 0;
  const char* const whole = p;
  for (unsigned digit; p < limit && (digit = static_cast<unsigned>(*p) - '0') <= 9; ++p)
    mantissa = mantissa * 10 + digit;
  const bool wholeDigits = p != whole;
  int fraction = 0;
  if (p < end && *p == '.') {
    const char* const first = ++p;
    const char* const last = std::min(end, limit + 1);  // the point is no digit
    for (unsigned digit; p < last && (digit = static_cast<unsigned>(*p) - '0') <= 9; ++p)
      mantissa = mantissa * 10 + digit;
    fraction = static_cast<int>(p - first);
    if (!wholeDigits && fraction == 0) return nullptr;
  } else if (!wholeDigits) {
    return nullptr;
  }
  // The number ends here, as the general conversion ends it, unless more
  // digits or an exponent follow.
  if (p < end && (static_cast<unsigned>(*p) - '0' <= 9 || *p == 'e' || *p == 'E')) return nullptr;
  if (mantissa > (std::uint64_t{1} << 53) || fraction > 22) return nullptr;
  const double m = static_cast<double>(mantissa);
  const double v = fraction == 0 ? m : m / kPowers[fraction];
  value = negative ? -v : v;
  return p;
}

}  // namespace

bool TBlockTokenizer::ParsePlainNumber(std::string_view token, double& value) {
  return ParsePlainDecimal(token.data(), token.data() + token.size(), value) != nullptr;
}

std::size_t TBlockTokenizer::ParsePlainPrefix(std::string_view text, double& value) {
  const char* const end = ParsePlainDecimal(text.data(), text.data() + text.size(), value);
  return end == nullptr ? 0 : static_cast<std::size_t>(end - text.data());
}

namespace {

// isspace in the "C" locale, inline: this runs once per number read.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

double TBlockTokenizer::ParseNumber(TBufferedReader& in, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && IsSpace(*p)) ++p;
  const bool plus = p < end && *p == '+';
  if (plus) ++p;
  const char* q = p;
  if (!plus && q < end && *q == '-') ++q;
  if (q == end || !(std::isdigit(static_cast<unsigned char>(*q)) || *q == '.'))
    ThrowAt(in, "number-expected");
  double value = 0.0;
  if (ParsePlainDecimal(p, end, value) != nullptr) return value;
  const auto result = std::from_chars(p, end, value);
  if (result.ec == std::errc::invalid_argument) ThrowAt(in, "number-expected");
  if (result.ec == std::errc::result_out_of_range) {
    const std::string number(p, result.ptr);
    value = std::strtod(number.c_str(), nullptr);
  }
  return value;
}
