#include "WinnerSearch.h"

#include <cmath>
#include <cstring>

#include "Assertion.h"

// The vector helpers below are always inlined and never cross a call, so the
// note that passing 64-byte vectors without AVX-512 changes the ABI does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr double kFarAway = 1.0e30;

// A group of units handled together: two vectors of eight lanes. Within a
// group the weights are stored input by input, so the loop over the inputs
// streams through memory.
constexpr int kGroup = 16;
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

// True when every lane of both vectors is above `best`.
TS_INLINE bool AllAbove(const V8& a, const V8& b, double best) {
  const V8 limit = Splat(best);
  const M8 low = (a <= limit) | (b <= limit);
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

// Keeps the nearest unit, the lower index on ties. The packed search may
// start from a hinted unit with a higher index, hence the explicit tie rule;
// equal distances come from identical sums, so the outcome is the plain loop's.
TS_INLINE void Offer(double d, int unit, double& best, int& winner) {
  if (d < best || (d == best && unit < winner)) {
    best = d;
    winner = unit;
  }
}

struct TSearchArgs {
  const double* panels;
  const double* unitMajor;
  int inputs;
  int units;
};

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
template <int Rows>
TS_INLINE void SearchGroups(const TSearchArgs& a, const double* const* row, double* best,
                            int* winner) {
  const int groups = (a.units + kGroup - 1) / kGroup;
  const int n = a.inputs;
  for (int g = 0; g < groups; ++g) {
    const double* w = a.panels + static_cast<std::size_t>(g) * n * kGroup;
    V8 lo[Rows], hi[Rows];
#pragma GCC unroll 4
    for (int r = 0; r < Rows; ++r) lo[r] = hi[r] = Splat(0.0);
    bool dropped = false;
    for (int j = 0; j < n;) {
      const int end = (n - j > kChunk) ? j + kChunk : n;
      for (; j < end; ++j) {
        const V8 w0 = Load(w + j * kGroup);
        const V8 w1 = Load(w + j * kGroup + 8);
#pragma GCC unroll 4
        for (int r = 0; r < Rows; ++r) {
          const double x = row[r][j];  // a scalar operand is broadcast to every lane
          const V8 d0 = x - w0;
          const V8 d1 = x - w1;
          lo[r] += d0 * d0;
          hi[r] += d1 * d1;
        }
      }
      if (j < n) {
        bool allAbove = true;
#pragma GCC unroll 4
        for (int r = 0; r < Rows; ++r) allAbove = allAbove && AllAbove(lo[r], hi[r], best[r]);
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
      if (AllAbove(lo[r], hi[r], best[r])) continue;  // the usual case once best is good
      double sums[kGroup];
      std::memcpy(&sums[0], &lo[r], sizeof lo[r]);
      std::memcpy(&sums[8], &hi[r], sizeof hi[r]);
      for (int k = 0; k < lanes; ++k) Offer(sums[k], first + k, best[r], winner[r]);
    }
  }
  for (int r = 0; r < Rows; ++r) {
    if (!(best[r] < kFarAway)) winner[r] = -1;
  }
}

template <int Rows>
TS_INLINE void SearchImpl(const TSearchArgs& a, const double* const* row, int hint, int* winner) {
  double best[Rows];
  for (int r = 0; r < Rows; ++r) Seed(a, row[r], hint, best[r], winner[r]);
  SearchGroups<Rows>(a, row, best, winner);
}

#define TS_SEARCH_VARIANTS(suffix, attr)                                                 \
  attr void Search##suffix##_1(const TSearchArgs& a, const double* const* row, int hint,  \
                               int* winner) {                                           \
    SearchImpl<1>(a, row, hint, winner);                                                \
  }                                                                                     \
  attr void Search##suffix##_2(const TSearchArgs& a, const double* const* row, int hint,  \
                               int* winner) {                                           \
    SearchImpl<2>(a, row, hint, winner);                                                \
  }                                                                                     \
  attr void Search##suffix##_4(const TSearchArgs& a, const double* const* row, int hint,  \
                               int* winner) {                                           \
    SearchImpl<4>(a, row, hint, winner);                                                \
  }

TS_SEARCH_VARIANTS(Generic, )
#if defined(__x86_64__) || defined(__i386__)
#define TS_HAVE_X86_VARIANTS 1
TS_SEARCH_VARIANTS(Avx2, __attribute__((target("avx2"))))
TS_SEARCH_VARIANTS(Avx512, __attribute__((target("avx512f"))))
#endif

using TSearchFn = void (*)(const TSearchArgs&, const double* const*, int, int*);

// Searches for 1, 2 and 4 rows at a time.
struct TVariant {
  TSearchFn one;
  TSearchFn two;
  TSearchFn four;
};

