#ifndef TESSEL_TRAINING_EXACTSUM_H
#define TESSEL_TRAINING_EXACTSUM_H

#include <climits>
#include <cstdint>
#include <vector>

// Sums of doubles that are exact and rounded to double once, so that they do
// not depend on the order of the terms nor on how they are split between
// threads or processes: the slow twin is "add the terms as real numbers, then
// round to nearest, ties to even".
//
// Every finite double is an integer times a power of two. Within one column
// of values (an input of a training set) every value is an integer multiple
// of 2^low, the column's lowest set bit; that integer is cut into lanes of
// kLaneBits bits, and each lane is summed in a signed 128-bit integer. A lane
// piece is below 2^62 in magnitude, so at most INT_MAX terms (the most rows a
// set holds) stay below 2^93: no lane sum overflows, and lane sums from any
// number of parts add as integers. Most data needs one lane per column (a
// value of a few decimals spans about 53 bits); the widest double range, from
// the smallest subnormal to the largest double, needs kMaxLanes.

// A GNU extension of g++ and clang on 64-bit targets; __extension__ keeps
// -Wpedantic quiet about it.
__extension__ typedef __int128 TLane;

constexpr int kLaneBits = 62;
// Exponents of the lowest and highest bit any finite double can hold.
constexpr int kLowestBit = -1074;
constexpr int kHighestBit = 1023;
constexpr int kMaxLanes = (kHighestBit - kLowestBit + 1 + kLaneBits - 1) / kLaneBits;

// The exponent of the lowest and of the highest set bit of a finite, non-zero
// double.
int LowestBit(double value);
int HighestBit(double value);

// The sum of lanes[l] * 2^(low + kLaneBits * l) over the `count` lanes,
// rounded to the nearest double (ties to even); a sum beyond the largest
// double rounds to infinity as double arithmetic would; an exact 0 is +0.0.
double RoundLanes(const TLane* lanes, int count, int low);

// Where each column's lanes sit in a row of lane sums. Columns are numbered
// as the inputs; a column of zeros sums to +0.0.
class TLaneLayout {
 public:
  // The bit range of each column: low[j] and high[j] are the lowest and
  // highest set bit over the column's non-zero values, INT_MAX and INT_MIN
  // where there are none, so that ranges of parts of the rows merge by min
  // and max.
  struct TRange {
    std::vector<int> low;
    std::vector<int> high;
  };
  // The ranges of `rows` rows of `inputs` values, row after row; every value
  // must be finite.
  static TRange Scan(const double* values, long long rows, int inputs);
  // Widens `into` to cover `part` as well.
  static void Merge(TRange& into, const TRange& part);

  // A layout for the columns of `range`; a range wider than a double can hold
  // is an assertion.
  explicit TLaneLayout(const TRange& range);
  // One column covering every finite double: for sums whose terms are not
  // known in advance.
  static TLaneLayout Full(int columns);

  int Inputs() const { return static_cast<int>(low_.size()); }
  // Lanes of a whole row, the length of a row of lane sums.
  int Lanes() const { return first_.back(); }

  // Adds a row of Inputs() finite values, each of them inside its column's
  // range, to `sums` (Lanes() entries).
  void Add(const double* row, TLane* sums) const;
  // `sums` rounded column by column into out[0 .. Inputs()).
  void Round(const TLane* sums, double* out) const;

 private:
  TLaneLayout() = default;
  std::vector<int> low_;       // per column: the exponent of its lowest lane's bit 0
  std::vector<int> first_;     // per column its first lane; one more entry: the total
  int uniform_ = 0;            // 1 or 2 when every column has that many lanes and a scale
  std::vector<double> scale_;  // per column 2^-low where Add may convert by multiplying, else 0
};

#endif
