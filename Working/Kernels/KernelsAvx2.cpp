// The kernels compiled for AVX2 (this file is built with -mavx2 -mfma and
// chosen at run time only on machines that have both).

#if defined(__x86_64__)
#include "WeightKernel.h"
#include "WinnerKernel.h"

TS_DEFINE_PACKED(Avx2Search, TPlainDiff)
TS_DEFINE_SCREEN(Avx2Search)
TS_DEFINE_PACKED_CODEBOOK(Avx2Search, TPlainDiff)
TS_DEFINE_WEIGHT_ROWS(Avx2)

TKernels Avx2Kernels() {
  return {Avx2Search_1,
          Avx2Search_2,
          Avx2Search_4,
          Avx2Search_s1,
          Avx2Search_s4,
          Avx2Search_p1,
          Avx2Search_pull,
          Avx2Search_pullUnwatched,
          Avx2Search_pullThenSearch,
          Avx2_weightRows};
}
#endif
