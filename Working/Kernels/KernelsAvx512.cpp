// The kernels compiled for AVX-512 (this file is built with -mavx512f and
// chosen at run time only on machines that have it).

#if defined(__x86_64__)
#include "WeightKernel.h"
#include "WinnerKernel.h"

TS_DEFINE_PACKED(Avx512Search, TFusedDiff)
TS_DEFINE_SCREEN(Avx512Search)
TS_DEFINE_PACKED_CODEBOOK(Avx512Search, TFusedDiff)
TS_DEFINE_WEIGHT_ROWS(Avx512)

TKernels Avx512Kernels() {
  return {Avx512Search_1,
          Avx512Search_2,
          Avx512Search_4,
          Avx512Search_s1,
          Avx512Search_s4,
          Avx512Search_p1,
          Avx512Search_pull,
          Avx512Search_pullUnwatched,
          Avx512Search_pullThenSearch,
          Avx512_weightRows};
}
#endif
