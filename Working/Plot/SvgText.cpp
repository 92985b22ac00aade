/*
 * Builds picture text by appending to one string, with each method returning the object so that
 * calls can be chained. Escaped copies whole valid characters and replaces whatever XML does not
 * allow, asking XmlCharacterLength at each position. The numeric methods hand over to
 * std::to_chars, which ignores the locale.
 */
#include "SvgText.h"

#include <charconv>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 character that XML 1.0 allows at the start
// of `s`, or 0 when there is none.
std::size_t XmlCharacterLength(std::string_view s) {
  // Reads without a bounds check, so `s` must not be empty. The cast keeps bytes from 0x80 up from
  // turning negative where char is signed.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(0);
  if (b < 0x80) return b >= 0x20 || b == '\t' || b == '\n' || b == '\r' ? 1 : 0;
  std::size_t length = 0;
  unsigned long code = 0;
  // The lead byte gives the length and the top bits of the code. C0 and C1 could start only
  // overlong forms, and F5 and above only codes past Unicode, so they are left out.
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    code = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    code = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    code = b & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // Indexed by length: the smallest code that really needs that many bytes.
  static const unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF) return 0;  // overlong, or past Unicode
  if (code >= 0xD800 && code <= 0xDFFF) return 0;             // surrogates
  if (code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

}  // namespace

TSvgText& TSvgText::Escaped(std::string_view text, bool inAttribute) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    switch (c) {
      case '&':
        text_ += "&amp;";
        ++i;
        continue;
      case '<':
        text_ += "&lt;";
        ++i;
        continue;
      case '>':
        text_ += "&gt;";
        ++i;
        continue;
      case '"':
        text_ += "&quot;";
        ++i;
        continue;
      // Escaped in plain text too, since an XML parser turns a raw carriage return into a line
      // feed.
      case '\r':
        text_ += "&#13;";
        ++i;
        continue;
      case '\n':
      case '\t':
        if (inAttribute) {
          text_ += c == '\n' ? "&#10;" : "&#9;";
          ++i;
          continue;
        }
        break;
      default:
        break;
    }
    const std::size_t length = XmlCharacterLength(text.substr(i));
    if (length == 0) {
      text_ += kReplacement;
      // Skips one byte only, so a bad sequence gives one U+FFFD per byte and a valid character
      // right after a bad byte is kept.
      ++i;
    } else {
      text_.append(text.substr(i, length));
      i += length;
    }
  }
  return *this;
}

TSvgText& TSvgText::Int(long long value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text_.append(digits, result.ptr);
  return *this;
}

TSvgText& TSvgText::Number(double value) {
  text_ += NumberText(value);
  return *this;
}

TSvgText& TSvgText::Number(double value, int significant) {
  text_ += NumberText(value, significant);
  return *this;
}

TSvgText& TSvgText::Fixed(double value, int decimals) {
  text_ += FixedText(value, decimals);
  return *this;
}

TSvgText& TSvgText::Attr(std::string_view name, long long value) {
  text_ += ' ';
  text_.append(name);
  text_ += "=\"";
  Int(value);
  text_ += '"';
  return *this;
}

// Only the value is escaped; the name must already be a valid attribute name.
TSvgText& TSvgText::Attr(std::string_view name, std::string_view value) {
  text_ += ' ';
  text_.append(name);
  text_ += "=\"";
  Escaped(value, true);
  text_ += '"';
  return *this;
}

std::string NumberText(double value) {
  char digits[40];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

std::string NumberText(double value, int significant) {
  char digits[64];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, significant);
  return std::string(digits, result.ptr);
}

std::string FixedText(double value, int decimals) {
  char digits[400];  // a double's integer part takes up to 309 digits
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  std::string text(digits, result.ptr);
  // Zeros are dropped only after a point; otherwise "100" would shrink to "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // -0.001 with two decimals becomes "-0.00", then "-0", and ends as "0".
  if (text == "-0") text = "0";
  return text;
}
