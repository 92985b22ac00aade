// The kernels compiled for the baseline instruction set, which every
// machine runs. No packed search here: the plain loop is faster without
// wide vectors.

#include "WeightKernel.h"
#include "WinnerKernel.h"

TS_DEFINE_SCREEN(GenericSearch)
TS_DEFINE_PACKED_CODEBOOK(GenericSearch, TPlainDiff)
TS_DEFINE_WEIGHT_ROWS(Generic)

TKernels GenericKernels() {
  return {nullptr,
          nullptr,
          nullptr,
          GenericSearch_s1,
          GenericSearch_s4,
          GenericSearch_p1,
          GenericSearch_pull,
          GenericSearch_pullUnwatched,
          GenericSearch_pullThenSearch,
          Generic_weightRows};
}
