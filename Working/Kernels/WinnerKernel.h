#ifndef TESSEL_KERNELS_WINNERKERNEL_H
#define TESSEL_KERNELS_WINNERKERNEL_H

// The winner search's kernels, and those of the packed codebook that online
// training changes in place. Each Kernels*.cpp file is compiled for one
// instruction set and includes this header once; everything here has
// internal linkage, so every file keeps its own copy compiled for its own
// instructions. WinnerSearch.cpp and PackedCodebook.cpp include it too, for
// the layout of the groups.

#include <cstddef>
#include <cstring>

#include "Kernels.h"
#include "WinnerRule.h"

#if defined(__AVX512F__) || defined(__AVX2__)
#include <immintrin.h>
#endif

// The vector helpers below are always inlined and never cross a call, so the
// note that passing 64-byte vectors without AVX-512 changes the ABI does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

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
TS_INLINE void Store(double* p, const V8& v) { *reinterpret_cast<V8u*>(p) = v; }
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
  double d = 0.0;
  if (a.unitMajor != nullptr) {
    d = SquaredDistance(row, a.unitMajor + static_cast<std::size_t>(hint) * a.inputs, a.inputs);
  } else {
    // The same sum in the same order, read across the hinted unit's group.
    const double* w =
        a.panels + static_cast<std::size_t>(hint / kGroup) * a.inputs * kGroup + hint % kGroup;
    for (int j = 0; j < a.inputs; ++j) {
      const double diff = row[j] - w[static_cast<std::size_t>(j) * kGroup];
      d += diff * diff;
    }
  }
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

// Group g's steps rate * h and which of its lanes move (h != 0); false when
// none does.
TS_INLINE bool GroupSteps(const TPullArgs& a, int g, V8 (&step)[kVectors], M8 (&moved)[kVectors]) {
  const double* h = a.neighbourhood + static_cast<std::size_t>(g) * kGroup;
  const V8 zero = Splat(0.0);
  M8 any = {};
#pragma GCC unroll 4
  for (int v = 0; v < kVectors; ++v) {
    const V8 hv = Load(h + 8 * v);
    moved[v] = hv != zero;
    any |= moved[v];
    step[v] = a.rate * hv;
  }
  long long anyLane = 0;
  for (int k = 0; k < 8; ++k) anyLane |= any[k];
  return anyLane != 0;
}

// Each weight's step is the plain loop's expression, lane by lane: the same
// operations in the same order on the same doubles, so the same results.
// Lanes whose weight h is 0 keep their weights untouched, as the plain loop
// skips their units (moving by 0 would still turn -0 into +0 and an infinite
// weight into NaN). A group with no lane to move is skipped whole. Watching
// the new weights for infinity and NaN costs a third of the step, so it is
// left out where the caller knows they stay finite.
template <bool Watch>
TS_INLINE bool PullImpl(const TPullArgs& a) {
  const int groups = (a.units + kGroup - 1) / kGroup;
  const int n = a.inputs;
  M8 bad = {};
  for (int g = 0; g < groups; ++g) {
    V8 step[kVectors];
    M8 moved[kVectors];
    const bool anyLane = GroupSteps(a, g, step, moved);
    if (!anyLane) continue;
    double* w = a.panels + static_cast<std::size_t>(g) * n * kGroup;
    for (int j = 0; j < n; ++j, w += kGroup) {
      const double x = a.row[j];
#pragma GCC unroll 4
      for (int v = 0; v < kVectors; ++v) {
        const V8 old = Load(w + 8 * v);
        const V8 pulled = old + step[v] * (x - old);
        const V8 kept = moved[v] ? pulled : old;
        if (Watch) {
          const V8 spread = kept - kept;  // NaN exactly when kept is NaN or infinite
          bad |= spread != spread;
        }
        Store(w + 8 * v, kept);
      }
    }
  }
  long long anyBad = 0;
  for (int k = 0; k < 8; ++k) anyBad |= bad[k];
  return anyBad == 0;
}

