/*
 * Checks the lane sums against answers found independently: doubles written out by hand for the
 * rounding step, and a reference summation for whole columns. The layout tests follow one
 * sequence: Scan finds the bit ranges, a layout is built from them, rows are added into zeroed
 * lane sums, and Round turns the sums into doubles once. Lane sums from separate batches are added
 * as integers before that one rounding. The death tests pin the assertions on sizes outside a
 * double's range.
 */
#include "ExactSum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Python's math.fsum (Shewchuk's partials, then a final step that rounds
// halfway cases correctly): an exact sum found another way, for values whose
// partial sums stay finite.
double ReferenceSum(const std::vector<double>& values) {
  std::vector<double> partials;
  for (double x : values) {
    // Rebuilds the list in place: i counts the remainders kept so far and stays at or behind the
    // element being read, so a write cannot hit an unread one. The size changes only after the
    // loop, as it would invalidate the iteration.
    std::size_t i = 0;
    for (double y : partials) {
      // The subtraction for lo recovers the exact rounding error of hi only when x is the larger
      // in magnitude.
      if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
      const double hi = x + y;
      const double lo = y - (hi - x);
      if (lo != 0.0) partials[i++] = lo;
      x = hi;
    }
    partials.resize(i);
    partials.push_back(x);
  }
  std::size_t n = partials.size();
  if (n == 0) return 0.0;
  double hi = partials[--n], lo = 0.0;
  // Adds from the largest partial down and stops at the first inexact addition; the partials left
  // over can then only matter by breaking a tie.
  while (n > 0) {
    const double x = hi, y = partials[--n];
    hi = x + y;
    lo = y - (hi - x);
    if (lo != 0.0) break;
  }
  // With partials 2^-110, 2^-53 and 1, the loop stops at hi = 1 and lo = 2^-53, a tie that went to
  // even. The remaining 2^-110 has lo's sign, so the true sum lies above the tie: hi + 2 * lo is
  // exactly 1 + 2^-52, and hi moves there.
  if (n > 0 && ((lo < 0 && partials[n - 1] < 0) || (lo > 0 && partials[n - 1] > 0))) {
    const double y = lo * 2, x = hi + y;
    if (y == x - hi) hi = x;
  }
  return hi;
}

// Tells +0.0 from -0.0, which == takes as equal.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TLane Power(int bits) { return static_cast<TLane>(1) << bits; }

}  // namespace

