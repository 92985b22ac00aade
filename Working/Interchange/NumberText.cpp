/*
 * Converts between numbers and their text without regard to the locale's decimal sign for ordinary
 * values. Reading trims the text, sorts out missing values, and accepts a number only when the
 * whole text belongs to it; the result tells missing, malformed and infinite apart, so that each
 * caller can choose what to refuse.
 */
#include "NumberText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // A carriage return is dropped at the end only, where files with CR LF line ends leave one.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Only `a` is lowered, so `b` must be given in lower case.
bool EqualNoCase(std::string_view a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

void AppendNumber(std::string& out, double value) {
  char text[64];
  // Without a precision, to_chars gives the shortest text that reads back to the same double, at
  // most 24 characters.
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

TNumberParse ParseNumberText(std::string_view text, double& value) {
  text = Trim(text);
  // Empty text is missing, not zero. Leaving here also makes the look at the first character below
  // valid.
  if (text.empty() || EqualNoCase(text, "na") || EqualNoCase(text, "nan")) return TNumberParse::Missing;
  std::string_view digits = text;
  // from_chars takes no "+"; a sign after it would make "+-1" a number.
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return TNumberParse::NotANumber;
  }
  const char* first = digits.data();
  const char* last = first + digits.size();
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  // Refuses trailing text such as "1x". A number out of range passes, since from_chars still moves
  // its pointer past all the digits.
  if (result.ptr != last) return TNumberParse::NotANumber;
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars gives no value here; strtod rounds a tiny one to a subnormal
    // or zero as the C conversion does, and a huge one to infinity.
    const std::string copy(digits);
    errno = 0;
    // strtod needs a terminated string, hence the copy. "1e999" becomes infinity and is refused
    // below as NotFinite; "1e-999" becomes 0 and counts as a number.
    value = std::strtod(copy.c_str(), nullptr);
  } else if (result.ec != std::errc()) {
    return TNumberParse::NotANumber;
  }
  // Catches the spellings that the word test above lets through, such as "-nan".
  if (std::isnan(value)) return TNumberParse::Missing;
  if (!std::isfinite(value)) return TNumberParse::NotFinite;
  return TNumberParse::Number;
}

std::optional<long long> ParseIntegerText(std::string_view text, long long lo, long long hi) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Nothing may be left over, so "2.5" is refused, as are empty text and values too big for a long
  // long.
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return {};
  if (value < lo || value > hi) return {};
  return value;
}