// PullImpl<false>, and as each group's weights are written, the distances of
// the row `next` to them, summed as the plain loop sums them: the next row's
// search needs no pass of its own over the weights. The caller sees to it
// that every weight stays finite and `next` is finite, so no distance is
// NaN and the vector compares decide as the plain loop does.
TS_INLINE int PullThenSearchImpl(const TPullArgs& a, const double* next, int firstGroup,
                                 int lastGroup, double* bestOut) {
  const int n = a.inputs;
  const V8 zero = Splat(0.0);
  double best = kFarAway;
  int winner = -1;
  for (int g = firstGroup; g < lastGroup; ++g) {
    V8 step[kVectors];
    M8 moved[kVectors];
    const bool anyLane = GroupSteps(a, g, step, moved);
    double* w = a.panels + static_cast<std::size_t>(g) * n * kGroup;
    V8 acc[kVectors];
#pragma GCC unroll 4
    for (int v = 0; v < kVectors; ++v) acc[v] = zero;
    if (anyLane) {
      for (int j = 0; j < n; ++j, w += kGroup) {
        const double x = a.row[j];
        const double y = next[j];
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) {
          const V8 old = Load(w + 8 * v);
          const V8 pulled = old + step[v] * (x - old);
          const V8 kept = moved[v] ? pulled : old;
          Store(w + 8 * v, kept);
          const V8 d = y - kept;
          acc[v] += d * d;
        }
      }
    } else {
      for (int j = 0; j < n; ++j, w += kGroup) {
        const double y = next[j];
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) {
          const V8 d = y - Load(w + 8 * v);
          acc[v] += d * d;
        }
      }
    }
    if (AllAbove(acc, best)) continue;
    const int first = g * kGroup;
    const int lanes = (a.units - first < kGroup) ? a.units - first : kGroup;
    double sums[kGroup];
    std::memcpy(sums, acc, sizeof sums);
    for (int k = 0; k < lanes; ++k) Offer(sums[k], first + k, best, winner);
  }
  *bestOut = best;
  return best < kFarAway ? winner : -1;
}

// Single-precision lanes for the screened search's dot products; fused
// multiply-add is welcome here, as the screen's slack covers any rounding.
// Without AVX2 and FMA, four lanes, two vectors of units and separate
// multiply and add, so that the sums and operands fit the baseline's sixteen
// registers.
#if defined(__AVX512F__)
#define TS_SCREEN_X86 1
constexpr int kFloatLanes = 16;
constexpr int kScreenVectors = 3;
typedef float FV __attribute__((vector_size(64)));
TS_INLINE FV MulAdd(const FV& a, const FV& b, const FV& c) {
  return reinterpret_cast<FV>(_mm512_fmadd_ps(reinterpret_cast<__m512>(a),
                                              reinterpret_cast<__m512>(b),
                                              reinterpret_cast<__m512>(c)));
}
#elif defined(__AVX2__) && defined(__FMA__)
#define TS_SCREEN_X86 1
constexpr int kFloatLanes = 8;
constexpr int kScreenVectors = 3;
typedef float FV __attribute__((vector_size(32)));
TS_INLINE FV MulAdd(const FV& a, const FV& b, const FV& c) {
  return reinterpret_cast<FV>(_mm256_fmadd_ps(reinterpret_cast<__m256>(a),
                                              reinterpret_cast<__m256>(b),
                                              reinterpret_cast<__m256>(c)));
}
#else
constexpr int kFloatLanes = 4;
constexpr int kScreenVectors = 2;
typedef float FV __attribute__((vector_size(16)));
TS_INLINE FV MulAdd(const FV& a, const FV& b, const FV& c) { return a * b + c; }
#endif
typedef float FVu __attribute__((vector_size(sizeof(FV)), aligned(4)));
// The bounds are formed in double, in vectors of the machine's width.
constexpr int kDoubleLanes = kFloatLanes / 2;
typedef double DV __attribute__((vector_size(sizeof(FV))));
typedef double DVu __attribute__((vector_size(sizeof(FV)), aligned(8)));
typedef float FHu __attribute__((vector_size(sizeof(FV) / 2), aligned(4)));
// Units per pass over the inputs: a group takes one pass with 16 lanes, two
// with 8 and six with 4.
constexpr int kScreenPass = kScreenVectors * kFloatLanes;
static_assert(kScreenGroup % kScreenPass == 0, "a group is whole passes");

