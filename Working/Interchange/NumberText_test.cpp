/*
 * Checks number reading and writing against the C library's strtod and against fixed expectations.
 * Doubles are compared by their bytes, because == would call -0 and 0 equal. The first three tests
 * go through ParseNumberText, the last through ParseIntegerText.
 */
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// from_chars must round exactly as strtod does, the C conversion the files
// were written for.
TEST(NumberText, ParsesAsStrtodDoes) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and must round to the even one,
  // 9007199254740992. 1e-400 underflows to 0 and still counts as a Number.
  const char* const awkward[] = {"0.1", "1e-320", "4.9406564584124654e-324", "2.2250738585072011e-308",
                                 "1.7976931348623157e308", "9007199254740993", "0.30000000000000004",
                                 "-0", "1E5", ".5", "5.", "123456789012345678901234567890", "1e-400"};
  for (const char* text : awkward) {
    SCOPED_TRACE(text);
    double value = -1;
    ASSERT_EQ(TNumberParse::Number, ParseNumberText(text, value));
    const double expected = std::strtod(text, nullptr);
    EXPECT_EQ(0, std::memcmp(&expected, &value, sizeof value));
  }
}

TEST(NumberText, SortsFieldsThatAreNotNumbers) {
  struct Case { const char* text; TNumberParse kind; };
  // Hex text such as "0x10" is refused here, although strtod would read it as 16.
  const Case cases[] = {
      {"", TNumberParse::Missing},          {"  ", TNumberParse::Missing},
      {"NA", TNumberParse::Missing},        {"nan", TNumberParse::Missing},
      {"NaN", TNumberParse::Missing},       {"inf", TNumberParse::NotFinite},
      {"-Infinity", TNumberParse::NotFinite}, {"1e400", TNumberParse::NotFinite},
      {"1,5", TNumberParse::NotANumber},    {"0x10", TNumberParse::NotANumber},
      {"+-1", TNumberParse::NotANumber},    {"1 2", TNumberParse::NotANumber},
      {"abc", TNumberParse::NotANumber},    {" +2.5 ", TNumberParse::Number},
      {"3\r", TNumberParse::Number},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(c.kind, ParseNumberText(c.text, value)) << '"' << c.text << '"';
  }
}

TEST(NumberText, WritesTheShortestTextThatReadsBack) {
  const double values[] = {0.1, 1.0 / 3, -0.0, 1e300, 5e-324, 123456789.0, 1e21, 2.5};
  for (const double v : values) {
    std::string text;
    AppendNumber(text, v);
    double back = 0;
    ASSERT_EQ(TNumberParse::Number, ParseNumberText(text, back)) << text;
    EXPECT_EQ(0, std::memcmp(&v, &back, sizeof v)) << text;
  }
  // The round trip would also accept "0.10000000000000001"; only this check demands the shortest
  // form.
  std::string text;
  AppendNumber(text, 0.1);
  EXPECT_EQ("0.1", text);
}

TEST(NumberText, IntegersStayInTheirRange) {
  // -1 lies outside the range, so a wrongly refused field cannot pass for a valid result.
  EXPECT_EQ(12, ParseIntegerText(" 12 ", 1, 100).value_or(-1));
  EXPECT_EQ(7, ParseIntegerText("+7", 1, 100).value_or(-1));
  EXPECT_FALSE(ParseIntegerText("0", 1, 100));
  EXPECT_FALSE(ParseIntegerText("101", 1, 100));
  EXPECT_FALSE(ParseIntegerText("1.0", 1, 100));
  EXPECT_FALSE(ParseIntegerText("99999999999999999999", 1, 100));
  // The range includes 0 here, so an empty field read as 0 would be noticed.
  EXPECT_FALSE(ParseIntegerText("", 0, 100));
}

}  // namespace