// Lane sums chosen to hit each rounding rule; the expected doubles are written
// out by hand.
TEST(RoundLanesTest, RoundsToNearestTiesToEven) {
  // From 2^53 on neighbouring doubles are 2 apart, so p53 + 1 is a tie; from 4 * p53 they are 8
  // apart, so + 4 is the tie and + 5 rounds up to + 8. 2^62 is the weight of one unit in the next
  // lane.
  const TLane p53 = Power(53), p62 = Power(62);
  struct Case {
    const char* what;
    std::vector<TLane> lanes;
    int low;
    double expected;
  };
  const Case cases[] = {
      {"zero", {0, 0}, 0, 0.0},
      {"cancels to +0", {-2 * p62, 2}, -3, 0.0},
      {"exact small", {5}, -1, 2.5},
      {"53 bits exact", {p53 - 1}, 0, 9007199254740991.0},
      {"tie to even, down", {p53 + 1}, 0, 9007199254740992.0},
      {"tie to even, up", {p53 + 3}, 0, 9007199254740996.0},
      {"above the tie", {p53 * 4 + 5}, 0, 36028797018963976.0},
      {"below the tie", {p53 * 4 + 3}, 0, 36028797018963968.0},
      {"tie, even stays", {p53 * 4 + 4}, 0, 36028797018963968.0},
      {"tie, odd rounds up", {p53 * 4 + 12}, 0, 36028797018963984.0},
      {"tie broken by a lower lane", {1, p53 + 1}, 0, std::ldexp(4503599627370497.0, 63)},
      {"tie across lanes", {0, p53 + 1}, 0, std::ldexp(1.0, 115)},
      {"carry into a new bit", {Power(54) - 1}, 0, 18014398509481984.0},
      {"carry past a lane", {p62 - 1, p62 - 1}, 0, std::ldexp(1.0, 124)},
      {"negative lanes borrow", {-1, 1}, 0, std::ldexp(1.0, 62)},
      {"borrow, exact", {-(p62 - 5), 1}, 0, 5.0},
      {"negative total", {-5}, -2, -1.25},
      {"negative tie to even", {-(p53 + 1)}, 0, -9007199254740992.0},
      {"negative, mixed lanes", {1, -1}, 0, -std::ldexp(1.0, 62)},
      {"negative, exact", {p62 - 5, -1}, -1, -2.5},
      {"smallest subnormal", {1}, -1074, std::ldexp(1.0, -1074)},
      {"subnormals add exactly", {3, 0}, -1074, 3 * std::ldexp(1.0, -1074)},
      {"below the subnormals: tie to 0", {2}, -1076, 0.0},
      {"below the subnormals: above the tie", {3}, -1076, std::ldexp(1.0, -1074)},
      {"below the subnormals: tie to even", {6}, -1076, 2 * std::ldexp(1.0, -1074)},
      {"largest double", {p53 - 1}, 971, DBL_MAX},
      {"rounds down to the largest double", {4 * p53 - 3}, 969, DBL_MAX},
      {"tie past the largest double", {4 * p53 - 2}, 969, HUGE_VAL},
      {"negative overflow", {-(4 * p53 - 1)}, 969, -HUGE_VAL},
      {"wide lanes beyond a double",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       0,
       HUGE_VAL},
      {"lane sum of 2^93", {Power(93)}, -100, std::ldexp(1.0, -7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double got = RoundLanes(c.lanes.data(), static_cast<int>(c.lanes.size()), c.low);
    EXPECT_TRUE(SameBits(c.expected, got)) << "expected " << c.expected << ", got " << got;
    // A lane of 0 on top takes the general path where one lane would not.
    std::vector<TLane> wider = c.lanes;
    wider.push_back(0);
    const double general = RoundLanes(wider.data(), static_cast<int>(wider.size()), c.low);
    EXPECT_TRUE(SameBits(c.expected, general)) << "general path: " << general;
  }
}

TEST(LaneLayoutTest, ColumnRangesAndLanes) {
  // 5.1 spans 53 bits (one lane); 0.5 and 2^100 span 102 bits (two lanes); a
  // column of zeros has a lane of its own and sums to +0.0.
  const std::vector<double> rows = {5.1, 0.5, 0.0, -0.0, std::ldexp(1.0, 100), 0.0};
  TLaneLayout::TRange range = TLaneLayout::Scan(rows.data(), 2, 3);
  // 5.1 lies between 4 and 8, so its last mantissa bit stands for 2^-50; that bit is 0 and the
  // next is set, hence -49. The -0.0 in the second row is skipped as a zero.
  EXPECT_EQ((std::vector<int>{-49, -1, INT_MAX}), range.low);
  EXPECT_EQ((std::vector<int>{2, 100, INT_MIN}), range.high);
  const TLaneLayout layout(range);
  // One lane for the span -49 to 2, two for -1 to 100 (101 / 62 + 1), one for the zeros.
  EXPECT_EQ(4, layout.Lanes());
  std::vector<TLane> sums(layout.Lanes(), 0);
  layout.Add(&rows[0], sums.data());
  layout.Add(&rows[3], sums.data());
  double out[3];
  layout.Round(sums.data(), out);
  EXPECT_EQ(5.1, out[0]);
  EXPECT_EQ(std::ldexp(1.0, 100) + 0.5, out[1]);
  EXPECT_TRUE(SameBits(0.0, out[2]));

  // Parts of the rows merge by their ranges.
  TLaneLayout::TRange part = TLaneLayout::Scan(&rows[3], 1, 3);
  // The second row alone leaves the first column at INT_MAX and INT_MIN, which min and max replace
  // with the range of 5.1.
  TLaneLayout::Merge(part, TLaneLayout::Scan(&rows[0], 1, 3));
  EXPECT_EQ(range.low, part.low);
  EXPECT_EQ(range.high, part.high);
  EXPECT_EQ(kMaxLanes, TLaneLayout::Full(1).Lanes());
}

// Columns of awkward spans, in row order, shuffled and in parts added as
// integers: always the exact sum rounded once, which summing in double in row
// order is not.
TEST(LaneLayoutTest, SumsAreExactWhateverTheOrderAndSplit) {
  std::mt19937_64 gen(42);
  struct Column {
    const char* what;
    int lowExponent, highExponent;
  };
  // The exponents are inclusive. At most 2000 terms below 2^1001 keep partial sums below 2^1012,
  // so ReferenceSum stays finite. The spans need different numbers of lanes, so Add goes column by
  // column, by multiplying for the narrow one and by shifting for the widest.
  const Column columns[] = {
      {"decimals", -8, 4}, {"wide", -60, 60},          {"subnormal", -1074, -1000},
      {"huge", 900, 1000}, {"narrow: one lane", 0, 5}, {"everything", -1074, 1000},
  };
  const int rows = 2000, inputs = 6;
  std::vector<double> values(rows * inputs);
  std::uniform_int_distribution<int> sign(0, 1);
  std::uniform_real_distribution<double> unit(1.0, 2.0);
  for (int j = 0; j < inputs; ++j) {
    std::uniform_int_distribution<int> exponent(columns[j].lowExponent, columns[j].highExponent);
    for (int r = 0; r < rows; ++r) {
      double v = std::ldexp(unit(gen), exponent(gen));
      if (j == 0) v = std::round(v * 1e6) / 1e6;  // six decimals, as data files hold them
      values[r * inputs + j] = sign(gen) ? -v : v;
    }
  }
  const TLaneLayout layout(TLaneLayout::Scan(values.data(), rows, inputs));
  std::vector<TLane> whole(layout.Lanes(), 0), parts(layout.Lanes(), 0), part(layout.Lanes(), 0);
  std::vector<int> order(rows);
  for (int r = 0; r < rows; ++r) order[r] = r;
  std::shuffle(order.begin(), order.end(), gen);
  for (int r = 0; r < rows; ++r) layout.Add(&values[r * inputs], whole.data());
  for (int k = 0; k < rows; ++k) {
    layout.Add(&values[order[k] * inputs], part.data());
    // Parts end after k = 699, 1399 and 1999, giving 700, 700 and 600 rows. Each must be cleared
    // once added, or its rows would count again in the next.
    if (k % 700 == 699 || k == rows - 1) {  // three parts of shuffled rows
      for (int l = 0; l < layout.Lanes(); ++l) parts[l] += part[l];
      std::fill(part.begin(), part.end(), 0);
    }
  }
  std::vector<double> sums(inputs), shuffled(inputs);
  layout.Round(whole.data(), sums.data());
  layout.Round(parts.data(), shuffled.data());
  bool rowOrderDiffers = false;
  for (int j = 0; j < inputs; ++j) {
    SCOPED_TRACE(columns[j].what);
    std::vector<double> column;
    double inRowOrder = 0.0;
    for (int r = 0; r < rows; ++r) {
      column.push_back(values[r * inputs + j]);
      inRowOrder += values[r * inputs + j];
    }
    EXPECT_TRUE(SameBits(ReferenceSum(column), sums[j])) << ReferenceSum(column) << " " << sums[j];
    EXPECT_TRUE(SameBits(sums[j], shuffled[j]));
    rowOrderDiffers = rowOrderDiffers || !SameBits(inRowOrder, sums[j]);
  }
  EXPECT_TRUE(rowOrderDiffers);  // the fixture shows what the exact sum fixes
}

TEST(ExactSumDeathTest, SizesBeyondADoubleAreAssertions) {
  const std::vector<TLane> lanes(kMaxLanes + 1, 0);
  EXPECT_EXIT(RoundLanes(lanes.data(), kMaxLanes + 1, 0), testing::ExitedWithCode(3),
              "Assertion failed: count >= 0 && count <= kMaxLanes, file ");
  // low stays at or below high here, since an inverted range would pass as a column of zeros and
  // skip the assertion.
  const TLaneLayout::TRange tooLow{{kLowestBit - 1}, {0}};
  // The dots in the pattern match the brackets of low[j] and high[j], which a regular expression
  // could read as a character set.
  EXPECT_EXIT(
      TLaneLayout{tooLow}, testing::ExitedWithCode(3),
      "Assertion failed: range.low.j. >= kLowestBit && range.high.j. <= kHighestBit, file ");
}
