/*
 * Checks the block syntax reader from the bottom up: tokens first, then tags, typed settings and
 * number conversion, and last a round trip through the tag writers. Small helpers run an in-memory
 * input through a reader and flatten the result to short strings, so that most cases are table
 * rows of input and expected text. Fault cases catch the thrown error and compare its exact
 * message, and where the position matters its line too. The number tests take strtod as the
 * reference and compare results bit for bit, partly on generated texts whose fixed seeds make each
 * run repeat the same inputs.
 */
#include "BlockTokenizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ParseTools.h"
#include "TestFiles.h"

namespace {

// "P:name+" / "V:name=value" / "T:name" / "E", '+' marking `more`.
std::string Show(const Tag& t) {
  // Only plain and value tags can leave their bracket open, so only these two show `more`.
  switch (t.kind) {
    case TAG_END: return "E";
    case TAG_TOKEN: return "T:" + t.name;
    case TAG_PLAIN: return "P:" + t.name + (t.more ? "+" : "");
    case TAG_VALUE: return "V:" + t.name + "=" + t.value + (t.more ? "+" : "");
    // A version mark handed out as a tag of its own kind would end up here, and "?" matches no
    // expected list.
    default: return "?";
  }
}

// Reads tags as a caller does: inside mode while the previous tag's bracket is
// open; stops after an end tag at the outermost level or after `limit` tags.
std::vector<std::string> ReadTags(TBufferedReader& in, const char* blockdef, int limit = 10) {
  FileTools tools;
  std::vector<std::string> got;
  bool inside = false;
  for (int i = 0; i < limit; ++i) {
    // With a null `blockdef` the end of the input comes back as TAG_END and ends the loop; with a
    // block name it throws, and the error passes through to the test.
    const Tag t = tools.ReadTag(blockdef, in, inside);
    got.push_back(Show(t));
    // This hands the open bracket on to the next call. For "[A=1 B=2 C]" the first two tags come
    // back with `more` set, so "B" and "C" are read as items; without it they would come back as
    // plain tokens.
    inside = t.more;
    if (t.kind == TAG_END) break;
  }
  return got;
}

// An empty token can only mean the end of the input, since a real token has at least one byte, so
// it serves as the stop mark and is not stored.
std::vector<std::string> Tokens(TBufferedReader& in) {
  FileTools tools;
  std::vector<std::string> got;
  for (std::string t = tools.GetToken(in); !t.empty(); t = tools.GetToken(in)) got.push_back(t);
  return got;
}

// ---- Tokens ------------------------------------------------------------------

struct TokenCase {
  const char* input;
  std::vector<std::string> tokens;
};
class GetTokenTest : public testing::TestWithParam<TokenCase> {};

TEST_P(GetTokenTest, SplitsInputIntoTokens) {
  TBufferedReader in(GetParam().input);
  EXPECT_EQ(GetParam().tokens, Tokens(in)) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Tokenizer, GetTokenTest,
    testing::Values(
        TokenCase{"abc/*x*/def", {"abc", "def"}},
        TokenCase{"/* a /* b */ c */ 7", {"7"}},
        TokenCase{"/* /* x *//7", {"7"}},        // "*//" closes both levels
        TokenCase{"/*/ */x", {"x"}},             // the opener's '/' closes nothing
        TokenCase{"/**/x/***/y", {"x", "y"}},
        TokenCase{"1.5,2.5\t3\r4", {"1.5", "2.5", "3", "4"}},
        TokenCase{"a\xFF" "b\x7F" "c\x01" "d\xA0" "e", {"a", "b", "c", "d", "e"}},
        TokenCase{"[~Data]", {"[~", "Data", "]"}},
        TokenCase{"[ ~x", {"[", "~x"}},
        TokenCase{"[A=1]<x>", {"[", "A", "=", "1", "]", "<", "x", ">"}},
        TokenCase{"a/b*/", {"a", "/", "b", "*", "/"}},
        TokenCase{"x/", {"x", "/"}},              // a special byte at the very end
        TokenCase{"-1.5e+3;#@!~", {"-1.5e+3;#@!~"}},
        TokenCase{"", {}},
        TokenCase{" \n\t,, ", {}}));

TEST(GetTokenTest, CommentLeftOpenThrowsOnItsLastLine) {
  TBufferedReader in("/* a\n /* b */\n");
  try {
    FileTools().GetToken(in);
    ADD_FAILURE() << "no error";
  } catch (const FileTools::Error& e) {
    EXPECT_EQ("Unexpected end of file during comment", e.message);
    EXPECT_EQ(3, e.line);
    // ThrowAt fills in the line and leaves the code at its default of 0.
    EXPECT_EQ(0, e.code);
    EXPECT_EQ(&in, e.stream);
  }
}

TEST(GetTokenTest, DeeplyNestedCommentNeedsNoStack) {
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "/*";
  for (int i = 0; i < depth; ++i) text += "*/";
  text += " 42";
  TBufferedReader in(text);
  EXPECT_EQ(std::vector<std::string>{"42"}, Tokens(in));
}

// A word as long as the buffer is read; one byte more is refused, and the
// bytes beyond the buffer are never written (ASan watches the copy).
TEST(GetTokenTest, TokenLongerThanBufferThrows) {
  // 1024 bytes fill the token exactly; the buffer's one extra byte holds the terminating zero. The
  // "y" after it shows that the reader goes on at the right place.
  const std::string longest(FileTools::kBufferSize, 'x');
  TBufferedReader ok(longest + " y");
  EXPECT_EQ((std::vector<std::string>{longest, "y"}), Tokens(ok));

  for (const std::size_t length : {FileTools::kBufferSize + 1, std::size_t{100000}}) {
    TBufferedReader in("\n" + std::string(length, 'x'));
    try {
      FileTools().GetToken(in);
      ADD_FAILURE() << "no error for " << length;
    } catch (const FileTools::Error& e) {
      EXPECT_EQ("Token too long", e.message);
      EXPECT_EQ(2, e.line);
    }
  }
}

// ---- Tags --------------------------------------------------------------------

struct TagCase {
  const char* input;
  // Null stands for reading outside every block, where the input may simply end; a name is what an
  // end tag must match, in either case of letters.
  const char* blockdef;
  std::vector<std::string> tags;
};
class ReadTagTest : public testing::TestWithParam<TagCase> {};

TEST_P(ReadTagTest, ReadsTagsInOrder) {
  TBufferedReader in(GetParam().input);
  EXPECT_EQ(GetParam().tags, ReadTags(in, GetParam().blockdef)) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    BlockSyntax, ReadTagTest,
    testing::Values(
        TagCase{"[A=1]", nullptr, {"V:A=1", "E"}},
        TagCase{"[ A = 1 ]", nullptr, {"V:A=1", "E"}},
        TagCase{"[a=/* c */1]", nullptr, {"V:a=1", "E"}},
        TagCase{"[DataSet]\n[Rows = 2]", nullptr, {"P:DataSet", "V:Rows=2", "E"}},
        TagCase{"[ALL ActivationFunction=sigmoid]", nullptr,
                {"P:ALL+", "V:ActivationFunction=sigmoid", "E"}},
        TagCase{"[A=1 B=2 C]", nullptr, {"V:A=1+", "V:B=2+", "P:C", "E"}},
        TagCase{"[Dimension=0 Size=10 ]", nullptr, {"V:Dimension=0+", "V:Size=10", "E"}},
        TagCase{"[A /* c */ B]", nullptr, {"P:A+", "P:B", "E"}},
        TagCase{"1 2.5 [x]", nullptr, {"T:1", "T:2.5", "P:x", "E"}},
        // The version mark: anywhere outside inside mode, any number of times.
        TagCase{"[FormatVersion = 1.0]\n\n[DataSet]", nullptr, {"P:DataSet", "E"}},
        TagCase{"7 [formatversion=0.5] [FORMATVERSION = 1] 8 [~Data]", "DATA",
                {"T:7", "T:8", "E"}},
        TagCase{"[FormatVersion = 1.0]", nullptr, {"E"}},
        TagCase{"[FormatVersion = 2 X]", nullptr, {"V:FormatVersion=2+", "P:X", "E"}},
        TagCase{"[A FormatVersion=3]", nullptr, {"P:A+", "V:FormatVersion=3", "E"}},
        TagCase{"[~Data]", "DATA", {"E"}},
        TagCase{"[~ data ]", "Data", {"E"}},
        TagCase{"", nullptr, {"E"}}));

// Every fault: the exact text and the line the reader stood on.
TEST(ReadTagTest, MalformedInputThrowsWithLine) {
  struct Case {
    const char* input;
    const char* blockdef;
    const char* message;
    int line;
  };
  const Case cases[] = {
      {"/* a /* b */", nullptr, "Unexpected end of file during comment", 1},
      {"", "Data", "Unexpected end of file", 1},
      {"\n\n[", nullptr, "Unexpected end of file", 3},
      {"[A =\n", nullptr, "Unexpected end of file", 2},
      {"[]", nullptr, "Unexpected special character", 1},
      {"[=x]", nullptr, "Unexpected special character", 1},
      {"[A = [", nullptr, "Unexpected special character", 1},
      {"[A = ]", nullptr, "Unexpected special character", 1},
      {"[A [B]]", nullptr, "Unexpected special character", 1},
      {"[A /* c */ ]", nullptr, "Unexpected special character", 1},  // the comment is an item
      {"[FormatVersion = 1.01]", nullptr, "Illegal Format Version", 1},
      {"\n[FormatVersion = new]", nullptr, "number-expected", 2},
      {"\n[~Dat]", "Data", "Unexpected End Tag", 2},
      {"[~Data\nx", "Data", "Expected ']'", 2},
      {"[~Data", "Data", "Expected ']'", 1},
      {"\n[~", "Data", "Unexpected End Tag", 2},  // the input ends before the name
      // Left open by the format, decided here:
      {"x\n]", nullptr, "Unexpected ']'", 2},              // "]" where a tag should start
      {"[Data] ]", "Data", "Unexpected ']'", 1},
      {"[~Data]", nullptr, "Unexpected End Tag", 1},       // end tag with no block open
      {"[A", nullptr, "Unexpected end of file", 1},        // end inside brackets ...
      {"[A = 1\n", nullptr, "Unexpected end of file", 2},  // ... after the value
      {"[A B", nullptr, "Unexpected end of file", 1},      // ... in inside mode
      {"[A /* c */", nullptr, "Unexpected end of file", 1},
      {"[A B=\n\n", nullptr, "Unexpected end of file", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TBufferedReader in(c.input);
    try {
      // The fault may come after some good tags, as in "[A B=\n\n", where A is returned first, so
      // the whole list is read and not just one tag.
      const std::vector<std::string> tags = ReadTags(in, c.blockdef);
      ADD_FAILURE() << "no error, last tag " << tags.back();
    } catch (const FileTools::Error& e) {
      EXPECT_EQ(c.message, e.message);
      EXPECT_EQ(c.line, e.line);
    }
  }
}

// ---- Expectations and typed settings -----------------------------------------

// Runs `check` on the first tag of `input` and returns the error text, or
// "ok:" and what `check` returned.
template <typename F>
std::string OnFirstTag(const char* input, F check) {
  TBufferedReader in(input);
  FileTools tools;
  try {
    // No block is open here, so an empty input gives TAG_END instead of an error, and the checks
    // can be tried on an end tag too.
    const Tag tag = tools.ReadTag(nullptr, in, false);
    // The prefix keeps a returned text apart from an error message, even when the check returns an
    // empty string.
    return "ok:" + check(tools, tag, in);
  } catch (const FileTools::Error& e) {
    return e.message;
  }
}

TEST(TypedReaderTest, ExpectationsAndSettings) {
  const auto block = [](const char* expected) {
    return [expected](FileTools& t, const Tag& tag, TBufferedReader& in) {
      return t.ExpectBlockStart(tag, in, expected);
    };
  };
  // The result is the name as the input spells it, not as the caller asked for it; the error text
  // two cases below uses the caller's spelling.
  EXPECT_EQ("ok:DataSet", OnFirstTag("[DataSet]", block("DATASET")));
  // Only kind and name are compared. The open bracket is left for the caller to see in `more`.
  EXPECT_EQ("ok:DataSet", OnFirstTag("[DataSet more]", block("DATASET")));
  EXPECT_EQ("[DATASET] expected", OnFirstTag("[Data]", block("DATASET")));
  EXPECT_EQ("[DATASET] expected", OnFirstTag("[DataSet = 1]", block("DATASET")));
  EXPECT_EQ("ok:Anything", OnFirstTag("[Anything]", block(nullptr)));
  EXPECT_EQ("start of block expected", OnFirstTag("[Layer = 2]", block(nullptr)));
  EXPECT_EQ("start of block expected", OnFirstTag("", block(nullptr)));

  const auto end = [](FileTools& t, const Tag& tag, TBufferedReader& in) {
    t.ExpectEnd(tag, in);
    return std::string();
  };
  EXPECT_EQ("ok:", OnFirstTag(" /* only a comment */ ", end));
  EXPECT_EQ("End Tag expected", OnFirstTag("7", end));

  const auto str = [](const char* s, const char* required) {
    return [s, required](FileTools& t, const Tag& tag, TBufferedReader& in) {
      return t.ReadString(tag, in, s, required);
    };
  };
  EXPECT_EQ("ok:Kohonen", OnFirstTag("[networktype = Kohonen]", str("NETWORKTYPE", nullptr)));
  // With a required value there is nothing left to tell the caller, so the result is empty, while
  // the call without one returns the value in the input's own spelling.
  EXPECT_EQ("ok:", OnFirstTag("[NetworkType = kohonen]", str("NETWORKTYPE", "KOHONEN")));
  EXPECT_EQ("[NETWORKTYPE = BASIC] expected",
            OnFirstTag("[NetworkType = Kohonen]", str("NETWORKTYPE", "BASIC")));
  // The message ends with the name of the tag that was found, joined on without a space. For a
  // token that name is its text, and for an end tag it is empty, as the next two cases show.
  EXPECT_EQ("[NETWORKTYPE = <string>] expectedNetworkInformation",
            OnFirstTag("[NetworkInformation]", str("NETWORKTYPE", nullptr)));
  EXPECT_EQ("[NETWORKTYPE = <string>] expected7", OnFirstTag("7", str("NETWORKTYPE", nullptr)));
  EXPECT_EQ("[NETWORKTYPE = <string>] expected", OnFirstTag("", str("NETWORKTYPE", nullptr)));

  const auto integer = [](FileTools& t, const Tag& tag, TBufferedReader& in) {
    return std::to_string(t.ReadInteger(tag, in, "Rows"));
  };
  EXPECT_EQ("ok:12", OnFirstTag("[ROWS = 12]", integer));
  EXPECT_EQ("[Rows = <integer>] expected", OnFirstTag("[Inputs = 12]", integer));
  // The name matches, but a tag without "=" is of the plain kind and has no value to convert.
  EXPECT_EQ("[Rows = <integer>] expected", OnFirstTag("[Rows]", integer));
  EXPECT_EQ("integer-expected", OnFirstTag("[Rows = many]", integer));

  const auto number = [](FileTools& t, const Tag& tag, TBufferedReader& in) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", t.ReadNumber(tag, in, "Gain"));
    return std::string(text);
  };
  EXPECT_EQ("ok:2.5", OnFirstTag("[gain = 2.5]", number));
  EXPECT_EQ("[Gain = <number>] expected", OnFirstTag("2.5", number));
  EXPECT_EQ("number-expected", OnFirstTag("[Gain = high]", number));

  const auto token = [](FileTools& t, const Tag& tag, TBufferedReader& in) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", t.ReadNumberToken(tag, in));
    return std::string(text);
  };
  EXPECT_EQ("ok:-0.0015", OnFirstTag("-1.5e-3", token));
  EXPECT_EQ("Token (number) expected", OnFirstTag("[A]", token));
  EXPECT_EQ("Token (number) expected", OnFirstTag("", token));
  // A special byte outside brackets is still a token tag, so it passes the check of the kind and
  // fails only in the number scan.
  EXPECT_EQ("number-expected", OnFirstTag("<", token));
}

