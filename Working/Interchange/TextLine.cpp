/*
 * Cuts a byte stream into numbered lines and a line into tokens.
 */
#include "TextLine.h"

#include "RowSource.h"

bool ReadTextLine(TBufferedReader& in, std::string& line, long long& number) {
  line.clear();
  // Taken before the first byte is read, since reading the line end moves the reader on to the
  // next line.
  number = in.Line();
  int c = in.Get();
  if (c == EOF) return false;
  while (c != '\n' && c != EOF) {
    if (line.size() >= kMaxTextLine)
      ThrowInterchange("a line longer than " + std::to_string(kMaxTextLine) + " bytes", number);
    line += static_cast<char>(c);
    c = in.Get();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void SplitBlanks(std::string_view line, std::vector<std::string_view>& tokens) {
  tokens.clear();
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    // The tokens point into the caller's text, which must outlive them. Trailing blanks give no
    // token.
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
}
