#ifndef TESSEL_KERNELS_KERNELS_H
#define TESSEL_KERNELS_KERNELS_H

// The vector kernels of the map and of training, and the one table that
// picks the instruction set they run on. Private to the project: no header
// of this folder is installed, and the libraries that use it (the model,
// training) keep it out of their own headers.
//
// Every kernel is compiled once per instruction set, each in its own file
// (KernelsGeneric.cpp, KernelsAvx2.cpp, KernelsAvx512.cpp), which fills in a
// TKernels; the machine's best is chosen once, at first use, by what the CPU
// says it supports. Whatever the instruction set, every kernel gives the
// same bits: each lane adds the same products in the same order as the
// plain loop, and the build contracts no multiply-add. Another instruction
// set is one more such file, one more entry in Kernels.cpp and its name in
// InstructionSet.h.

#include <cstddef>

#include "InstructionSet.h"

// The packed codebook a search runs over. Without `unitMajor` (a packed
// codebook that is changed in place keeps no other copy) the hinted unit's
// distance is summed from the groups.
struct TSearchArgs {
  const double* panels;
  const double* unitMajor;
  int inputs;
  int units;
};

// One step of online training on a packed codebook: every unit whose
// neighbourhood weight h is not 0 moves towards the row, each weight w to
// w + (rate * h) * (x - w); the others keep theirs. `neighbourhood` runs to
// whole groups, 0 past the last unit.
struct TPullArgs {
  double* panels;
  const double* row;
  const double* neighbourhood;
  double rate;
  int inputs;
  int units;
};

// The screened search (see WinnerSearch.cpp for why it is exact): the map's
// weights less their mean, in single precision, groups of kScreenGroup units
// input-major inside a group, and each unit's squared norm in double.
struct TScreenArgs {
  const float* panels;
  const double* norms;  // padded to whole groups with +infinity
  const double* unitMajor;
  int inputs;
  int units;
  double scale;  // 1 - kappa: the relative slack of the single-precision sums
};

// One block of rows for the screened search: each row centred and rounded to
// single precision, and for each row q = scale * (its squared norm) - its
// absolute slack. `lower` has room for kScreenRows rows of ScreenStride(units).
struct TScreenRows {
  const float* const* centred;
  const double* q;
  const double* const* rows;  // as given, for the exact sums
  double* lower;
};

constexpr int kScreenGroup = 48;
constexpr int kScreenRows = 4;

// The units rounded up to whole groups: the length of a row of bounds.
constexpr int ScreenStride(int units) {
  return (units + kScreenGroup - 1) / kScreenGroup * kScreenGroup;
}

// Rows of `width` doubles, `count` of them, for the batch step's sums.
struct TWeightedRows {
  // The inputs, the count and zeros up to whole vectors of eight.
  static std::size_t Width(int inputs) {
    return (static_cast<std::size_t>(inputs) + 1 + 7) / 8 * 8;
  }
  const double* values;
  int count;
  std::size_t width;
};

// The units whose sums one call of the weighted sums forms together.
constexpr int kWeightedUnits = 4;

// The packed search for blocks of 1, 2 and 4 rows.
using TSearchFn = void (*)(const TSearchArgs&, const double* const*, int, int*);
// The screened search for 1 and 4 rows.
using TScreenFn = void (*)(const TScreenArgs&, const TScreenRows&, int*);
// True when every weight it moved is finite; the unwatched step, for
// weights known to stay finite, always says so.
using TPullFn = bool (*)(const TPullArgs&);
// The unwatched step on the groups [firstGroup, lastGroup), then the winner
// for the row `next` among their new weights, in one pass over them; its
// distance goes to *best (kFarAway and -1 when none is nearer).
using TPullSearchFn = int (*)(const TPullArgs&, const double* next, int firstGroup, int lastGroup,
                              double* best);
// out[b * width + j] = the sum over rows a, in row order, of
// weights[b * count + a] * rows[a][j], for kWeightedUnits units of `count`
// weights, each product added to a sum that starts at +0; a row whose
// weight is 0 for all of those units is skipped.
using TWeightRowsFn = void (*)(const TWeightedRows& rows, const double* weights, double* out);

struct TKernels {
  // The winner search's packed search (null where the plain loop is
  // faster) and its screened search.
  TSearchFn one;
  TSearchFn two;
  TSearchFn four;
  TScreenFn screenOne;
  TScreenFn screenFour;
  // The packed codebook's: the packed search for one row on every
  // instruction set (its groups are all there is), and the training step.
  TSearchFn packedOne;
  TPullFn pull;
  TPullFn pullUnwatched;
  TPullSearchFn pullThenSearch;
  // Batch training's weighted sums of the rows.
  TWeightRowsFn weightRows;
};

// The table of the instruction set in use.
const TKernels& ActiveKernels();
TInstructionSet ActiveKernelIsa();
bool KernelIsaSupported(TInstructionSet isa);
// Makes every kernel run on `isa`, for tests and benchmarks that compare the
// instruction sets; asserts the machine supports it. Not to be called while
// another thread runs a kernel.
void UseKernelIsa(TInstructionSet isa);
// The table of `isa`, which the machine must support (an assertion), without
// changing the one in use.
TKernels KernelsFor(TInstructionSet isa);

// Each filled in by its own file, compiled for its instruction set.
TKernels GenericKernels();
#if defined(__x86_64__)
TKernels Avx2Kernels();
TKernels Avx512Kernels();
#endif

#endif