// ---- Numbers -----------------------------------------------------------------

TEST(ParseIntegerTest, ScansLikePercentLd) {
  struct Case {
    const char* text;
    long value;
  };
  // The scan stops at the first byte that is no digit, so "0x10" gives 0 and "2.5" gives 2. The
  // two long values are the limits of a 64-bit long, the last ones accepted before the range
  // error.
  const Case good[] = {{"-7", -7},   {"2.5", 2},   {"12abc", 12}, {"+5", 5},
                       {"007", 7},   {"-0", 0},    {"0x10", 0},   {" 3", 3},
                       {"9223372036854775807", std::numeric_limits<long>::max()},
                       {"-9223372036854775808", std::numeric_limits<long>::min()}};
  // The parse functions read nothing from it; it only supplies the line and stream of an error.
  TBufferedReader in("");
  FileTools tools;
  for (const Case& c : good) EXPECT_EQ(c.value, tools.ParseInteger(in, c.text)) << c.text;

  struct Bad {
    const char* text;
    const char* message;
  };
  // In "+-5" the sign scan steps over one sign and then wants a digit. Without that check the plus
  // would be dropped and the rest converted as -5.
  const Bad bad[] = {{"x7", "integer-expected"},  {"-", "integer-expected"},
                     {"+-5", "integer-expected"}, {"", "integer-expected"},
                     {"Labels", "integer-expected"},
                     {"9223372036854775808", "integer out of range"},
                     {"-99999999999999999999", "integer out of range"}};
  for (const Bad& b : bad) {
    try {
      tools.ParseInteger(in, b.text);
      ADD_FAILURE() << "no error for " << b.text;
    } catch (const FileTools::Error& e) {
      EXPECT_EQ(b.message, e.message) << b.text;
    }
  }
}

