/*
 * Picks the kernel table for an instruction set by asking the CPU, and keeps the current choice in
 * one function-local static that the accessors read and UseKernelIsa overwrites.
 */
#include "Kernels.h"

#include "Assertion.h"

bool KernelIsaSupported(TInstructionSet isa) {
#if defined(__x86_64__)
  switch (isa) {
    case TInstructionSet::Generic:
      return true;
    case TInstructionSet::Avx2:
      // Both are needed, since the AVX2 kernels are compiled with FMA enabled too.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case TInstructionSet::Avx512:
      return __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  return isa == TInstructionSet::Generic;
#endif
}

namespace {

TKernels TableOf(TInstructionSet isa) {
#if defined(__x86_64__)
  if (isa == TInstructionSet::Avx512) return Avx512Kernels();
  if (isa == TInstructionSet::Avx2) return Avx2Kernels();
#endif
  static_cast<void>(isa);
  return GenericKernels();
}

TInstructionSet BestIsa() {
  // Widest first: a CPU with AVX-512 normally passes the AVX2 test as well.
  if (KernelIsaSupported(TInstructionSet::Avx512)) return TInstructionSet::Avx512;
  if (KernelIsaSupported(TInstructionSet::Avx2)) return TInstructionSet::Avx2;
  return TInstructionSet::Generic;
}

struct TDispatch {
  TInstructionSet isa;
  TKernels kernels;
};

TDispatch& Dispatch() {
  // Initialised once, even when threads race to the first call; later writes have no lock.
  static TDispatch dispatch{BestIsa(), TableOf(BestIsa())};
  return dispatch;
}

}  // namespace

const TKernels& ActiveKernels() { return Dispatch().kernels; }

TInstructionSet ActiveKernelIsa() { return Dispatch().isa; }

void UseKernelIsa(TInstructionSet isa) {
  TS_ASSERT(KernelIsaSupported(isa));
  // Assigns in place, so references already obtained from ActiveKernels see the new table.
  Dispatch() = TDispatch{isa, TableOf(isa)};
}

TKernels KernelsFor(TInstructionSet isa) {
  TS_ASSERT(KernelIsaSupported(isa));
  return TableOf(isa);
}
