#include "ExactSum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Assertion.h"

namespace {

__extension__ typedef unsigned __int128 TWide;

constexpr std::uint64_t kLaneMask = (std::uint64_t{1} << kLaneBits) - 1;
constexpr double kLaneRadix = 4611686018427387904.0;  // 2^62
constexpr double kLaneInverse = 1.0 / kLaneRadix;

// A finite double as sign, integer and the exponent of the integer's bit 0.
struct TParts {
  bool negative;
  std::uint64_t integer;
  int exponent;
};

TParts Split(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  TParts parts{(bits >> 63) != 0, bits & ((std::uint64_t{1} << 52) - 1), kLowestBit};
  if (biased != 0) {
    parts.integer |= std::uint64_t{1} << 52;
    parts.exponent = biased - 1075;
  }
  return parts;
}

int HighestSetBit(std::uint64_t x) { return 63 - __builtin_clzll(x); }

// The magnitude of a sum of lanes as digits of kLaneBits bits, lowest first.
// Every digit a lane sum can carry into fits: lane sums stay below 2^93.
struct TMagnitude {
  std::array<std::uint64_t, kMaxLanes + 3> digits{};
  int count = 0;

  // 64 bits from bit `from` on; bits past the top read as 0.
  std::uint64_t BitsFrom(int from) const {
    const int at = from / kLaneBits, offset = from % kLaneBits;
    TWide wide = 0;
    for (int k = 2; k >= 0; --k)
      if (at + k < count) wide |= static_cast<TWide>(digits[at + k]) << (kLaneBits * k);
    return static_cast<std::uint64_t>(wide >> offset);
  }
  bool AnyBelow(int bit) const {
    const int at = std::min(bit / kLaneBits, count);
    for (int k = 0; k < at; ++k)
      if (digits[k] != 0) return true;
    return at < count && (digits[at] & ((std::uint64_t{1} << (bit % kLaneBits)) - 1)) != 0;
  }
};

// Propagates the carries of the lanes (negated with `negate`) into digits;
// false when the sum is negative, so that the caller negates instead.
bool Normalise(const TLane* lanes, int count, bool negate, TMagnitude& out) {
  const TLane radix = static_cast<TLane>(1) << kLaneBits;
  TLane carry = 0;
  out.count = 0;
  for (int l = 0; l < count; ++l) {
    const TLane t = (negate ? -lanes[l] : lanes[l]) + carry;
    const std::uint64_t digit =
        static_cast<std::uint64_t>(t) & kLaneMask;  // t mod 2^62, also below 0
    out.digits[out.count++] = digit;
    carry = (t - static_cast<TLane>(digit)) / radix;  // exact
  }
  if (carry < 0) return false;
  while (carry > 0) {
    out.digits[out.count++] = static_cast<std::uint64_t>(carry) & kLaneMask;
    carry /= radix;
  }
  return true;
}

}  // namespace

int LowestBit(double value) {
  const TParts parts = Split(value);
  return parts.exponent + __builtin_ctzll(parts.integer);
}

int HighestBit(double value) {
  const TParts parts = Split(value);
  return parts.exponent + HighestSetBit(parts.integer);
}

double RoundLanes(const TLane* lanes, int count, int low) {
  TS_ASSERT(count >= 0 && count <= kMaxLanes);
  // The common case, one lane within 64 bits and a result that is a normal
  // double: the conversion from a 64-bit integer rounds to nearest, ties to
  // even (IEEE 754's convertFromInt), and the power of two scales exactly.
  const TLane limit = static_cast<TLane>(1) << 63;
  if (count == 1 && lanes[0] > -limit && lanes[0] < limit && low >= -1022 && low <= 1023 - 63) {
    const std::uint64_t bits = static_cast<std::uint64_t>(low + 1023) << 52;
    double scale = 0.0;
    std::memcpy(&scale, &bits, sizeof scale);
    return static_cast<double>(static_cast<std::int64_t>(lanes[0])) * scale;
  }
  TMagnitude magnitude;
  bool negative = false;
  if (!Normalise(lanes, count, false, magnitude)) {
    negative = true;
    Normalise(lanes, count, true, magnitude);
  }
  int top = magnitude.count;
  while (top > 0 && magnitude.digits[top - 1] == 0) --top;
  if (top == 0) return 0.0;
  const int highest = kLaneBits * (top - 1) + HighestSetBit(magnitude.digits[top - 1]);
  // The lowest bit kept: 53 bits of mantissa, and none below the smallest
  // subnormal (only a `low` below that double's bit can reach it).
  const int keep = std::max({highest - 52, kLowestBit - low, 0});
  const int width = highest - keep + 1;
  std::uint64_t mantissa =
      width <= 0 ? 0 : magnitude.BitsFrom(keep) & ((std::uint64_t{1} << width) - 1);
  if (keep > 0) {
    const bool half = (magnitude.BitsFrom(keep - 1) & 1) != 0;
    if (half && (magnitude.AnyBelow(keep - 1) || (mantissa & 1) != 0))
      ++mantissa;  // may carry to 2^53
  }
  // Exact unless past the largest double, where it is infinity.
  const double result = std::ldexp(static_cast<double>(mantissa), low + keep);
  return negative ? -result : result;
}