TEST(ParseNumberTest, ScansLeadingNumberOnly) {
  struct Case {
    const char* text;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // An exponent mark without digits is not part of the number: "2e+" leaves the short way at the
  // "e", and the general conversion takes just the 2. Out of range, strtod's result is used, hence
  // infinity for "1e400" and zero for "1e-400".
  const Case good[] = {{"-1.5e-3", -0.0015}, {"2.5kg", 2.5}, {".5", 0.5},    {"5.", 5.0},
                       {"1e5x", 1e5},        {"2e", 2.0},    {"2e+", 2.0},   {"+.5", 0.5},
                       {"0x10", 0.0},        {"7,", 7.0},    {"1e400", inf}, {"-1e400", -inf},
                       {"1e-400", 0.0},      {"4.9e-324", 4.9e-324}};
  TBufferedReader in("");
  FileTools tools;
  for (const Case& c : good) EXPECT_EQ(c.value, tools.ParseNumber(in, c.text)) << c.text;
  // Minus zero equals zero in a comparison, so the sign has to be asked for separately.
  EXPECT_TRUE(std::signbit(tools.ParseNumber(in, "-0")));

  // Most of these fail on the first byte after the sign; "inf" and "nan" must, because from_chars
  // would accept them. "." and "-." get past that check and are refused by the conversion itself,
  // having no digit.
  for (const char* text : {"kg", "", ".", "-.", "+-1", "-+1", "inf", "-inf", "nan", "e5", "=1"}) {
    try {
      tools.ParseNumber(in, text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const FileTools::Error& e) {
      EXPECT_EQ("number-expected", e.message) << text;
    }
  }
}

// A number at the start of a longer text, as a row's number is converted
// where it lies in the reader's buffer: runs of digits of every length,
// ended by the bytes on either side of the digits ("/", ":"), by bytes
// outside ASCII, or by the end. The value is strtod's for the prefix taken, and the
// prefix is a whole number by strtod's reckoning.
TEST(ParseNumberTest, PlainPrefixesOfLongerTexts) {
  const char ends[] = {' ', '/', ':', '.', 'e', 'x', '[', '\xFA', '\xFF', '\0'};
  std::uint64_t state = 7;
  const auto next = [&state](int n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The high bits are taken because the low bits of such a generator repeat after short periods.
    // 31 bits remain, so the result is never negative.
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
  };
  int plain = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text = next(4) == 0 ? "-" : "";
    // One to three runs of 0 to 19 digits, each with an ending byte. Two runs joined by a point
    // can exceed 19 digits together, and an empty run gives texts such as "." or "-/", so refusals
    // come up as well.
    for (int part = 0, parts = 1 + next(3); part < parts; ++part) {
      for (int d = next(20); d > 0; --d) text += static_cast<char>('0' + next(10));
      text += ends[next(sizeof ends)];
    }
    double value = 0.0;
    const std::size_t length = TBlockTokenizer::ParsePlainPrefix(text, value);
    SCOPED_TRACE(text);
    // Zero means the text is left to the general conversion, which is no error. The count of
    // accepted texts, checked after the loop, keeps the test from passing because everything was
    // refused.
    if (length == 0) continue;
    ++plain;
    // Cutting the text off matters for input such as "0x12": strtod would read the whole as hex,
    // while the prefix taken is just "0".
    const std::string number = text.substr(0, length);
    char* stop = nullptr;
    const double expected = std::strtod(number.c_str(), &stop);
    EXPECT_EQ(number.c_str() + length, stop);
    // Comparing bytes tells -0.0 from 0.0 and allows no difference in the last bit.
    EXPECT_EQ(0, std::memcmp(&expected, &value, sizeof value));
    double whole = 0.0;
    EXPECT_TRUE(TBlockTokenizer::ParsePlainNumber(number, whole));
    EXPECT_EQ(0, std::memcmp(&whole, &value, sizeof value));
  }
  EXPECT_GT(plain, 50000);
  // Lengths around the 19 digits a plain decimal may have.
  const struct {
    const char* text;
    std::size_t length;
  } cases[] = {{"12345678 ", 8},     {"123456789 ", 9},          {"1234567.8x", 9},
               {"0.12345678/", 10},  {"0000000000000000009 ", 19}, {"00000000000000000009 ", 0},
               {"1234567812345678:", 16}, {"00000000.00000001,", 17}, {"7\xFA", 1}};
  // With 20 zeros and digits the scan stops after 19 and finds another digit, so the length is 0
  // even though the value is only 9. The point counts in the length but not among the 19 digits:
  // "00000000.00000001" has 16 digits and length 17.
  for (const auto& c : cases) {
    double value = 0.0;
    EXPECT_EQ(c.length, TBlockTokenizer::ParsePlainPrefix(c.text, value)) << c.text;
  }
}

// The fast conversion must give strtod's double, bit for bit, on the numbers
// that trip converters: halfway cases, long mantissas, subnormals, extremes.
TEST(ParseNumberTest, AgreesWithStrtodBitForBit) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, so its mantissa must not take the
  // short way. The two texts near 2.47e-324 lie on either side of half the smallest subnormal: one
  // becomes zero, the other that subnormal.
  std::vector<std::string> texts = {
      "0.1", "0.30000000000000004", "2.2250738585072011e-308", "2.2250738585072014e-308",
      "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
      "1.7976931348623157e308", "1.7976931348623158e308", "9007199254740993",
      "9007199254740992.9999999999999999999999", "2.00000000000000011102230246251565404236316680908203125",
      "2.00000000000000011102230246251565404236316680908203124",
      "0.333333333333333", "123456789012345678901234567890e-20", "1e23", "8.5e-323",
      "0.000000000000000000000000000000000000000000000000000000000000000000000000001",
      "179769313486231570000000000000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000.0",
      "-0.0", "1.", "-7e-1"};
  // Plus shortest and 17-digit forms of scattered bit patterns.
  std::uint64_t bits = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 2000; ++i) {
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Random bits can form an infinity or a NaN, whose printed form ParseNumber refuses.
    if (!std::isfinite(d)) continue;
    char text[40];
    std::snprintf(text, sizeof text, i % 2 ? "%.17g" : "%.15g", d);
    texts.push_back(text);
  }
  // Plain decimals of every length around the limits of the short way:
  // 15 to 20 significant digits, up to 23 decimals, mantissas near 2^53,
  // leading and trailing zeros, and text after the number.
  const char* const plain[] = {
      "9007199254740992",     "9007199254740993",         "900719925474099.3",
      "0.9007199254740993",   "18446744073709551615",     "1844674407370955161.5",
      "0.0000000000000000000001", "0.00000000000000000000001", "1234567890.1234567890123",
      "000123.4500",          "-000.000",                 "1.5.3",
      "7.25kg",               "0.1e",                     "12345678901234567890",
      "4.35",                 "-0.3"};
  // "000123.4500" takes the short way as 1234500 / 10^4 = 123.45, whereas "900719925474099.3" has
  // the mantissa 9007199254740993, above 2^53, and goes to the general conversion.
  texts.insert(texts.end(), std::begin(plain), std::end(plain));
  std::uint64_t state = 17;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const int decimals = static_cast<int>(state >> 59) % 12;
    // The upper 53 bits become a fraction in [0, 1) without rounding, then scaled by 10^-4 to
    // 10^8. With up to 11 decimals the mantissas fall on both sides of 2^53, so both ways of
    // converting are used.
    const double magnitude = std::ldexp(static_cast<double>(state >> 11), -53) *
                             std::pow(10.0, static_cast<int>((state >> 3) % 13) - 4);
    char text[64];
    // A small negative value can round to a text such as "-0.00", whose sign must survive the
    // conversion.
    std::snprintf(text, sizeof text, "%.*f", decimals, i % 3 == 0 ? -magnitude : magnitude);
    texts.push_back(text);
  }
  TBufferedReader in("");
  FileTools tools;
  for (const std::string& t : texts) {
    const double ours = tools.ParseNumber(in, t);
    const double theirs = std::strtod(t.c_str(), nullptr);
    EXPECT_EQ(0, std::memcmp(&ours, &theirs, sizeof ours)) << t;
  }
}

