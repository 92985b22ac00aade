/*
 * Checks helpers whose results are fixed exactly: the case-insensitive comparison, the
 * pseudo-random generator with its scaling to a range, and the assertion macro. The tests share
 * the one process generator and advance it without resetting it, so those that predict its values
 * first copy its state into a TRandom and step the copy alongside. A failing assertion ends the
 * process, so it is run as a death test, in a child process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Assertion.h"
#include "Random.h"
#include "StrCaseCmp.h"

namespace {

struct CompareCase {
  const char* a;
  const char* b;
  int expected;
};

TEST(StrCaseCmpTest, FoldsLettersAndOrdersUnsignedBytesAfterUpperCasing) {
  const CompareCase cases[] = {
      {"", "", 0},
      {"Rows", "ROWS", 0},
      {"sigmoid", "SiGmOiD", 0},
      {"abc", "abd", -1},
      {"abd", "ABC", 1},
      {"ab", "abc", -1},
      {"abc", "AB", 1},
      // Upper-casing puts the letters below the bytes '[' .. '`', where the C
      // library's lower-casing puts them above: "[" > "A" here.
      {"[", "a", 1},
      {"a", "[", -1},
      {"_", "z", 1},
      {"`", "Z", 1},
      // Bytes from 128 up compare unsigned, above every ASCII byte, and do not fold.
      {"\xE9", "z", 1},
      {"z", "\xE9", -1},
      {"\xC9", "\xE9", -1},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.a + "\" vs \"" + c.b + "\"");
    EXPECT_EQ(c.expected, tessel::strcasecmp(c.a, c.b));
  }
}

TEST(StrCaseCmpTest, CallableUnqualifiedWithUsingDeclaration) {
  using tessel::strcasecmp;
  // The C library would say "[" < "a"; ours must win the lookup.
  EXPECT_EQ(1, strcasecmp("[", "a"));
}

// The state starts at 1, so the first step gives 1 * 22695477 + 1 = 22695478, and bits 16 to 30 of
// that are 346.
TEST(RandomTest, FreshGeneratorYieldsKnownDraws) {
  TRandom fresh;
  const int expected[] = {346, 130, 10982, 1090, 11656};
  for (int draw : expected) EXPECT_EQ(draw, fresh.Next());
}

TEST(RandomTest, StateWrapsModulo2To32) {
  TRandom g(0xFFFFFFFFu);
  g.Next();
  EXPECT_EQ(static_cast<std::uint32_t>(0xFFFFFFFFull * 22695477ull + 1ull), g.State());
}

TEST(RandomTest, ProcessGeneratorIsPredictableFromItsState) {
  TRandom copy(ProcessRandom().State());
  const int predicted = copy.Next();
  EXPECT_EQ(predicted, ProcessRandom().Next());
  EXPECT_EQ(copy.State(), ProcessRandom().State());
}

TEST(DrawUniformTest, FollowsTheFormulaForEachDraw) {
  TRandom copy(ProcessRandom().State());
  for (int i = 0; i < 200; ++i) {
    const int r = copy.Next();
    // Follows UniformFromDraw in the same order and precision, because the comparison is exact and
    // another order could round differently.
    const long double expected =
        -2.0L + static_cast<long double>(r % 32767) * (1.0L / 32767.0L) * (3.0L - -2.0L);
    EXPECT_EQ(static_cast<double>(expected), DrawUniform(-2.0, 3.0)) << "draw " << r;
  }
}

TEST(DrawUniformTest, EndpointsOfTheRange) {
  // r = 0 and r = 32767 both give lo; r = 32766 gives the top, below hi.
  EXPECT_EQ(-1.0, UniformFromDraw(0, -1.0, 1.0));
  // 32767 % 32767 is 0, so the largest draw falls back to lo.
  EXPECT_EQ(-1.0, UniformFromDraw(32767, -1.0, 1.0));
  const double top = UniformFromDraw(32766, -1.0, 1.0);
  EXPECT_LT(top, 1.0);
  EXPECT_DOUBLE_EQ(-1.0 + 2.0 * 32766.0 / 32767.0, top);
  EXPECT_EQ(0.5, UniformFromDraw(32766, 0.5, 0.5));
}

TEST(DrawUniformTest, NeverReachesHiOnAWideSample) {
  for (int i = 0; i < 70000; ++i) {
    const double v = DrawUniform(0.0, 1.0);
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
  EXPECT_EQ(0.25, DrawUniform(0.25, 0.25));
}

TEST(AssertionDeathTest, PrintsConditionFileLineAndExitsWith3) {
  // Must stay directly above the line with TS_ASSERT, whose number the message carries.
  const int line = __LINE__ + 1;
  auto fail = [] { TS_ASSERT(1 + 1 == 3); };
  // A regular expression, hence the escaped plus and dot. The file name comes straight after "file
  // ", so __FILE__ must expand to the bare name.
  const std::string expected = "Assertion failed: 1 \\+ 1 == 3, file Common_test\\.cpp, line " +
                               std::to_string(line) + "\nAbnormal program termination\n";
  EXPECT_EXIT(fail(), testing::ExitedWithCode(3), expected);
}

TEST(AssertionDeathTest, PassingConditionDoesNothing) {
  int evaluated = 0;
  TS_ASSERT(++evaluated == 1);
  EXPECT_EQ(1, evaluated);  // evaluated once, also under NDEBUG
}

}  // namespace
