// The winner search compiled for AVX2 (this file is built with -mavx2 and
// chosen at run time only on machines that have it).

#if defined(__x86_64__)
#include "WinnerKernel.h"

TS_DEFINE_SEARCH(Avx2Search, TPlainDiff)
#endif
