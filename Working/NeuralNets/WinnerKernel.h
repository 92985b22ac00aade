#ifndef TESSEL_NEURALNETS_WINNERKERNEL_H
#define TESSEL_NEURALNETS_WINNERKERNEL_H

// The packed winner search's kernel, private to WinnerSearch*.cpp. Each of
// those files is compiled for one instruction set and includes this header
// once; everything here has internal linkage, so every file keeps its own
// copy compiled for its own instructions.

#include <cstddef>
#include <cstring>

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

// The packed codebook a search runs over.
struct TSearchArgs {
  const double* panels;
  const double* unitMajor;
  int inputs;
  int units;
};

// One search function per block size of 1, 2 and 4 rows; a file per
// instruction set fills one in.
using TSearchFn = void (*)(const TSearchArgs&, const double* const*, int, int*);
struct TSearchVariant {
  TSearchFn one;
  TSearchFn two;
  TSearchFn four;
};

TSearchVariant GenericSearch();
#if defined(__x86_64__)
TSearchVariant Avx2Search();
TSearchVariant Avx512Search();
#endif

// The vector helpers below are always inlined and never cross a call, so the
// note that passing 64-byte vectors without AVX-512 changes the ABI does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr double kFarAway = 1.0e30;

// A group of units handled together: three vectors of eight lanes, so that
// four rows keep twelve sums in registers. Within a
// group the weights are stored input by input, so the loop over the inputs
// streams through memory.
constexpr int kVectors = 3;
constexpr int kGroup = 8 * kVectors;
// Inputs summed between two checks for dropping a group.
constexpr int kChunk = 8;
// Lanes past the last unit hold this weight: their sums become huge at once,
// so they never keep a group alive, and they are never read as results.
constexpr double kPadWeight = 1.0e150;

typedef double V8 __attribute__((vector_size(64)));
typedef double V8u __attribute__((vector_size(64), aligned(8)));
typedef long long M8 __attribute__((vector_size(64)));

#define TS_INLINE inline __attribute__((always_inline))

TS_INLINE V8 Load(const double* p) { return *reinterpret_cast<const V8u*>(p); }
TS_INLINE V8 Splat(double v) {
  V8 lanes = {};
  return lanes + v;  // a scalar operand is broadcast to every lane
}

// True when every lane of a group's vectors is above `best`.
TS_INLINE bool AllAbove(const V8 (&acc)[kVectors], double best) {
  const V8 limit = Splat(best);
  M8 low = acc[0] <= limit;
#pragma GCC unroll 4
  for (int v = 1; v < kVectors; ++v) low |= acc[v] <= limit;
  long long any = 0;
  for (int k = 0; k < 8; ++k) any |= low[k];
  return any == 0;
}

double Distance(const double* row, const double* weights, int inputs) {
  double sum = 0.0;
  for (int j = 0; j < inputs; ++j) {
    const double d = row[j] - weights[j];
    sum += d * d;
  }
  return sum;
}

// How a lane's difference x - w is formed. Subtraction runs on the adder
// ports, which the sums already keep busy; an AVX-512 variant forms every
// other difference as the fused -(w * 1) + x instead. Multiplying by one is
// exact, so the fused operation rounds once, exactly as the subtraction
// does: the same bits, on the multiplier ports.
struct TPlainDiff {
  static TS_INLINE V8 Diff(double x, const V8& w) { return x - w; }
};

#ifdef __AVX512F__
struct TFusedDiff {
  static TS_INLINE V8 Diff(double x, const V8& w) {
    return reinterpret_cast<V8>(_mm512_fnmadd_pd(reinterpret_cast<__m512d>(w), _mm512_set1_pd(1.0),
                                                 _mm512_set1_pd(x)));
  }
};
#endif

// Keeps the nearest unit, the lower index on ties. The packed search may
// start from a hinted unit with a higher index, hence the explicit tie rule;
// equal distances come from identical sums, so the outcome is the plain loop's.
TS_INLINE void Offer(double d, int unit, double& best, int& winner) {
  if (d < best || (d == best && unit < winner)) {
    best = d;
    winner = unit;
  }
}