TVariant VariantFor(TWinnerSearch::TIsa isa) {
#ifdef TS_HAVE_X86_VARIANTS
  if (isa == TWinnerSearch::TIsa::Avx512) return {SearchAvx512_1, SearchAvx512_2, SearchAvx512_4};
  if (isa == TWinnerSearch::TIsa::Avx2) return {SearchAvx2_1, SearchAvx2_2, SearchAvx2_4};
#endif
  (void)isa;
  return {SearchGeneric_1, SearchGeneric_2, SearchGeneric_4};
}

TWinnerSearch::TIsa BestIsa() {
  if (TWinnerSearch::Supported(TWinnerSearch::TIsa::Avx512)) return TWinnerSearch::TIsa::Avx512;
  if (TWinnerSearch::Supported(TWinnerSearch::TIsa::Avx2)) return TWinnerSearch::TIsa::Avx2;
  return TWinnerSearch::TIsa::Generic;
}

struct TDispatch {
  TWinnerSearch::TIsa isa;
  TVariant variant;
};

TDispatch& Dispatch() {
  static TDispatch dispatch{BestIsa(), VariantFor(BestIsa())};
  return dispatch;
}

}  // namespace

bool TWinnerSearch::Supported(TIsa isa) {
#ifdef TS_HAVE_X86_VARIANTS
  switch (isa) {
    case TIsa::Generic:
      return true;
    case TIsa::Avx2:
      return __builtin_cpu_supports("avx2");
    case TIsa::Avx512:
      return __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  return isa == TIsa::Generic;
#endif
}

TWinnerSearch::TIsa TWinnerSearch::ActiveIsa() { return Dispatch().isa; }

void TWinnerSearch::UseIsa(TIsa isa) {
  TS_ASSERT(Supported(isa));
  Dispatch() = TDispatch{isa, VariantFor(isa)};
}

TWinnerSearch::TWinnerSearch(int inputs, int units, const double* unitMajor)
    : inputs_(inputs < 0 ? 0 : inputs),
      units_(units < 0 ? 0 : units),
      allFinite_(true),
      unitMajor_(unitMajor, unitMajor + static_cast<std::size_t>(inputs_) * units_) {
  for (double w : unitMajor_) allFinite_ = allFinite_ && std::isfinite(w);
  if (!allFinite_) return;
  const int groups = (units_ + kGroup - 1) / kGroup;
  panels_.assign(static_cast<std::size_t>(groups) * inputs_ * kGroup, kPadWeight);
  for (int i = 0; i < units_; ++i) {
    double* group = panels_.data() + static_cast<std::size_t>(i / kGroup) * inputs_ * kGroup;
    for (int j = 0; j < inputs_; ++j)
      group[j * kGroup + i % kGroup] = unitMajor_[static_cast<std::size_t>(i) * inputs_ + j];
  }
}

int TWinnerSearch::FindPlain(int inputs, int units, const double* unitMajor, const double* row) {
  double best = kFarAway;
  int winner = -1;
  for (int i = 0; i < units; ++i) {
    const double d = Distance(row, unitMajor + static_cast<std::size_t>(i) * inputs, inputs);
    if (!(d >= best)) {
      best = d;
      winner = i;
    }
  }
  return winner;
}

// The packed search compares with < and ==, which only match the plain loop's
// !(d >= best) while no sum is NaN: finite weights and finite inputs give
// finite or infinite sums, never NaN.
bool TWinnerSearch::PackedCanTake(const double* row) const {
  if (!allFinite_ || inputs_ == 0) return false;
  for (int j = 0; j < inputs_; ++j) {
    if (!std::isfinite(row[j])) return false;
  }
  return true;
}

int TWinnerSearch::Find(const double* row, int hint) const {
  if (!PackedCanTake(row)) return FindPlain(inputs_, units_, unitMajor_.data(), row);
  const TSearchArgs args{panels_.data(), unitMajor_.data(), inputs_, units_};
  int winner = -1;
  Dispatch().variant.one(args, &row, hint, &winner);
  return winner;
}

void TWinnerSearch::FindMany(const double* const* rows, int count, int hint,
                             int* winners) const {
  const TSearchArgs args{panels_.data(), unitMajor_.data(), inputs_, units_};
  const TVariant& variant = Dispatch().variant;
  int r = 0;
  while (r < count) {
    // Blocks of rows the packed search can take; any other row alone.
    int block = 0;
    while (block < 4 && r + block < count && PackedCanTake(rows[r + block])) ++block;
    if (block == 0) {
      winners[r] = FindPlain(inputs_, units_, unitMajor_.data(), rows[r]);
      hint = winners[r];
      ++r;
      continue;
    }
    const TSearchFn search = block == 4 ? variant.four : block >= 2 ? variant.two : variant.one;
    const int taken = block == 4 ? 4 : block >= 2 ? 2 : 1;
    search(args, rows + r, hint, winners + r);
    hint = winners[r + taken - 1];
    r += taken;
  }
}
