#include "Kernels.h"

#include "Assertion.h"

bool KernelIsaSupported(TKernelIsa isa) {
#if defined(__x86_64__)
  switch (isa) {
    case TKernelIsa::Generic:
      return true;
    case TKernelIsa::Avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case TKernelIsa::Avx512:
      return __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  return isa == TKernelIsa::Generic;
#endif
}

namespace {

TKernels TableOf(TKernelIsa isa) {
#if defined(__x86_64__)
  if (isa == TKernelIsa::Avx512) return Avx512Kernels();
  if (isa == TKernelIsa::Avx2) return Avx2Kernels();
#endif
  static_cast<void>(isa);
  return GenericKernels();
}

TKernelIsa BestIsa() {
  if (KernelIsaSupported(TKernelIsa::Avx512)) return TKernelIsa::Avx512;
  if (KernelIsaSupported(TKernelIsa::Avx2)) return TKernelIsa::Avx2;
  return TKernelIsa::Generic;
}

struct TDispatch {
  TKernelIsa isa;
  TKernels kernels;
};

TDispatch& Dispatch() {
  static TDispatch dispatch{BestIsa(), TableOf(BestIsa())};
  return dispatch;
}

}  // namespace

const TKernels& ActiveKernels() { return Dispatch().kernels; }

TKernelIsa ActiveKernelIsa() { return Dispatch().isa; }

void UseKernelIsa(TKernelIsa isa) {
  TS_ASSERT(KernelIsaSupported(isa));
  Dispatch() = TDispatch{isa, TableOf(isa)};
}

TKernels KernelsFor(TKernelIsa isa) {
  TS_ASSERT(KernelIsaSupported(isa));
  return TableOf(isa);
}
