/*
 * Checks line numbers, line ends, token splitting and the length limit.
 */
#include "TextLine.h"

#include <gtest/gtest.h>

#include <string>

#include "RowSource.h"

namespace {

TEST(TextLine, ReadsLinesWithTheirNumbersAndSplitsThem) {
  TBufferedReader in("a b\r\n\n\tc\t d \nlast");
  std::string line, seen;
  long long number = 0;
  std::vector<std::string_view> tokens;
  while (ReadTextLine(in, line, number)) {
    SplitBlanks(line, tokens);
    seen += std::to_string(number) + ":";
    for (const std::string_view t : tokens) seen += "<" + std::string(t) + ">";
    seen += " ";
  }
  EXPECT_EQ("1:<a><b> 2: 3:<c><d> 4:<last> ", seen);
}

TEST(TextLine, RefusesALineOverTheLimit) {
  TBufferedReader in("1\n" + std::string(kMaxTextLine + 1, 'a'));
  std::string line;
  long long number = 0;
  ASSERT_TRUE(ReadTextLine(in, line, number));
  try {
    ReadTextLine(in, line, number);
    // Without this, a missing throw would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const TInterchangeError& e) {
    EXPECT_EQ("a line longer than 16777216 bytes", e.message);
    EXPECT_EQ(2, e.line);
  }
}

}  // namespace