TS_INLINE FV SplatF(float v) {
#if defined(__AVX512F__)
  return reinterpret_cast<FV>(_mm512_set1_ps(v));
#elif defined(TS_SCREEN_X86)
  return reinterpret_cast<FV>(_mm256_set1_ps(v));
#else
  FV lanes = {};
  return lanes + v;
#endif
}

enum TPredicate { kEqual, kAtMost };

// Bit k set when p[k] compares as asked with `limit`, for eight doubles.
template <TPredicate P>
TS_INLINE unsigned CompareMask(const double* p, double limit) {
#if defined(__AVX512F__)
  return _mm512_cmp_pd_mask(_mm512_loadu_pd(p), _mm512_set1_pd(limit),
                            P == kEqual ? _CMP_EQ_OQ : _CMP_LE_OQ);
#elif defined(TS_SCREEN_X86)
  const __m256d l = _mm256_set1_pd(limit);
  constexpr int kCmp = P == kEqual ? _CMP_EQ_OQ : _CMP_LE_OQ;
  const unsigned low = static_cast<unsigned>(
      _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(p), l, kCmp)));
  const unsigned high = static_cast<unsigned>(
      _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(p + 4), l, kCmp)));
  return low | (high << 4);
#else
  unsigned mask = 0;
  for (int k = 0; k < 8; ++k)
    if (P == kEqual ? p[k] == limit : p[k] <= limit) mask |= 1u << k;
  return mask;
#endif
}

TS_INLINE DV SplatD(double v) {
  DV lanes = {};
  return lanes + v;
}
TS_INLINE DV Min(const DV& a, const DV& b) { return a < b ? a : b; }

// Phase one: every unit's lower bound for every row of the block, and the
// smallest bound of each row.
template <int Rows>
TS_INLINE void ScreenBounds(const TScreenArgs& a, const TScreenRows& b, double* least) {
  const int n = a.inputs;
  const int groups = (a.units + kScreenGroup - 1) / kScreenGroup;
  DV low[Rows];
  for (int r = 0; r < Rows; ++r) low[r] = SplatD(__builtin_inf());
  const DV scale = SplatD(a.scale);
  for (int g = 0; g < groups; ++g) {
    const float* panel = a.panels + static_cast<std::size_t>(g) * n * kScreenGroup;
    for (int pass = 0; pass < kScreenGroup; pass += kScreenPass) {
      FV acc[Rows][kScreenVectors];
#pragma GCC unroll 4
      for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < kScreenVectors; ++v) acc[r][v] = SplatF(0.0f);
      const float* w = panel + pass;
      for (int j = 0; j < n; ++j, w += kScreenGroup) {
        FV wv[kScreenVectors];
#pragma GCC unroll 4
        for (int v = 0; v < kScreenVectors; ++v)
          wv[v] = *reinterpret_cast<const FVu*>(w + v * kFloatLanes);
#pragma GCC unroll 4
        for (int r = 0; r < Rows; ++r) {
          const FV x = SplatF(b.centred[r][j]);
#pragma GCC unroll 4
          for (int v = 0; v < kScreenVectors; ++v) acc[r][v] = MulAdd(x, wv[v], acc[r][v]);
        }
      }
      // bound = scale * (row norm + unit norm) - slack - 2 * dot, in double
      const int first = g * kScreenGroup + pass;
      const double* norms = a.norms + first;
#pragma GCC unroll 4
      for (int r = 0; r < Rows; ++r) {
        float sums[kScreenPass];
        std::memcpy(sums, acc[r], sizeof sums);
        double* out = b.lower + static_cast<std::size_t>(r) * ScreenStride(a.units) + first;
        const DV q = SplatD(b.q[r]);
#pragma GCC unroll 8
        for (int k = 0; k < kScreenPass; k += kDoubleLanes) {
          const DV dot = __builtin_convertvector(*reinterpret_cast<const FHu*>(sums + k), DV);
          const DV bound = (q + scale * *reinterpret_cast<const DVu*>(norms + k)) - (dot + dot);
          *reinterpret_cast<DVu*>(out + k) = bound;
          low[r] = Min(low[r], bound);
        }
      }
    }
  }
  for (int r = 0; r < Rows; ++r) {
    double m = low[r][0];
    for (int k = 1; k < kDoubleLanes; ++k) m = low[r][k] < m ? low[r][k] : m;
    least[r] = m;
  }
}

