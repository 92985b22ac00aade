#include "PackedCodebook.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "TestThreads.h"
#include "ThreadCount.h"
#include "WinnerKernel.h"
#include "WinnerSearch.h"

namespace {

// Runs a test body once per instruction set this machine supports, restoring
// the automatic choice afterwards.
class PackedCodebookTest : public testing::TestWithParam<TWinnerSearch::TIsa> {
 protected:
  void SetUp() override {
    saved_ = TWinnerSearch::ActiveIsa();
    if (!TWinnerSearch::Supported(GetParam())) GTEST_SKIP() << "not on this machine";
    TWinnerSearch::UseIsa(GetParam());
  }
  void TearDown() override { TWinnerSearch::UseIsa(saved_); }

 private:
  TWinnerSearch::TIsa saved_ = TWinnerSearch::TIsa::Generic;
};

// The plain step that Pull must equal.
void PlainPull(TCodebook& codebook, const double* row, double rate, const std::vector<double>& h) {
  for (int i = 0; i < codebook.Units(); ++i) {
    if (h[i] == 0.0) continue;
    const double step = rate * h[i];
    double* unit = codebook.Unit(i);
    for (int j = 0; j < codebook.Inputs(); ++j) unit[j] += step * (row[j] - unit[j]);
  }
}

bool SameBits(const TCodebook& a, const TCodebook& b) {
  const std::size_t count = static_cast<std::size_t>(a.Inputs()) * a.Units();
  return a.Inputs() == b.Inputs() && a.Units() == b.Units() &&
         std::memcmp(a.UnitMajor(), b.UnitMajor(), count * sizeof(double)) == 0;
}

// Steps of online training side by side with the plain loops: every winner
// (with no hint, the right one, a wrong one and one out of range) and every
// weight after every step, bit for bit; and the same steps taken by
// PullThenWinner, each with the next row's winner.
void ExpectStepsAgree(TCodebook plain, const std::vector<std::vector<double>>& rows,
                      std::mt19937_64& gen, int threads = 1) {
  TPackedCodebook packed(plain);
  TPackedCodebook fused(plain);
  TPackedCodebook filled(plain);
  fused.UseThreads(threads);
  filled.UseThreads(threads);
  ASSERT_TRUE(SameBits(plain, packed.Unpack()));
  const int units = plain.Units();
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  int step = 0;
  for (const std::vector<double>& row : rows) {
    SCOPED_TRACE(testing::Message() << "step " << step++);
    const int expected = plain.Winner(row.data());
    ASSERT_EQ(expected, packed.Winner(row.data()));
    ASSERT_EQ(expected, packed.Winner(row.data(), expected));
    ASSERT_EQ(expected, packed.Winner(row.data(), units - 1 - expected));
    ASSERT_EQ(expected, packed.Winner(row.data(), units + 3));
    // Weights of every kind: 0 (untouched), 1, tiny, ordinary.
    std::vector<double> h(units);
    for (int i = 0; i < units; ++i) {
      const int kind = static_cast<int>(gen() % 4);
      h[i] = kind == 0 ? 0.0 : kind == 1 ? 1.0 : kind == 2 ? 1e-310 : uniform(gen);
    }
    const double rate = 0.05 + 0.9 * uniform(gen);
    PlainPull(plain, row.data(), rate, h);
    packed.Pull(row.data(), rate, h.data());
    ASSERT_TRUE(SameBits(plain, packed.Unpack()));
    const std::vector<double>& next = rows[step % rows.size()];
    ASSERT_EQ(plain.Winner(next.data()), fused.PullThenWinner(row.data(), rate, h.data(), next.data()));
    ASSERT_TRUE(SameBits(plain, fused.Unpack()));
    // Each range of units filled once, by a thread of the codebook's.
    std::vector<int> filledBy(units, -1);
    const TPackedCodebook::TNeighbourhoodFill fill = [&](int first, int last, int thread,
                                                         double* out) {
      for (int i = first; i < last; ++i) {
        out[i - first] = h[i];
        filledBy[i] = filledBy[i] == -1 ? thread : -2;
      }
    };
    ASSERT_EQ(plain.Winner(next.data()), filled.PullThenWinner(row.data(), rate, fill, next.data()));
    ASSERT_TRUE(SameBits(plain, filled.Unpack()));
    for (int i = 0; i < units; ++i) {
      ASSERT_GE(filledBy[i], 0) << "unit " << i;
      ASSERT_LT(filledBy[i], threads) << "unit " << i;
    }
  }
}

TEST_P(PackedCodebookTest, StepsAgreeWithThePlainLoopsOnAwkwardSizes) {
  std::mt19937_64 gen(20261215);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int inputs : {1, 3, 8, 9, 65}) {
    for (int units : {1, 5, 23, 24, 25, 49, 100}) {
      SCOPED_TRACE(testing::Message() << inputs << " inputs, " << units << " units");
      std::vector<double> weights(static_cast<std::size_t>(inputs) * units);
      for (double& w : weights) w = value(gen);
      std::vector<std::vector<double>> rows(12, std::vector<double>(inputs));
      for (auto& row : rows)
        for (double& x : row) x = 1.2 * value(gen);
      ExpectStepsAgree(TCodebook(inputs, units, weights), rows, gen);
    }
  }
}

