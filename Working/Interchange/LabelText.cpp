/*
 * Escapes label bytes that the block syntax can't hold in a word, and turns the escapes back into
 * bytes. Both encoders share Encode and differ only in how they treat "%".
 */
#include "LabelText.h"

#include "ParseTools.h"

namespace {

bool IsWordByte(unsigned char c) {
  // Taken as unsigned, so the bytes of UTF-8 letters lie above "~" and are escaped.
  if (c < '!' || c > '~') return false;
  switch (c) {
    case ',': case '[': case ']': case '/': case '*': case '=': case '<': case '>': case '%':
      return false;
    default:
      return true;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Encode(std::string_view text, bool keepPercent) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string word;
  word.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsWordByte(c) || (keepPercent && c == '%')) {
      word += ch;
    } else {
      word += '%';
      // The high half of the byte comes first: a space is 0x20 and becomes "%20".
      word += kHex[c >> 4];
      word += kHex[c & 15];
    }
    // The limit counts the encoded length, where an escaped byte takes three places.
    if (word.size() > FileTools::kBufferSize) return {};
  }
  return word;
}

}  // namespace

std::optional<std::string> EncodeLabel(std::string_view text) { return Encode(text, false); }

std::optional<std::string> EncodeLabelToken(std::string_view token) { return Encode(token, true); }

std::string DecodeLabel(std::string_view word) {
  std::string text;
  text.reserve(word.size());
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Both digits must be there, so "100%" stays whole. A decoded byte isn't looked at again:
    // "%2541" gives "%41", not "A".
    if (word[i] == '%' && i + 2 < word.size() && HexValue(word[i + 1]) >= 0 &&
        HexValue(word[i + 2]) >= 0) {
      text += static_cast<char>(HexValue(word[i + 1]) * 16 + HexValue(word[i + 2]));
      i += 2;
    } else {
      text += word[i];
    }
  }
  return text;
}
