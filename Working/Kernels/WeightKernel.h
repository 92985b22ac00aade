#ifndef TESSEL_KERNELS_WEIGHTKERNEL_H
#define TESSEL_KERNELS_WEIGHTKERNEL_H

// Batch training's weighted sums of the rows (TWeightRowsFn in Kernels.h).
// Like WinnerKernel.h, included once by each Kernels*.cpp file and of
// internal linkage, so that each compiles its own copy for its own
// instructions.

#include <cstddef>

#include "Kernels.h"

namespace {

typedef double TVector8 __attribute__((vector_size(64)));
typedef double TVector8u __attribute__((vector_size(64), aligned(8)));

// Vectors of eight columns, and four units at once, keep the sums in
// registers; each lane adds the same doubles in the same order as the plain
// loop, so the machine's vector width does not change a bit (the build
// never fuses a multiply and an add).
inline __attribute__((always_inline)) void WeightRowsImpl(const TWeightedRows& rows,
                                                          const double* weights, double* out) {
  static_assert(kWeightedUnits == 4, "the sums below are written out for four units");
  const int count = rows.count;
  const std::size_t width = rows.width;
  const double* h0 = weights;
  const double* h1 = weights + count;
  const double* h2 = weights + 2 * static_cast<std::size_t>(count);
  const double* h3 = weights + 3 * static_cast<std::size_t>(count);
  for (std::size_t j = 0; j < width; j += 16) {
    const bool two = j + 16 <= width;  // else the last eight columns
    TVector8 a0{}, a1{}, a2{}, a3{}, b0{}, b1{}, b2{}, b3{};
    for (int a = 0; a < count; ++a) {
      if (h0[a] == 0.0 && h1[a] == 0.0 && h2[a] == 0.0 && h3[a] == 0.0) continue;
      const double* row = rows.values + static_cast<std::size_t>(a) * width + j;
      const TVector8 x = *reinterpret_cast<const TVector8u*>(row);
      a0 += h0[a] * x;
      a1 += h1[a] * x;
      a2 += h2[a] * x;
      a3 += h3[a] * x;
      if (two) {
        const TVector8 y = *reinterpret_cast<const TVector8u*>(row + 8);
        b0 += h0[a] * y;
        b1 += h1[a] * y;
        b2 += h2[a] * y;
        b3 += h3[a] * y;
      }
    }
    const TVector8 firsts[] = {a0, a1, a2, a3};
    const TVector8 seconds[] = {b0, b1, b2, b3};
    for (int b = 0; b < kWeightedUnits; ++b) {
      *reinterpret_cast<TVector8u*>(out + b * width + j) = firsts[b];
      if (two) *reinterpret_cast<TVector8u*>(out + b * width + j + 8) = seconds[b];
    }
  }
}

}  // namespace

#define TS_DEFINE_WEIGHT_ROWS(name)                                                       \
  namespace {                                                                             \
  void name##_weightRows(const TWeightedRows& rows, const double* weights, double* out) { \
    WeightRowsImpl(rows, weights, out);                                                   \
  }                                                                                       \
  }

#endif