// Phase two for one row: the exact distance of the unit with the smallest
// bound, then of every unit whose bound does not exceed the best so far.
// `lower` runs to a whole group, its padding +infinity.
TS_INLINE int ScreenWinner(const TScreenArgs& a, const double* row, const double* lower,
                           double least) {
  const int padded = ScreenStride(a.units);
  int first = a.units;
  for (int i = 0; i < padded; i += 8) {
    const unsigned hit = CompareMask<kEqual>(lower + i, least);
    if (hit != 0) {
      first = i + __builtin_ctz(hit);
      break;
    }
  }
  double best = kFarAway;
  int winner = -1;
  if (first < a.units) {
    Offer(SquaredDistance(row, a.unitMajor + static_cast<std::size_t>(first) * a.inputs,
                          a.inputs),
          first, best, winner);
  }
  for (int i = 0; i < padded; i += 8) {
    // best only falls, so a unit above it now stays above it
    for (unsigned in = CompareMask<kAtMost>(lower + i, best); in != 0; in &= in - 1) {
      const int unit = i + __builtin_ctz(in);
      if (unit != first && unit < a.units && lower[unit] <= best)
        Offer(SquaredDistance(row, a.unitMajor + static_cast<std::size_t>(unit) * a.inputs,
                              a.inputs),
              unit, best, winner);
    }
  }
  return best < kFarAway ? winner : -1;
}

template <int Rows>
TS_INLINE void ScreenImpl(const TScreenArgs& a, const TScreenRows& b, int* winner) {
  double least[Rows];
  ScreenBounds<Rows>(a, b, least);
  const std::size_t stride = ScreenStride(a.units);
  for (int r = 0; r < Rows; ++r)
    winner[r] = ScreenWinner(a, b.rows[r], b.lower + r * stride, least[r]);
}

}  // namespace


// A file per instruction set defines its search with these: the packed
// search (not for the baseline, where the plain loop is faster) and the
// screened search.
#define TS_DEFINE_PACKED(name, diff)                                                    \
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
  }

#define TS_DEFINE_SCREEN(name)                                                        \
  namespace {                                                                         \
  void name##_s1(const TScreenArgs& a, const TScreenRows& b, int* w) { ScreenImpl<1>(a, b, w); } \
  void name##_s4(const TScreenArgs& a, const TScreenRows& b, int* w) { ScreenImpl<4>(a, b, w); } \
  }

// And the packed codebook's kernels, on every instruction set.
#define TS_DEFINE_PACKED_CODEBOOK(name, diff)                                             \
  namespace {                                                                             \
  void name##_p1(const TSearchArgs& a, const double* const* row, int hint, int* winner) { \
    SearchImpl<1, diff>(a, row, hint, winner);                                            \
  }                                                                                       \
  bool name##_pull(const TPullArgs& a) { return PullImpl<true>(a); }                      \
  bool name##_pullUnwatched(const TPullArgs& a) { return PullImpl<false>(a); }             \
  int name##_pullThenSearch(const TPullArgs& a, const double* next, int firstGroup,        \
                            int lastGroup, double* best) {                                \
    return PullThenSearchImpl(a, next, firstGroup, lastGroup, best);                      \
  }                                                                                       \
  }

#endif