TLaneLayout::TRange TLaneLayout::Scan(const double* values, long long rows, int inputs) {
  TRange range{std::vector<int>(inputs, INT_MAX), std::vector<int>(inputs, INT_MIN)};
  for (long long r = 0; r < rows; ++r)
    for (int j = 0; j < inputs; ++j) {
      const double v = values[r * inputs + j];
      if (v == 0.0) continue;
      range.low[j] = std::min(range.low[j], LowestBit(v));
      range.high[j] = std::max(range.high[j], HighestBit(v));
    }
  return range;
}

void TLaneLayout::Merge(TRange& into, const TRange& part) {
  for (std::size_t j = 0; j < into.low.size() && j < part.low.size(); ++j) {
    into.low[j] = std::min(into.low[j], part.low[j]);
    into.high[j] = std::max(into.high[j], part.high[j]);
  }
}

TLaneLayout::TLaneLayout(const TRange& range) : low_(range.low), first_(1, 0) {
  for (std::size_t j = 0; j < range.low.size(); ++j) {
    // A column of zeros gets a lane of units that stays 0, so that it does
    // not keep the other columns from Add's loop without tests.
    int lanes = 1;
    if (range.low[j] <= range.high[j]) {
      TS_ASSERT(range.low[j] >= kLowestBit && range.high[j] <= kHighestBit);
      lanes = (range.high[j] - range.low[j]) / kLaneBits + 1;
    } else {
      low_[j] = 0;
    }
    first_.push_back(first_.back() + lanes);
    // One or two lanes, 2^-low and the integers normal doubles: Add's fast
    // conversion.
    const bool scalable = lanes <= 2 && low_[j] >= -1000 && low_[j] <= 800;
    scale_.push_back(scalable ? std::ldexp(1.0, -low_[j]) : 0.0);
  }
  // Every column alike: Add runs a loop without a test per column.
  for (int width : {1, 2}) {
    bool all = !scale_.empty();
    for (std::size_t j = 0; j < scale_.size(); ++j)
      all = all && scale_[j] != 0.0 && first_[j + 1] - first_[j] == width;
    if (all) uniform_ = width;
  }
}

TLaneLayout TLaneLayout::Full(int columns) {
  return TLaneLayout(
      TRange{std::vector<int>(columns, kLowestBit), std::vector<int>(columns, kHighestBit)});
}

void TLaneLayout::Add(const double* row, TLane* sums) const {
  const int inputs = Inputs();
  const double* scale = scale_.data();
  if (uniform_ == 1) {  // the conversions below, for every column
    for (int j = 0; j < inputs; ++j) sums[j] += static_cast<std::int64_t>(row[j] * scale[j]);
    return;
  }
  if (uniform_ == 2) {
    for (int j = 0; j < inputs; ++j) {
      const double integer = row[j] * scale[j];
      const double upper = std::trunc(integer * kLaneInverse);
      sums[2 * j] += static_cast<std::int64_t>(integer - upper * kLaneRadix);
      sums[2 * j + 1] += static_cast<std::int64_t>(upper);
    }
    return;
  }
  for (int j = 0; j < inputs; ++j) {
    const int low = low_[j];
    TLane* lanes = sums + first_[j];
    if (scale_[j] != 0.0) {
      // value * 2^-low is the value's integer, of at most 53 significant
      // bits: the product is exact, and so are its lanes cut off by trunc
      // and by subtracting the upper one (both keep the value's sign).
      const double integer = row[j] * scale_[j];
      if (first_[j + 1] - first_[j] == 1) {
        lanes[0] += static_cast<std::int64_t>(integer);
      } else {
        const double upper = std::trunc(integer * kLaneInverse);
        lanes[0] += static_cast<std::int64_t>(integer - upper * kLaneRadix);
        lanes[1] += static_cast<std::int64_t>(upper);
      }
      continue;
    }
    if (row[j] == 0.0) continue;
    TParts parts = Split(row[j]);
    int shift = parts.exponent - low;
    if (shift < 0) {  // only zero bits fall off: no set bit lies below low
      parts.integer >>= -shift;
      shift = 0;
    }
    const TWide wide = static_cast<TWide>(parts.integer) << (shift % kLaneBits);
    const auto lowPiece = static_cast<TLane>(static_cast<std::uint64_t>(wide) & kLaneMask);
    const auto highPiece = static_cast<TLane>(static_cast<std::uint64_t>(wide >> kLaneBits));
    TLane* lane = lanes + shift / kLaneBits;
    if (parts.negative) {
      lane[0] -= lowPiece;
      if (highPiece != 0) lane[1] -= highPiece;
    } else {
      lane[0] += lowPiece;
      if (highPiece != 0) lane[1] += highPiece;
    }
  }
}

void TLaneLayout::Round(const TLane* sums, double* out) const {
  for (int j = 0; j < Inputs(); ++j) {
    out[j] = RoundLanes(sums + first_[j], first_[j + 1] - first_[j], low_[j]);
  }
}
