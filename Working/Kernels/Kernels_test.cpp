#include "Kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

namespace {

const TInstructionSet kIsas[] = {TInstructionSet::Generic, TInstructionSet::Avx2,
                                 TInstructionSet::Avx512};

const char* Name(TInstructionSet isa) {
  switch (isa) {
    case TInstructionSet::Avx2:
      return "AVX2";
    case TInstructionSet::Avx512:
      return "AVX-512";
    case TInstructionSet::Generic:
      break;
  }
  return "generic";
}

// The weighted sums as the kernel's contract states them, one column at a
// time: each product added in row order to a sum that starts at +0, rows
// whose four weights are all 0 left out.
std::vector<double> PlainWeightRows(const TWeightedRows& rows, const std::vector<double>& weights) {
  std::vector<double> out(kWeightedUnits * rows.width, 0.0);
  for (int a = 0; a < rows.count; ++a) {
    bool any = false;
    for (int b = 0; b < kWeightedUnits; ++b) any = any || weights[b * rows.count + a] != 0.0;
    if (!any) continue;
    for (int b = 0; b < kWeightedUnits; ++b)
      for (std::size_t j = 0; j < rows.width; ++j)
        out[b * rows.width + j] += weights[b * rows.count + a] * rows.values[a * rows.width + j];
  }
  return out;
}

// Rows and weights whose sums round at every step: values over many scales
// and both signs, subnormals, signed zeros, weights that are 0 for some of
// the four units or for all of them.
struct TWeightCase {
  std::vector<double> values;
  std::vector<double> weights;
  TWeightedRows rows;
};

TWeightCase MakeCase(int inputs, int count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-30, 30), pick(0, 9);
  TWeightCase c;
  const std::size_t width = TWeightedRows::Width(inputs);
  c.values.assign(static_cast<std::size_t>(count) * width, 0.0);
  for (int a = 0; a < count; ++a) {
    for (int j = 0; j < inputs; ++j) {
      double& v = c.values[a * width + j];
      switch (pick(random)) {
        case 0:
          v = -0.0;
          break;
        case 1:
          v = 4.9e-324 * (1 + pick(random));
          break;
        default:
          v = std::ldexp(unit(random), scale(random));
      }
    }
    c.values[a * width + inputs] = 1.0;  // the count column
  }
  c.weights.assign(kWeightedUnits * static_cast<std::size_t>(count), 0.0);
  for (int a = 0; a < count; ++a) {
    const int kind = pick(random);
    for (int b = 0; b < kWeightedUnits; ++b) {
      double& h = c.weights[b * count + a];
      if (kind == 0)
        h = 0.0;  // a row no unit of the block takes
      else if (kind == 1 && b % 2 == 1)
        h = 0.0;
      else
        h = std::exp(-std::fabs(unit(random)) * 8.0);
    }
  }
  c.rows = TWeightedRows{c.values.data(), count, width};
  return c;
}

// Every width the kernel splits differently (sixteen columns at a time, then
// eight), no rows, one row and many: each instruction set the machine has
// gives the plain sums' bits.
TEST(WeightRowsTest, EveryInstructionSetGivesThePlainSumsBitForBit) {
  struct Case {
    int inputs;
    int count;
  };
  const Case cases[] = {{1, 1}, {7, 0}, {7, 33}, {8, 50}, {15, 200}, {16, 17}, {23, 64}, {40, 129}};
  int tried = 0;
  for (TInstructionSet isa : kIsas) {
    if (!KernelIsaSupported(isa)) continue;
    ++tried;
    const TKernels kernels = KernelsFor(isa);
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message()
                   << Name(isa) << ", " << k.inputs << " inputs, " << k.count << " rows");
      const TWeightCase c = MakeCase(k.inputs, k.count, 7u * k.inputs + k.count);
      const std::vector<double> want = PlainWeightRows(c.rows, c.weights);
      std::vector<double> got(want.size(), 1.0);
      kernels.weightRows(c.rows, c.weights.data(), got.data());
      EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size() * sizeof(double)));
    }
  }
  EXPECT_GE(tried, 1);
}

// Forcing an instruction set changes the table in use, the weighted sums
// with it, and back.
TEST(KernelIsaTest, UseKernelIsaSwitchesEveryKernel) {
  const TInstructionSet saved = ActiveKernelIsa();
  EXPECT_TRUE(KernelIsaSupported(TInstructionSet::Generic));
  EXPECT_TRUE(KernelIsaSupported(saved));
  for (TInstructionSet isa : kIsas) {
    if (!KernelIsaSupported(isa)) continue;
    SCOPED_TRACE(Name(isa));
    UseKernelIsa(isa);
    EXPECT_EQ(isa, ActiveKernelIsa());
    const TKernels table = KernelsFor(isa);
    EXPECT_EQ(table.weightRows, ActiveKernels().weightRows);
    EXPECT_EQ(table.screenOne, ActiveKernels().screenOne);
    EXPECT_EQ(table.pull, ActiveKernels().pull);
    // The packed search is left to the plain loop on the baseline alone.
    EXPECT_EQ(isa == TInstructionSet::Generic, ActiveKernels().one == nullptr);
  }
  UseKernelIsa(saved);
  EXPECT_EQ(saved, ActiveKernelIsa());
}

}  // namespace