// Large enough codebooks for PullThenWinner to share each step among
// threads: every step and winner as on one thread, whatever the number of
// threads and however the units fall into their ranges.
TEST_P(PackedCodebookTest, StepsOnSeveralThreadsAgree) {
  std::mt19937_64 gen(99);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int units : {600, 601, 1000}) {
    for (int threads : {2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << units << " units, " << threads << " threads");
      const int inputs = 65;
      std::vector<double> weights(static_cast<std::size_t>(inputs) * units);
      for (double& w : weights) w = value(gen);
      std::vector<std::vector<double>> rows(6, std::vector<double>(inputs));
      for (auto& row : rows)
        for (double& x : row) x = value(gen);
      ExpectStepsAgree(TCodebook(inputs, units, weights), rows, gen, threads);
    }
  }
}

// Units equally near the row in every thread's range but the first: the
// lowest of them wins, as in one pass, and a thread's range that holds no
// such unit does not win with its far ones.
TEST_P(PackedCodebookTest, TiesBetweenThreadsGoToTheLowerUnit) {
  const int inputs = 40, units = 900;
  for (int nearFrom : {0, 1, 299, 400, 899}) {
    SCOPED_TRACE(nearFrom);
    std::vector<double> weights(static_cast<std::size_t>(inputs) * units);
    for (int i = 0; i < units; ++i)
      std::fill_n(weights.begin() + static_cast<std::ptrdiff_t>(i) * inputs, inputs,
                  i < nearFrom ? 5.0 : 1.0);
    const TCodebook plain(inputs, units, weights);
    TPackedCodebook fused(plain);
    fused.UseThreads(3);
    const std::vector<double> row(inputs, 0.5), none(units, 0.0);
    EXPECT_EQ(nearFrom, plain.Winner(row.data()));
    EXPECT_EQ(nearFrom, fused.PullThenWinner(row.data(), 0.5, none.data(), row.data()));
  }
}

