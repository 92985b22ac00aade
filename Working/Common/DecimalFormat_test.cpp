/*
 * Holds FormatG15 to the text that snprintf gives for "%.15g", first on chosen values and then on
 * a large pseudo-random sample. Results are compared as strings, so 0 and -0 stay distinct and NaN
 * can match NaN, which comparing doubles would not allow. The bit conversions let the sample cover
 * arbitrary patterns and step to neighbouring doubles.
 */
#include "DecimalFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Printf(double value) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.15g", value);
  return std::string(text, static_cast<std::size_t>(n));
}

// FormatG15 writes no terminator, so the returned end gives the length; 40 bytes satisfy its
// minimum of 32.
std::string Ours(double value) {
  char text[40];
  return std::string(text, FormatG15(text, text + sizeof text, value));
}

std::uint64_t ToBits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(DecimalFormatTest, WritesWhatPrintfWritesForTheHardCases) {
  // Rounding can change the layout: 999999999999999.5 is a tie that goes up to 1e+15, and
  // 0.00009999999999999999 rounds up to 0.0001, which is no longer scientific.
  const double cases[] = {
      0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 2.5, 100.0, 123456789012345.0, 999999999999999.0,
      999999999999999.4, 999999999999999.5, 1e15, 1e16, 1e21, 1e22, 1e300, 0.0001, 0.00001,
      0.000099999999999999995, 0.00009999999999999999, 1e-8, 1e-9, 9.99999999999999e-9,
      // Exactly halfway at the fifteenth digit: the C library rounds to even.
      7.152557373046875e-07, 3.0517578125e-05 * 3, 0.1234567890123455, 1125899906842625.0,
      std::ldexp(1.0, -20), std::ldexp(3.0, -22), std::ldexp(5.0, -30), std::ldexp(1.0, 49) + 0.5,
      std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::max(), std::numeric_limits<double>::epsilon(),
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), 0.30000000000000004, 2.0 / 3.0, -1.0 / 3.0};
  for (const double value : cases) EXPECT_EQ(Printf(value), Ours(value)) << std::hexfloat << value;
}

TEST(DecimalFormatTest, WritesWhatPrintfWritesForRandomValues) {
  std::mt19937_64 random(20261215);
  // Any bit pattern; values spread over the magnitudes the fast path takes
  // and its edges; values with few digits, as measured data has; and values
  // a few units in the last place from a tie at the fifteenth digit.
  std::uniform_int_distribution<int> magnitude(-12, 18);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  for (int i = 0; i < 300000; ++i) {
    const double any = FromBits(random());
    ASSERT_EQ(Printf(any), Ours(any)) << std::hexfloat << any;
    const double spread = (i % 2 ? -1 : 1) * unit(random) * std::pow(10.0, magnitude(random));
    ASSERT_EQ(Printf(spread), Ours(spread)) << std::hexfloat << spread;
    const double measured = static_cast<double>(random() % 100000) / std::pow(10.0, i % 9);
    ASSERT_EQ(Printf(measured), Ours(measured)) << std::hexfloat << measured;
    // At magnitude 14 the factor is 1 and a value such as 123456789012345.5 is an exact tie. Other
    // factors bring rounding of their own, so the neighbours are tried too.
    const double tie = (static_cast<double>(random() % 1000000000000000ull) + 0.5) *
                       std::pow(10.0, magnitude(random) - 14);
    for (int step = -2; step <= 2; ++step) {
      // Adding 1 to the bits of a positive double gives the next larger one. The tie is at least
      // about 0.5 * 10^-26, so two steps down stay positive.
      const double near =
          FromBits(static_cast<std::uint64_t>(static_cast<std::int64_t>(ToBits(tie)) + step));
      ASSERT_EQ(Printf(near), Ours(near)) << std::hexfloat << near;
    }
  }
}

// The text "1" would fit in 16 bytes; the assertion tests the space offered, before the value is
// looked at.
TEST(DecimalFormatDeathTest, ATooSmallBufferAsserts) {
  char text[16];
  EXPECT_EXIT(FormatG15(text, text + sizeof text, 1.0), testing::ExitedWithCode(3),
              "Assertion failed: end - at >= 32");
}

}  // namespace