// Seeds the best distance with the hinted unit, so that groups can be
// dropped from the first one on.
TS_INLINE void Seed(const TSearchArgs& a, const double* row, int hint, double& best,
                    int& winner) {
  best = kFarAway;
  winner = -1;
  if (hint < 0 || hint >= a.units) return;
  const double d = Distance(row, a.unitMajor + static_cast<std::size_t>(hint) * a.inputs, a.inputs);
  if (d < kFarAway) {
    best = d;
    winner = hint;
  }
}

// Rows is 1, 2 or 4: with several rows each weight vector loaded feeds them
// all. The accumulators are fixed-size local arrays indexed by constants only
// (the loops over rows unroll), so that they stay in registers.
template <int Rows, class Second>
TS_INLINE void SearchGroups(const TSearchArgs& a, const double* const* row, double* best,
                            int* winner) {
  const int groups = (a.units + kGroup - 1) / kGroup;
  const int n = a.inputs;
  for (int g = 0; g < groups; ++g) {
    const double* w = a.panels + static_cast<std::size_t>(g) * n * kGroup;
    V8 acc[Rows][kVectors];
#pragma GCC unroll 4
    for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 4
      for (int v = 0; v < kVectors; ++v) acc[r][v] = Splat(0.0);
    bool dropped = false;
    for (int j = 0; j < n;) {
      const int end = (n - j > kChunk) ? j + kChunk : n;
      for (; j < end; ++j) {
        V8 wv[kVectors];
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) wv[v] = Load(w + j * kGroup + 8 * v);
#pragma GCC unroll 4
        for (int r = 0; r < Rows; ++r) {
          const double x = row[r][j];  // a scalar operand is broadcast to every lane
#pragma GCC unroll 4
          for (int v = 0; v < kVectors; ++v) {
            // Half the differences each way keeps both kinds of ports busy.
            const V8 d = ((r + v) % 2 == 0) ? V8(x - wv[v]) : Second::Diff(x, wv[v]);
            acc[r][v] += d * d;
          }
        }
      }
      if (j < n) {
        bool allAbove = true;
#pragma GCC unroll 4
        for (int r = 0; r < Rows; ++r) allAbove = allAbove && AllAbove(acc[r], best[r]);
        if (allAbove) {
          dropped = true;
          break;
        }
      }
    }
    if (dropped) continue;
    const int first = g * kGroup;
    const int lanes = (a.units - first < kGroup) ? a.units - first : kGroup;
    for (int r = 0; r < Rows; ++r) {
      if (AllAbove(acc[r], best[r])) continue;  // the usual case once best is good
      double sums[kGroup];
      std::memcpy(sums, acc[r], sizeof sums);
      for (int k = 0; k < lanes; ++k) Offer(sums[k], first + k, best[r], winner[r]);
    }
  }
  for (int r = 0; r < Rows; ++r) {
    if (!(best[r] < kFarAway)) winner[r] = -1;
  }
}

template <int Rows, class Second>
TS_INLINE void SearchImpl(const TSearchArgs& a, const double* const* row, int hint, int* winner) {
  double best[Rows];
  for (int r = 0; r < Rows; ++r) Seed(a, row[r], hint, best[r], winner[r]);
  SearchGroups<Rows, Second>(a, row, best, winner);
}

}  // namespace


#define TS_DEFINE_SEARCH(name, diff)                                                   \
  namespace {                                                                           \
  void name##_1(const TSearchArgs& a, const double* const* row, int hint, int* winner) { \
    SearchImpl<1, diff>(a, row, hint, winner);                                          \
  }                                                                                     \
  void name##_2(const TSearchArgs& a, const double* const* row, int hint, int* winner) { \
    SearchImpl<2, diff>(a, row, hint, winner);                                          \
  }                                                                                     \
  void name##_4(const TSearchArgs& a, const double* const* row, int hint, int* winner) { \
    SearchImpl<4, diff>(a, row, hint, winner);                                          \
  }                                                                                     \
  }                                                                                     \
  TSearchVariant name() { return {name##_1, name##_2, name##_4}; }

#endif
