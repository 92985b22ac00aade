// The winner search compiled for AVX-512 (this file is built with -mavx512f
// and chosen at run time only on machines that have it).

#if defined(__x86_64__)
#include "WinnerKernel.h"

TS_DEFINE_SEARCH(Avx512Search, TFusedDiff)
#endif
