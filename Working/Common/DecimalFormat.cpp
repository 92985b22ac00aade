#include "DecimalFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Assertion.h"

namespace {

// GCC and Clang have 128-bit integers on every 64-bit target we build for.
__extension__ typedef unsigned __int128 u128;

constexpr int kDigits = 15;
constexpr std::uint64_t kLow = 100000000000000ull;    // 10^14: the least 15-digit value
constexpr std::uint64_t kHigh = 1000000000000000ull;  // 10^15

constexpr u128 Power10(int k) {
  u128 p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}
constexpr u128 kPowers[] = {Power10(0),  Power10(1),  Power10(2),  Power10(3),  Power10(4),
                            Power10(5),  Power10(6),  Power10(7),  Power10(8),  Power10(9),
                            Power10(10), Power10(11), Power10(12), Power10(13), Power10(14),
                            Power10(15), Power10(16), Power10(17), Power10(18), Power10(19),
                            Power10(20), Power10(21), Power10(22)};

// The value's 15 significant digits, correctly rounded (ties to even, as the
// C library rounds in the default mode), and its decimal exponent, computed
// exactly in 128-bit integers: for a normal double m * 2^e with e < 0,
// m * 10^k * 2^e is split into its integer part and the remainder of the
// shift. Only values from 1e-8 to below 1e15 are taken, where 10^k fits
// and the shift leaves 15 digits; false for the rest.
bool Digits15(double value, std::uint64_t& digits, int& exponent) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0 || biased == 0x7FF) return false;  // zero, subnormal, not finite
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = biased - 1075;
  // log10 of the value lies in [(e + 52) log10 2, (e + 53) log10 2): this
  // floor is the exponent or one below it. 78913 / 2^18 is log10 2 to
  // within what matters for |e + 52| < 2000.
  int x = ((e + 52) * 78913) >> 18;
  for (int tries = 0; tries < 2; ++tries) {
    const int k = kDigits - 1 - x;
    if (k < 0 || k > 22) return false;
    const u128 product = static_cast<u128>(m) * kPowers[k];
    const int shift = -e;
    if (shift <= 0 || shift >= 127) return false;
    const u128 q = product >> shift;
    if (q >= kHigh) {
      ++x;
      continue;
    }
    if (q < kLow) return false;  // the estimate never lies above the exponent
    const u128 remainder = product - (q << shift);
    const u128 half = static_cast<u128>(1) << (shift - 1);
    std::uint64_t rounded = static_cast<std::uint64_t>(q);
    if (remainder > half || (remainder == half && (rounded & 1) != 0)) ++rounded;
    if (rounded == kHigh) {
      rounded = kLow;
      ++x;
    }
    if (x > kDigits - 1) return false;  // rounded up to 1e15
    digits = rounded;
    exponent = x;
    return true;
  }
  return false;
}

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Eight digits of `value` (< 10^8) into `to`, two at a time.
void WriteEight(std::uint32_t value, char* to) {
  for (int i = 6; i >= 0; i -= 2) {
    std::memcpy(to + i, kPairs + 2 * (value % 100), 2);
    value /= 100;
  }
}

// The 15 digits of `digits` (< 10^15) into to[0..14], leading zeros kept;
// to[15] is scratch. The halves have no dependence on each other.
void WriteDigits(std::uint64_t digits, char* to) {
  char high[8];
  WriteEight(static_cast<std::uint32_t>(digits / 100000000), high);
  WriteEight(static_cast<std::uint32_t>(digits % 100000000), to + 7);
  std::memcpy(to, high + 1, 7);
}

}  // namespace

char* FormatG15(char* at, char* end, double value) {
  TS_ASSERT(end - at >= 32);
  std::uint64_t digits = 0;
  int x = 0;
  if (!Digits15(value, digits, x)) {
    if (value == 0.0) {
      if (std::signbit(value)) *at++ = '-';
      *at++ = '0';
      return at;
    }
    if (!std::isfinite(value)) {
      const int n = std::snprintf(at, static_cast<std::size_t>(end - at), "%.15g", value);
      return at + n;
    }
    // The C++ library's conversion is specified as printf's, and is exact.
    return std::to_chars(at, end, value, std::chars_format::general, kDigits).ptr;
  }
  if (value < 0) *at++ = '-';
  char d[16];
  WriteDigits(digits, d);
  int n = kDigits;  // significant digits once the trailing zeros are gone
  while (n > 1 && d[n - 1] == '0') --n;
  if (x < -4) {
    // Scientific: d.ddd e-XX, at least two exponent digits.
    *at++ = d[0];
    if (n > 1) {
      *at++ = '.';
      std::memcpy(at, d + 1, static_cast<std::size_t>(n - 1));
      at += n - 1;
    }
    *at++ = 'e';
    *at++ = '-';
    *at++ = static_cast<char>('0' + (-x) / 10);
    *at++ = static_cast<char>('0' + (-x) % 10);
    return at;
  }
  if (x < 0) {
    *at++ = '0';
    *at++ = '.';
    for (int i = 0; i < -x - 1; ++i) *at++ = '0';
    std::memcpy(at, d, static_cast<std::size_t>(n));
    return at + n;
  }
  const int whole = x + 1;
  std::memcpy(at, d, static_cast<std::size_t>(whole));
  at += whole;
  if (n > whole) {
    *at++ = '.';
    std::memcpy(at, d + whole, static_cast<std::size_t>(n - whole));
    at += n - whole;
  }
  return at;
}