// Equal units (ties go to the lower index), weights of -0 (a step of 0
// would make them +0), values that overflow (an infinite weight, a step that
// makes one, and a NaN, after which the plain rule decides), and steps on
// either side of the size up to which Pull need not watch for overflow.
TEST_P(PackedCodebookTest, TiesSignedZerosAndOverflowAsThePlainLoop) {
  std::mt19937_64 gen(7);
  const double big = std::numeric_limits<double>::max();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<double> weights;  // 2 inputs, unit after unit
    std::vector<std::vector<double>> rows;
  };
  std::vector<double> ties;
  for (int i = 0; i < 30; ++i) ties.insert(ties.end(), {0.5 * (i % 3), -0.0});
  std::vector<double> huge;
  for (int i = 0; i < 30; ++i) huge.insert(huge.end(), {i == 17 ? big : 0.1 * i, -0.0});
  std::vector<double> infinite = huge;
  infinite[2 * 5] = inf;
  std::vector<double> notANumber = huge;
  notANumber[2 * 26 + 1] = std::nan("");
  // Steps of at most 1 between values just below and just above 2^1020,
  // where Pull stops trusting its bound on the weights and watches them.
  std::vector<double> nearLimit;
  for (int i = 0; i < 30; ++i)
    nearLimit.insert(nearLimit.end(), {(i % 2 ? 0x1p1019 : -0x1p1019) * (1.0 + i / 64.0), 0.5});
  const Case cases[] = {
      {"ties", ties, {{0.5, 0.0}, {0.25, 0.0}, {1.0, -0.0}, {0.5, 0.0}}},
      {"overflow", huge, {{-big, 0.0}, {1.0, 0.0}, {0.5, 0.0}, {2.0, 1.0}}},
      {"infinite", infinite, {{1.0, 0.0}, {0.4, 0.5}, {-1.0, 0.0}}},
      {"nan", notANumber, {{1.0, 0.0}, {2.6, 0.1}, {0.0, 0.0}}},
      {"near the limit", nearLimit,
       {{0x1p1020, 0.0}, {-0x1p1020, 1.0}, {0x1.fffffffffffffp1019, -1.0}, {0x1.8p1020, 0.0},
        {-0x1.8p1020, 0.5}, {0.0, 0.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectStepsAgree(TCodebook(2, 30, c.weights), c.rows, gen);
  }
}

// A large codebook's steps with their neighbourhood filled in, as online
// training takes them, side by side with the plain loops, `steps` of them
// over `rows` in turn: every winner and every weight, bit for bit. The
// sharing chooser's clock moves by `cost(shared)` after each step, shared
// or not as the fill saw it. Returns the steps shared and those alone.
struct TModes {
  int shared = 0, alone = 0;
};
TModes ExpectFilledStepsAgree(TCodebook plain, const std::vector<std::vector<double>>& rows,
                              int steps, int threads,
                              const std::function<std::int64_t(int step, bool shared)>& cost) {
  TModes modes;
  const int units = plain.Units();
  std::int64_t now = 0;
  std::atomic<bool> shared{false};  // set by the fills of a step's threads
  int step = 0;
  TPackedCodebook filled(plain);
  filled.UseThreads(threads, [&] { return now += cost(step, shared); });
  std::vector<double> h(units);
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (step = 0; step < steps; ++step) {
    const std::vector<double>& row = rows[step % rows.size()];
    const std::vector<double>& next = rows[(step + 1) % rows.size()];
    for (double& x : h) x = gen() % 5 == 0 ? 0.0 : uniform(gen);
    const double rate = 0.05 + 0.5 * uniform(gen);
    PlainPull(plain, row.data(), rate, h);
    shared = false;
    const TPackedCodebook::TNeighbourhoodFill fill = [&](int first, int last, int thread,
                                                         double* out) {
      if (first > 0 || last < units || thread > 0) shared = true;
      for (int i = first; i < last; ++i) out[i - first] = h[i];
    };
    const int winner = filled.PullThenWinner(row.data(), rate, fill, next.data());
    (shared ? modes.shared : modes.alone) += 1;
    EXPECT_EQ(plain.Winner(next.data()), winner) << "step " << step;
    if (step % 64 == 0 || step + 1 == steps) {
      EXPECT_TRUE(SameBits(plain, filled.Unpack())) << "step " << step;
    }
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_TRUE(SameBits(plain, filled.Unpack()));
  return modes;
}

TCodebook RandomCodebook(int inputs, int units, std::mt19937_64& gen) {
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> weights(static_cast<std::size_t>(inputs) * units);
  for (double& w : weights) w = value(gen);
  return TCodebook(inputs, units, weights);
}

std::vector<std::vector<double>> RandomRows(int count, int inputs, std::mt19937_64& gen) {
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<std::vector<double>> rows(static_cast<std::size_t>(count),
                                        std::vector<double>(inputs));
  for (auto& row : rows)
    for (double& x : row) x = value(gen);
  return rows;
}

// Sharing that pays for a while and then stops paying, so that the steps
// change mode more than once, some shared and some on the caller's thread
// alone: the same weights and winners as the plain loops throughout.
TEST_P(PackedCodebookTest, StepsAgreeWhicheverModeTheChooserTakes) {
  std::mt19937_64 gen(31);
  const int inputs = 40, units = 900, steps = 3000;
  const TCodebook plain = RandomCodebook(inputs, units, gen);
  const std::vector<std::vector<double>> rows = RandomRows(37, inputs, gen);
  for (int threads : {2, 3}) {
    SCOPED_TRACE(threads);
    const TModes modes = ExpectFilledStepsAgree(plain, rows, steps, threads,
                                                [](int step, bool shared) -> std::int64_t {
                                                  const bool pays = step < 1200;
                                                  return shared == pays ? 10 : 20;
                                                });
    EXPECT_GT(modes.shared, 1000);
    EXPECT_GT(modes.alone, 100);
  }
}

// More threads than the process's CPUs, each with the fewest units that
// still share a step: steps handed over without spinning, the results
// unchanged.
TEST_P(PackedCodebookTest, StepsOnMoreThreadsThanCpusAgree) {
  std::mt19937_64 gen(32);
  const int threads = 2 * std::min(ProcessCpus(), 32) + 1;
  // Enough weights that a step is shared at all (2^15 or more) also where
  // the few CPUs make few units.
  const int units = 8 * kGroup * threads, inputs = std::max(33, (1 << 15) / units + 1);
  const TCodebook plain = RandomCodebook(inputs, units, gen);
  const TModes modes =
      ExpectFilledStepsAgree(plain, RandomRows(11, inputs, gen), 700, threads,
                             [](int, bool shared) { return std::int64_t{shared ? 1 : 2}; });
  EXPECT_GT(modes.shared, 400);
}

#ifndef TESSEL_NO_ADDRESS_CAP
// Where no helper can be started, every step runs on the caller's thread,
// with the same results.
void StepWithoutThreads() {
  std::mt19937_64 gen(33);
  const int inputs = 40, units = 900;
  const TCodebook plain = RandomCodebook(inputs, units, gen);
  const std::vector<std::vector<double>> rows = RandomRows(9, inputs, gen);
  CapAddressSpace(4u << 20);
  const TModes modes =
      ExpectFilledStepsAgree(plain, rows, 50, 4, [](int, bool) { return std::int64_t{1}; });
  std::fprintf(stderr, "%d shared, %d alone, %s", modes.shared, modes.alone,
               testing::Test::HasFailure() ? "differ" : "agree");
  std::fflush(stderr);
  _exit(0);
}

TEST(PackedCodebookDeathTest, StepsOnTheCallersThreadWhereNoHelperCanStart) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StepWithoutThreads(), testing::ExitedWithCode(0), "^0 shared, 50 alone, agree$");
  GTEST_FLAG_SET(death_test_style, style);
}
#endif

// A neighbourhood weight outside [0, 1] would let a step overflow unwatched.
TEST(PackedCodebookDeathTest, FilledWeightsOutsideZeroToOneAssert) {
  const TCodebook plain(2, 3, {0.0, 0.0, 1.0, 1.0, 2.0, 2.0});
  const std::vector<double> row = {0.5, 0.5};
  for (double wrong : {1.5, -0.25, std::nan("")}) {
    EXPECT_EXIT(
        {
          TPackedCodebook packed(plain);
          packed.PullThenWinner(row.data(), 0.5,
                                [wrong](int first, int last, int, double* h) {
                                  for (int i = first; i < last; ++i) h[i - first] = i == 1 ? wrong : 0.5;
                                },
                                row.data());
        },
        testing::ExitedWithCode(3), "Assertion failed: fillInZeroOne, file PackedCodebook\\.cpp, line ");
  }
}

std::string IsaName(const testing::TestParamInfo<TWinnerSearch::TIsa>& isa) {
  const char* const names[] = {"Generic", "Avx2", "Avx512"};
  return names[static_cast<int>(isa.param)];
}

INSTANTIATE_TEST_SUITE_P(EachInstructionSet, PackedCodebookTest,
                         testing::Values(TWinnerSearch::TIsa::Generic, TWinnerSearch::TIsa::Avx2,
                                         TWinnerSearch::TIsa::Avx512),
                         IsaName);

}  // namespace