// What the writers produce, the reader takes back as the same tags.
TEST(TagWriterTest, ReaderReadsWhatWritersWrite) {
  std::ostringstream out;
  FileTools tools;
  // The mark is missing from the expected tags because the reader checks and consumes it.
  tools.WriteFormatVersion(out);
  tools.WriteBlockStart(out, "Layer", true);
  tools.WriteNumber(out, "Gain", 0.1, 15, true);
  // From here to CloseBracket the items share one bracket, which is why "All" and
  // "ActivationFunction" are expected with a "+" and "Count", the last one, without.
  tools.OpenBracket(out, true);
  tools.WriteBlockStart(out, "All", false);
  tools.WriteString(out, "ActivationFunction", "tanh", false);
  tools.WriteInteger(out, "Count", -4, false);
  tools.CloseBracket(out, true, true);
  tools.WriteBlockEnd(out, "Layer");
  TBufferedReader in(out.str());
  // "Layer" can be passed from the start, before its own start tag is read, because the block name
  // is looked at only for an end tag or at the end of the input.
  EXPECT_EQ((std::vector<std::string>{"P:Layer", "V:Gain=0.100000000000000", "P:All+",
                                      "V:ActivationFunction=tanh+", "V:Count=-4", "E"}),
            ReadTags(in, "Layer"));
}

}  // namespace
