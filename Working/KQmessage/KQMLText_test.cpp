/*
 * Checks the text form of TKQstructure in both directions, its keyword lookups and its text
 * conversions. Shape describes a structure from its public fields and Printed captures what Print
 * writes, so results can be compared as strings. Nested and Wide build input at and beyond the
 * reader's limits. Failure tests pass a lambda to ThrownShape and compare the error structure it
 * carried; where standard error matters, they capture it around that call. The number tests run
 * sscanf beside the conversions, and the last test expects the process to exit on an assertion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "KQML.h"

namespace {

// "head" for a word, "head{k=v k=v}" for a list, recursively; written without
// the class's own writer so that reader and writer are checked independently.
std::string Shape(const TKQstructure& s) {
  // A list without pairs is indistinguishable from a word, so «(a)» and «a» both give "a". Nested
  // lists show inside: «(a :b (c :d e))» gives "a{b=c{d=e}}".
  if (s.count == 0) return s.head;
  std::string out = s.head + "{";
  for (int i = 0; i < s.count; ++i) {
    if (i > 0) out += ' ';
    out += s.pairs[i].keyword + "=" + Shape(*s.pairs[i].value);
  }
  return out + "}";
}

std::string Printed(const TKQstructure& s) {
  // googletest allows one capture of standard output at a time, so Printed must not be called
  // while a test is capturing it itself.
  testing::internal::CaptureStdout();
  s.Print();
  return testing::internal::GetCapturedStdout();
}

// «(a :b (a :b ... x))», `depth` lists deep.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "(a :b ";
  text += "x";
  text.append(static_cast<std::size_t>(depth), ')');
  return text;
}

// «(a :k0 v :k1 v ...)» with `pairs` distinct keywords, `last` the value of
// the last one.
std::string Wide(int pairs, const std::string& last = "v") {
  std::string text = "(a";
  for (int i = 0; i < pairs; ++i) {
    // Wide(2, "z") is «(a :k0 v :k1 z)». Passing another list as `last` nests it under the final
    // keyword.
    text += " :k" + std::to_string(i) + " " + (i == pairs - 1 ? last : "v");
  }
  return text + ")";
}

// Runs `f`, which must throw TKQstructure::Error, and returns the shape of
// the error structure it carried.
template <typename F>
std::string ThrownShape(F f) {
  try {
    f();
  } catch (const TKQstructure::Error& e) {
    // Three outcomes stay apart: an error with a structure, an error whose structure is null, and
    // a normal return. Exceptions of other types pass through and fail the test.
    return e.error ? Shape(*e.error) : "(no structure)";
  }
  return "(nothing thrown)";
}

TEST(KQMLPrintTest, WritesTheTextForm) {
  std::unique_ptr<TKQstructure> badHeader(MakeError("bad-header"));
  EXPECT_EQ("(error :type bad-header)", Printed(*badHeader));
  EXPECT_EQ("unknown", Printed(TKQstructure()));

  TKQstructure data("data");
  data.SetInteger("rows", 10);
  data.SetInteger("inputs", 2);
  EXPECT_EQ("(data :rows 10 :inputs 2)", Printed(data));

  auto inner = std::make_unique<TKQstructure>("c");
  inner->SetString("d", "e");
  TKQstructure outer("a");
  outer.SetValue("b", inner.release());
  outer.SetReal("r", -0.5);
  EXPECT_EQ("(a :b (c :d e) :r -0.500000)", Printed(outer));
}

TEST(KQMLPrintTest, PrintLineEndsTheLine) {
  testing::internal::CaptureStdout();
  std::unique_ptr<TKQstructure>(MakeError("x"))->PrintLine();
  TKQstructure("network").PrintLine();
  EXPECT_EQ("(error :type x)\nnetwork\n", testing::internal::GetCapturedStdout());
}

struct TokenCase {
  const char* input;
  const char* specials;
  std::vector<std::string> tokens;
};

// A case shows as its input and specials, escaped, instead of a dump of the
// struct's pointer bytes.
void PrintTo(const TokenCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.input) << " specials "
       << (c.specials == nullptr ? "null" : testing::PrintToString(c.specials));
}

class NextTokenTest : public testing::TestWithParam<TokenCase> {};

TEST_P(NextTokenTest, SplitsTextIntoTokens) {
  const char* cursor = GetParam().input;
  std::vector<std::string> got;
  // NextToken returns an empty string only at the end of the text, so an empty token ends the loop
  // without losing input.
  for (std::string t = TKQstructure::NextToken(cursor, GetParam().specials); !t.empty();
       t = TKQstructure::NextToken(cursor, GetParam().specials)) {
    got.push_back(t);
  }
  EXPECT_EQ(GetParam().tokens, got) << "input: " << GetParam().input;
  // At the end the cursor stays on the terminating zero.
  EXPECT_EQ('\0', *cursor);
  EXPECT_EQ("", TKQstructure::NextToken(cursor, GetParam().specials));
}

// In "a:(b)c" the colon joins the word a: because it is not the first character, while "(" still
// ends that word. In "::a" both colons start a token and stand alone. With empty or null specials,
// brackets and colons are ordinary, giving "(a" and ":b)". The bytes \177, \200 and \377 lie
// outside "!" to "~" and separate like blanks.
INSTANTIATE_TEST_SUITE_P(
    KQML, NextTokenTest,
    testing::Values(TokenCase{"  hello  ", "():", {"hello"}},
                    TokenCase{"(data :rows 10)", "():", {"(", "data", ":", "rows", "10", ")"}},
                    TokenCase{"(error:type x)", "():", {"(", "error:type", "x", ")"}},
                    TokenCase{"::a", "():", {":", ":", "a"}}, TokenCase{"a::b:", "():", {"a::b:"}},
                    TokenCase{"a:(b)c", "():", {"a:", "(", "b", ")", "c"}},
                    TokenCase{
                        "a\177b\200c\377d\t\r\ne\001f", "():", {"a", "b", "c", "d", "e", "f"}},
                    TokenCase{"(a :b) c", "", {"(a", ":b)", "c"}},
                    TokenCase{"(a :b) c", nullptr, {"(a", ":b)", "c"}}, TokenCase{"", "():", {}},
                    TokenCase{" \t\x90 ", "():", {}}));

TEST(KQMLNextTokenTest, LeavesTheCursorRightAfterTheToken) {
  const char* text = "ab)cd";
  const char* cursor = text;
  EXPECT_EQ("ab", TKQstructure::NextToken(cursor, "()"));
  // The special character that ended the word is not consumed; the parser relies on this to see
  // the ")" next.
  EXPECT_EQ(text + 2, cursor);
  EXPECT_EQ(")", TKQstructure::NextToken(cursor, "()"));
  EXPECT_EQ(text + 3, cursor);
}

struct ParseCase {
  const char* input;
  const char* shape;
};

TEST(KQMLParseTest, ReadsWellFormedMessages) {
  // In «(a :k 1 :x 2 :K 3)» the pair stays first and keeps the spelling k. In «(a:b :c: d:)» the
  // head is a:b, and the colon after the blank introduces the keyword c:, whose value is d:.
  const ParseCase cases[] = {
      {"(data :rows 10 :inputs 2)", "data{rows=10 inputs=2}"},
      {"  hello  ", "hello"},
      {"(a :b (c :d e))", "a{b=c{d=e}}"},
      {"(a)", "a"},
      {"(a :k 1 :x 2 :K 3)", "a{k=3 x=2}"},  // a repeated keyword replaces in place
      {"(a:b :c: d:)", "a:b{c:=d:}"},
      {"\t(x\r\n:y\x80(z :w -1.5e3)\x7F)\n", "x{y=z{w=-1.5e3}}"},
      {"(a :b(c :d e):f g)", "a{b=c{d=e} f=g}"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.input);
    const char* cursor = c.input;
    std::unique_ptr<TKQstructure> s(TKQstructure::ParseMessage(cursor));
    EXPECT_EQ(c.shape, Shape(*s));
    EXPECT_EQ('\0', *cursor);
  }
}

TEST(KQMLParseTest, ParseStructureStopsAfterOneStructure) {
  const char* cursor = "(a :b c) d";
  std::unique_ptr<TKQstructure> first(TKQstructure::ParseStructure(cursor));
  EXPECT_EQ("a{b=c}", Shape(*first));
  // The blank is still unread: ParseStructure does not look beyond the closing bracket, which lets
  // several structures be read from one text.
  EXPECT_STREQ(" d", cursor);
  std::unique_ptr<TKQstructure> second(TKQstructure::ParseStructure(cursor));
  EXPECT_EQ("d", Shape(*second));
  EXPECT_STREQ("", cursor);
}

struct MalformedCase {
  const char* input;
  bool wordMissing;  // "special character unexpected" on standard error
  const char* rest;  // where the cursor stands after the failure
};

TEST(KQMLParseTest, MalformedTextThrowsInvalidMessage) {
  // `wordMissing` is true where a head, keyword or value was due and the token was empty or
  // special. In the other rows neither ")" nor ":" followed a complete head or value, or text
  // remained after the structure, and nothing is written. In «(a :(b) c)» the "(" found in place
  // of a keyword is consumed, leaving «b) c)».
  const MalformedCase cases[] = {
      {"()", true, ""},
      {"(a :)", true, ""},
      {"(a :b )", true, ""},
      {"(a :(b) c)", true, "b) c)"},
      {"", true, ""},
      {"   ", true, ""},
      {")", true, ""},
      {": a", true, " a"},
      {"(", true, ""},
      {"(error:type x)", false, ")"},
      {"(a b)", false, ")"},
      {"(a :b c", false, ""},
      {"(a :b (c :d e)", false, ""},
      {"(a :b c) d", false, ""},
      {"x)", false, ""},
      {"(a :b c))", false, ""},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.input);
    const char* cursor = c.input;
    testing::internal::CaptureStderr();
    // The cursor is captured by reference so its position survives the throw; the unique_ptr frees
    // the structure if the parse unexpectedly succeeds.
    const std::string shape = ThrownShape(
        [&cursor] { std::unique_ptr<TKQstructure>(TKQstructure::ParseMessage(cursor)); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("error{type=invalid-message}", shape);
    EXPECT_EQ(c.wordMissing ? "special character unexpected\n" : "", err);
    EXPECT_STREQ(c.rest, cursor);
  }
}

TEST(KQMLParseTest, PrintedStructuresReadBackEqual) {
  std::unique_ptr<TKQstructure> error(MakeError("bad-header"));
  error->SetString("header", "Data:Set");
  TKQstructure data("data");
  for (const char* key : {"rows", "inputs", "actual-outputs", "calc-outputs", "errors"}) {
    data.SetInteger(key, -42);
  }
  data.SetReal("scale", 1e20);
  // A copy is stored because SetValue takes ownership and `error` still owns the original.
  data.SetValue("cause", new TKQstructure(*error));
  data.SetBoolean("ok", false);
  TKQstructure many("many");
  // Forty pairs outgrow the first 16 slots, so the array grows to 32 and then 64, and the order
  // must survive both moves.
  for (int i = 0; i < 40; ++i) many.SetInteger(("k" + std::to_string(i)).c_str(), i);

  for (const TKQstructure* s : {error.get(), &data, &many}) {
    const std::string text = Printed(*s);
    SCOPED_TRACE(text);
    const char* cursor = text.c_str();
    std::unique_ptr<TKQstructure> back(TKQstructure::ParseMessage(cursor));
    EXPECT_EQ(Shape(*s), Shape(*back));
    EXPECT_EQ(text, Printed(*back));
  }
}

// Nesting is bounded so that reading, printing and destroying stay off deep
// recursion whatever the input.
TEST(KQMLParseTest, NestingUpToTheLimitReadsAndPrints) {
  const std::string text = Nested(TKQstructure::kMaxNesting);
  const char* cursor = text.c_str();
  std::unique_ptr<TKQstructure> s(TKQstructure::ParseMessage(cursor));
  int depth = 0;
  for (const TKQstructure* p = s.get(); p->count > 0; p = p->pairs[0].value.get()) ++depth;
  EXPECT_EQ(TKQstructure::kMaxNesting, depth);
  std::string expected;
  for (int i = 0; i < TKQstructure::kMaxNesting; ++i) expected += "(a :b ";
  expected += "x" + std::string(static_cast<std::size_t>(TKQstructure::kMaxNesting), ')');
  EXPECT_EQ(expected, Printed(*s));
}

TEST(KQMLParseTest, NestingBeyondTheLimitFailsCleanly) {
  // Both depths fail at the 1001st "(", before its head is read, so the parser does not reach the
  // rest of the million-deep text.
  for (int depth : {TKQstructure::kMaxNesting + 1, 1000000}) {
    SCOPED_TRACE(depth);
    const std::string text = Nested(depth);
    const char* cursor = text.c_str();
    testing::internal::CaptureStderr();
    EXPECT_EQ("error{type=invalid-message nesting-limit=1000}", ThrownShape([&cursor] {
                std::unique_ptr<TKQstructure>(TKQstructure::ParseMessage(cursor));
              }));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
  }

  // The second "(" stands where the first list needs its head, so this fails as a missing word
  // long before the nesting limit.
  const std::string parens(1000000, '(');
  const char* cursor = parens.c_str();
  testing::internal::CaptureStderr();
  EXPECT_EQ("error{type=invalid-message}", ThrownShape([&cursor] {
              std::unique_ptr<TKQstructure>(TKQstructure::ParseStructure(cursor));
            }));
  EXPECT_EQ("special character unexpected\n", testing::internal::GetCapturedStderr());
}

// Storing a pair scans the pairs before it, so a list without a bound on its
// pairs would take time quadratic in its length.
TEST(KQMLParseTest, PairsUpToTheLimitRead) {
  // A full list still takes a repeated keyword, and a value may be a full
  // list of its own.
  std::string text = Wide(TKQstructure::kMaxPairs, Wide(TKQstructure::kMaxPairs));
  // Goes in before the outer closing bracket. The outer list already has 256 pairs, but K0 matches
  // k0, so it replaces that value rather than counting as a 257th.
  text.insert(text.size() - 1, " :K0 z");
  const char* cursor = text.c_str();
  std::unique_ptr<TKQstructure> s(TKQstructure::ParseMessage(cursor));
  EXPECT_EQ(TKQstructure::kMaxPairs, s->count);
  // Doubling from 16 reaches exactly 256; the repeated keyword must not trigger another growth.
  EXPECT_EQ(TKQstructure::kMaxPairs, s->capacity);
  EXPECT_EQ("z", s->pairs[0].value->head);
  EXPECT_EQ("k0", s->pairs[0].keyword);
  EXPECT_EQ(TKQstructure::kMaxPairs, s->pairs[TKQstructure::kMaxPairs - 1].value->count);
}

TEST(KQMLParseTest, PairsBeyondTheLimitFailCleanly) {
  const std::string full = Wide(TKQstructure::kMaxPairs);
  // The first two texts fail at the keyword k256. The third shows that the limit counts per list:
  // the full list under x is accepted, and the 300 pairs under y then fail by themselves.
  for (const std::string& text : {Wide(TKQstructure::kMaxPairs + 1), Wide(20000),
                                  "(a :x " + full + " :y " + Wide(300) + ")"}) {
    SCOPED_TRACE(text.substr(0, 40));
    const char* cursor = text.c_str();
    testing::internal::CaptureStderr();
    EXPECT_EQ("error{type=invalid-message pair-limit=256}", ThrownShape([&cursor] {
                std::unique_ptr<TKQstructure>(TKQstructure::ParseMessage(cursor));
              }));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
  }
}

TEST(KQMLJoinArgumentsTest, JoinsAllButTheProgramName) {
  const char* argv[] = {"Tessel", "(a", ":b", "c)", nullptr};
  // The trailing blank is a separator to the reader, so the joined text can go to ParseMessage as
  // it is.
  EXPECT_EQ("(a :b c) ", TKQstructure::JoinArguments(4, argv));
  EXPECT_EQ("(a ", TKQstructure::JoinArguments(2, argv));
  EXPECT_EQ("", TKQstructure::JoinArguments(1, argv));
  EXPECT_EQ("", TKQstructure::JoinArguments(0, argv));
  const char* blank[] = {"p", "", "x"};
  EXPECT_EQ(" x ", TKQstructure::JoinArguments(3, blank));
}

class KQMLLookupTest : public testing::Test {
 protected:
  void SetUp() override {
    message.SetString("Name", "abc");
    message.SetInteger("count", 3);
  }
  TKQstructure message{"msg"};
};

TEST_F(KQMLLookupTest, GetRequiredFindsOrThrows) {
  EXPECT_EQ(message.Find("name"), message.GetRequired("NAME"));
  EXPECT_EQ("error{type=invalid-message expected=size}",
            ThrownShape([this] { message.GetRequired("size"); }));
}

TEST_F(KQMLLookupTest, ExpectChecksPresenceAndValue) {
  EXPECT_NO_THROW(message.Expect("name", ""));
  EXPECT_NO_THROW(message.Expect("name", nullptr));
  EXPECT_NO_THROW(message.Expect("NAME", "ABC"));
  EXPECT_NO_THROW(message.Expect("count", "3"));
  // Presence is checked first, so even an empty expectation throws for a missing keyword.
  EXPECT_EQ("error{type=invalid-message expected=size}",
            ThrownShape([this] { message.Expect("size", ""); }));
  EXPECT_EQ("error{type=invalid-message expected=size}",
            ThrownShape([this] { message.Expect("size", "abc"); }));
  EXPECT_EQ("error{type=invalid-message tag=name expected-value=abd}",
            ThrownShape([this] { message.Expect("name", "abd"); }));
}

TEST(KQMLErrorTest, CopiesAreDeepAndTheCatcherCanTakeTheStructureOver) {
  TKQstructure::Error original(MakeError("x"));
  const TKQstructure::Error copy(original);
  // With a shared structure this change would show in `copy` as well.
  original.error->head = "changed";
  EXPECT_EQ("error{type=x}", Shape(*copy.error));

  std::unique_ptr<TKQstructure> taken;
  try {
    TKQstructure::ToInteger("no");
  } catch (TKQstructure::Error& e) {
    // Catching by non-const reference allows the move; the structure then outlives the exception.
    taken = std::move(e.error);
  }
  ASSERT_NE(nullptr, taken);
  EXPECT_EQ("error{type=invalid-message integer-expected=no}", Shape(*taken));
}

TEST(KQMLConversionTest, ToBooleanAcceptsTrueAndFalseInAnyCase) {
  EXPECT_TRUE(TKQstructure::ToBoolean("true"));
  EXPECT_TRUE(TKQstructure::ToBoolean("TRUE"));
  EXPECT_FALSE(TKQstructure::ToBoolean("False"));
  // The whole text must match, so the trailing blank in "true " fails here, while the number
  // conversions ignore what follows.
  for (const char* text : {"yes", "", "true ", " true", "1", "tru"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ("error{type=type-error expected=boolean}",
              ThrownShape([text] { TKQstructure::ToBoolean(text); }));
  }
}

// Each readable text is also read with sscanf, so the C rules are what is
// checked, not our own idea of them.
TEST(KQMLConversionTest, ToIntegerReadsLikeScanf) {
  // Base 10 is fixed, so "0x1A" stops at x and gives 0. The last two rows are the limits of a
  // 64-bit long.
  const struct {
    const char* text;
    long value;
  } readable[] = {{"12abc", 12},
                  {"  -7", -7},
                  {"+5", 5},
                  {"\n\t42 ", 42},
                  {"0x1A", 0},
                  {"007", 7},
                  {"3.9", 3},
                  {"-0", 0},
                  {"9223372036854775807", std::numeric_limits<long>::max()},
                  {"-9223372036854775808", std::numeric_limits<long>::min()}};
  for (const auto& c : readable) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, TKQstructure::ToInteger(c.text));
    EXPECT_EQ(c.value, TKQstructure::ScanInteger(c.text));
    long scanned = 0;
    ASSERT_EQ(1, std::sscanf(c.text, "%ld", &scanned));
    EXPECT_EQ(scanned, c.value);
  }
  for (const char* text : {"abc", "", "  ", "-", "+-1", "x12", ".5"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ("error{type=invalid-message integer-expected=" + std::string(text) + "}",
              ThrownShape([text] { TKQstructure::ToInteger(text); }));
    long scanned = 0;
    // sscanf returns 0 for "abc" but EOF for empty or blank text, hence the test for not 1 instead
    // of equal to 0.
    EXPECT_NE(1, std::sscanf(text, "%ld", &scanned));
  }
}

TEST(KQMLConversionTest, ToRealReadsLikeScanf) {
  // "1e-400" underflows to 0 and still counts as read, since only a range error with an infinite
  // result fails. "-inf" spells infinity without a range error, so it is accepted. "1.5e+2e" stops
  // at the second e.
  const struct {
    const char* text;
    double value;
  } readable[] = {{"2.5x", 2.5},          {" -1e3", -1000.0}, {".5", 0.5},        {"7", 7.0},
                  {"1e-400", 0.0},        {"0x1p3", 8.0},     {"1.5e+2e", 150.0}, {"0.1", 0.1},
                  {"4.9e-324", 4.9e-324}, {"-inf", -HUGE_VAL}};
  for (const auto& c : readable) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, TKQstructure::ToReal(c.text));
    EXPECT_EQ(c.value, TKQstructure::ScanReal(c.text));
    double scanned = 0.0;
    ASSERT_EQ(1, std::sscanf(c.text, "%lf", &scanned));
    EXPECT_EQ(scanned, c.value);
  }
  EXPECT_TRUE(std::isnan(TKQstructure::ToReal("nan")));
  for (const char* text : {"abc", "", " ", "e5", ".", "-", "+.e1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ("error{type=invalid-message number-expected=" + std::string(text) + "}",
              ThrownShape([text] { TKQstructure::ToReal(text); }));
    double scanned = 0.0;
    EXPECT_NE(1, std::sscanf(text, "%lf", &scanned));
  }
}

// sscanf leaves numbers out of range undefined; here they count as unreadable
// rather than turning silently into another number.
TEST(KQMLConversionTest, NumbersOutOfRangeAreNotRead) {
  for (const char* text :
       {"9223372036854775808", "-9223372036854775809", "100000000000000000000000000000"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ("error{type=invalid-message integer-expected=" + std::string(text) + "}",
              ThrownShape([text] { TKQstructure::ToInteger(text); }));
  }
  // strtod overflows to an infinity and reports ERANGE here, unlike for the accepted text "-inf".
  for (const char* text : {"1e400", "-1e400", "1e99999"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ("error{type=invalid-message number-expected=" + std::string(text) + "}",
              ThrownShape([text] { TKQstructure::ToReal(text); }));
  }
}

TEST(KQMLConversionDeathTest, ScanFailuresAssert) {
  // EXPECT_EXIT runs the call in a child process and matches its standard error against a regular
  // expression, hence the escaped dot and the open line number. The text repeats the asserted
  // expression, so renaming `err` in ScanInteger or ScanReal breaks this test.
  EXPECT_EXIT(TKQstructure::ScanInteger("abc"), testing::ExitedWithCode(3),
              "Assertion failed: err == 1, file KQMLText\\.cpp, line [0-9]+\n"
              "Abnormal program termination");
  EXPECT_EXIT(TKQstructure::ScanReal("x1"), testing::ExitedWithCode(3),
              "Assertion failed: err == 1, file KQMLText\\.cpp, line ");
}

}  // namespace
