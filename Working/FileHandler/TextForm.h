#ifndef TESSEL_FILEHANDLER_TEXTFORM_H
#define TESSEL_FILEHANDLER_TEXTFORM_H

// What the readers and writers of this folder share about the text of a file:
// the classes of its bytes, and the way numbers and line ends are written.
// Private to the folder's sources; everything here has internal linkage.

#include <array>
#include <cstdio>
#include <ostream>
#include <string>

#include "BlockTokenizer.h"
#include "DecimalFormat.h"

namespace {

enum : unsigned char { kSeparator, kSpecial, kWord };

constexpr std::array<unsigned char, 256> MakeClasses() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (c < '!' || c > '~' || c == ',')
      classes[c] = kSeparator;
    else if (c == '[' || c == ']' || c == '/' || c == '*' || c == '=' || c == '<' || c == '>')
      classes[c] = kSpecial;
    else
      classes[c] = kWord;
  }
  return classes;
}
constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

inline unsigned char ClassOf(int c) { return kClasses[static_cast<unsigned char>(c)]; }
inline bool IsSeparator(int c) { return ClassOf(c) == kSeparator; }
inline bool IsSpecial(int c) { return ClassOf(c) == kSpecial; }

// The first byte that is not a separator, read raw: comments are not skipped.
inline int SkipSeparators(TBufferedReader& in) {
  int c;
  do c = in.Get();
  while (c != EOF && IsSeparator(c));
  return c;
}

inline void LineEnd(std::ostream& out) {
  out.put('\n');
  out.flush();
}

// "%.*f" in full, appended to `to`: the text is never cut to a fixed width.
inline void AppendFixed(std::string& to, double value, int precision) {
  char small[64];
  const int n = std::snprintf(small, sizeof small, "%.*f", precision, value);
  if (n < static_cast<int>(sizeof small)) {
    to.append(small, static_cast<std::size_t>(n));
    return;
  }
  const std::size_t at = to.size();
  to.resize(at + static_cast<std::size_t>(n) + 1);
  std::snprintf(&to[at], static_cast<std::size_t>(n) + 1, "%.*f", precision, value);
  to.resize(at + static_cast<std::size_t>(n));
}

}  // namespace

#endif
