#include "WinnerSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

// Runs a test body once per instruction set this machine supports, restoring
// the automatic choice afterwards.
class WinnerSearchTest : public testing::TestWithParam<TWinnerSearch::TIsa> {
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

std::vector<double> RandomValues(std::mt19937_64& gen, std::size_t n, double lo, double hi) {
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<double> v(n);
  for (double& x : v) x = dist(gen);
  return v;
}

// Every row against the plain loop: alone with hints that are right, wrong
// and out of range, and in batches whose sizes exercise every block size.
void ExpectAgreesWithPlain(const std::vector<double>& weights, int inputs, int units,
                           const std::vector<double>& rows) {
  const TCodebook codebook(inputs, units, weights);
  const TWinnerSearch search(codebook);
  const int count = inputs == 0 ? 0 : static_cast<int>(rows.size()) / inputs;
  std::vector<const double*> pointers;
  std::vector<int> expected;
  for (int r = 0; r < count; ++r) {
    pointers.push_back(rows.data() + static_cast<std::size_t>(r) * inputs);
    expected.push_back(codebook.Winner(pointers.back()));
  }
  int previous = -1;
  for (int r = 0; r < count; ++r) {
    ASSERT_EQ(expected[r], search.Find(pointers[r])) << "row " << r;
    ASSERT_EQ(expected[r], search.Find(pointers[r], previous)) << "row " << r;
    ASSERT_EQ(expected[r], search.Find(pointers[r], units - 1)) << "row " << r;
    ASSERT_EQ(expected[r], search.Find(pointers[r], units + 5)) << "row " << r;
    previous = expected[r];
  }
  for (int batch : {1, 2, 3, 5, count}) {
    std::vector<int> got(count, -2);
    for (int r = 0; r < count; r += batch) {
      const int n = count - r < batch ? count - r : batch;
      search.FindMany(pointers.data() + r, n, r > 0 ? got[r - 1] : -1, got.data() + r);
    }
    ASSERT_EQ(expected, got) << "batches of " << batch;
  }
  // Rows centred once: at the units' mean, at 0, far off, and at a NaN
  // centre no row can be screened from; each search built with them.
  std::vector<double> mean(inputs, 0.0);
  for (int i = 0; i < units; ++i)
    for (int j = 0; j < inputs; ++j) mean[j] += weights[static_cast<std::size_t>(i) * inputs + j] / units;
  std::vector<double> far = mean;
  for (double& c : far) c = c * 3.0 + 1000.0;
  const std::vector<std::vector<double>> centres = {
      mean, std::vector<double>(inputs, 0.0), far,
      std::vector<double>(inputs, std::numeric_limits<double>::quiet_NaN())};
  for (std::size_t c = 0; c < centres.size(); ++c) {
    const TWinnerSearch::TCentredRows centred(pointers.data(), count, inputs, centres[c]);
    const TWinnerSearch atCentre(codebook, centred);
    for (int batch : {1, 3, count}) {
      std::vector<int> got(count, -2);
      for (int r = 0; r < count; r += batch) {
        const int n = count - r < batch ? count - r : batch;
        atCentre.FindCentred(centred, r, n, r > 0 ? got[r - 1] : -1, got.data() + r);
      }
      ASSERT_EQ(expected, got) << "centre " << c << ", batches of " << batch;
    }
  }
}

TEST_P(WinnerSearchTest, AgreesWithThePlainLoopOnAwkwardSizes) {
  std::mt19937_64 gen(20261215);
  for (int inputs : {1, 3, 7, 8, 9, 16, 65}) {
    for (int units : {1, 5, 15, 16, 17, 23, 24, 25, 33, 100}) {
      SCOPED_TRACE(testing::Message() << inputs << " inputs, " << units << " units");
      const auto weights = RandomValues(gen, static_cast<std::size_t>(inputs) * units, -1.0, 1.0);
      const auto rows = RandomValues(gen, static_cast<std::size_t>(inputs) * 41, -1.2, 1.2);
      ExpectAgreesWithPlain(weights, inputs, units, rows);
    }
  }
}

// The screened search bounds distances in single precision; each case puts
// that bound under strain: cancellation, underflow, the edge of its range,
// units and rows whose distances differ in the last bits or not at all.
TEST_P(WinnerSearchTest, AgreesWithThePlainLoopWhereSinglePrecisionStrains) {
  struct Case {
    const char* name;
    double centre;
    double spread;
    int inputs;
  };
  const Case cases[] = {
      {"offset far from zero", 1.0e6, 1.0, 16},
      {"offset beyond single precision", 3.0e9, 1.0e-3, 9},
      {"tiny values", 0.0, 1.0e-30, 8},
      {"single-precision subnormals", 0.0, 1.0e-42, 5},
      {"double subnormals", 0.0, 1.0e-310, 3},
      {"edge of the range", 0.0, 1.0e12, 33},
      {"beyond the range", 0.0, 1.0e13, 7},
      {"many inputs", 0.5, 0.5, 300},
  };
  std::mt19937_64 gen(99);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int units = 61;
    const auto weights = RandomValues(gen, static_cast<std::size_t>(c.inputs) * units,
                                      c.centre - c.spread, c.centre + c.spread);
    auto rows = RandomValues(gen, static_cast<std::size_t>(c.inputs) * 40, c.centre - c.spread,
                             c.centre + c.spread);
    // Rows on top of units, and halfway between two units.
    for (int j = 0; j < c.inputs; ++j) {
      rows[j] = weights[static_cast<std::size_t>(7) * c.inputs + j];
      rows[c.inputs + j] = 0.5 * weights[j] + 0.5 * weights[static_cast<std::size_t>(60) * c.inputs + j];
    }
    ExpectAgreesWithPlain(weights, c.inputs, units, rows);
  }
}

TEST_P(WinnerSearchTest, NearTiesAreSettledByTheExactSums) {
  std::mt19937_64 gen(5);
  const int inputs = 12, units = 100;
  const auto base = RandomValues(gen, inputs, -1.0, 1.0);
  std::uniform_int_distribution<int> steps(-3, 3);
  // Every unit and row a few ulps from one point: the distances differ only
  // in their last bits, and many are equal.
  std::vector<double> weights, rows;
  for (int i = 0; i < units; ++i)
    for (int j = 0; j < inputs; ++j) {
      double w = base[j];
      for (int k = steps(gen); k != 0; k += k > 0 ? -1 : 1)
        w = std::nextafter(w, k > 0 ? 2.0 : -2.0);
      weights.push_back(w);
    }
  for (int r = 0; r < 30; ++r)
    for (int j = 0; j < inputs; ++j) rows.push_back(base[j] + (r % 3 - 1) * 1.0e-16 * (j + 1));
  ExpectAgreesWithPlain(weights, inputs, units, rows);

  // Rows mirrored between two units: equal distances in exact arithmetic.
  std::vector<double> pair = RandomValues(gen, 2 * inputs, 0.0, 1.0);
  std::vector<double> mirrored;
  for (int r = 0; r < 8; ++r)
    for (int j = 0; j < inputs; ++j)
      mirrored.push_back(r % 2 ? 0.5 * (pair[j] + pair[inputs + j]) : pair[j] + 0.25 * r);
  ExpectAgreesWithPlain(pair, inputs, 2, mirrored);
}

TEST_P(WinnerSearchTest, OneFarUnitWidensTheSlackButNotTheResult) {
  std::mt19937_64 gen(11);
  const int inputs = 20, units = 97;
  auto weights = RandomValues(gen, static_cast<std::size_t>(inputs) * units, 0.0, 1.0);
  for (int j = 0; j < inputs; ++j) weights[static_cast<std::size_t>(40) * inputs + j] = 1.0e11;
  const auto rows = RandomValues(gen, static_cast<std::size_t>(inputs) * 50, 0.0, 1.0);
  ExpectAgreesWithPlain(weights, inputs, units, rows);
}

TEST_P(WinnerSearchTest, ClusteredRowsWhereGroupsAreDropped) {
  std::mt19937_64 gen(7);
  const int inputs = 24, units = 150;
  auto weights = RandomValues(gen, static_cast<std::size_t>(inputs) * units, 0.0, 10.0);
  std::vector<double> rows;
  std::normal_distribution<double> noise(0.0, 0.05);
  for (int r = 0; r < 300; ++r) {
    const int centre = (r / 30) * 13 % units;  // runs of rows near one unit
    for (int j = 0; j < inputs; ++j)
      rows.push_back(weights[static_cast<std::size_t>(centre) * inputs + j] + noise(gen));
  }
  ExpectAgreesWithPlain(weights, inputs, units, rows);
}

// Training shares one search between its threads. Weights beyond the
// screen's range send every row to the packed search, whose copy of the
// weights the first rows to need it build while the others wait.
TEST_P(WinnerSearchTest, ThreadsSharingOneSearchGetThePlainLoopsWinners) {
  std::mt19937_64 gen(13);
  const int inputs = 10, units = 70, rows = 400;
  const auto weights = RandomValues(gen, static_cast<std::size_t>(inputs) * units, -1.0e13, 1.0e13);
  const auto values = RandomValues(gen, static_cast<std::size_t>(inputs) * rows, -1.0e13, 1.0e13);
  const TCodebook codebook(inputs, units, weights);
  std::vector<const double*> pointers;
  std::vector<int> expected;
  for (int r = 0; r < rows; ++r) {
    pointers.push_back(values.data() + static_cast<std::size_t>(r) * inputs);
    expected.push_back(codebook.Winner(pointers.back()));
  }
  const TWinnerSearch search(codebook);
  std::vector<std::vector<int>> got(4, std::vector<int>(rows, -2));
  std::vector<std::thread> threads;
  for (std::vector<int>& winners : got)
    threads.emplace_back([&] { search.FindMany(pointers.data(), rows, -1, winners.data()); });
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<int>& winners : got) EXPECT_EQ(expected, winners);
}

TEST_P(WinnerSearchTest, TiesGoToTheLowerIndexWhateverTheHint) {
  const int inputs = 3, units = 40;
  std::vector<double> weights(static_cast<std::size_t>(inputs) * units, 5.0);
  // Units 7, 21 and 38 are identical and nearest to the row.
  for (int unit : {7, 21, 38})
    for (int j = 0; j < inputs; ++j) weights[static_cast<std::size_t>(unit) * inputs + j] = 1.0;
  const TCodebook codebook(inputs, units, weights);
  const TWinnerSearch search(codebook);
  const double row[] = {1.25, 0.5, 1.0};
  for (int hint : {-1, 0, 7, 21, 38, 39}) EXPECT_EQ(7, search.Find(row, hint)) << hint;
  // Every unit identical: unit 0 wins.
  const std::vector<double> same(static_cast<std::size_t>(inputs) * units, 2.0);
  const TCodebook flatCodebook(inputs, units, same);
  const TWinnerSearch flat(flatCodebook);
  EXPECT_EQ(0, flat.Find(row, 30));
}

TEST_P(WinnerSearchTest, NoUnitWithin1e30GivesMinusOne) {
  const int inputs = 2, units = 18;
  std::vector<double> weights(static_cast<std::size_t>(inputs) * units, 0.0);
  const TCodebook codebook(inputs, units, weights);
  const TWinnerSearch search(codebook);
  const double far[] = {1.0e15, 1.0e15};  // distance 2e30, not below 1e30
  const double overflow[] = {1.0e200, 0.0};
  const double inf[] = {std::numeric_limits<double>::infinity(), 0.0};
  for (const double* row : {far, overflow, inf}) {
    EXPECT_EQ(-1, search.Find(row, 3));
    EXPECT_EQ(-1, codebook.Winner(row));
  }
  const double near[] = {1.0e14, 0.0};  // distance 1e28
  EXPECT_EQ(0, search.Find(near, 5));
}

TEST_P(WinnerSearchTest, NonFiniteValuesFollowThePlainLoop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int inputs = 2, units = 20;
  std::vector<double> weights(static_cast<std::size_t>(inputs) * units, 1.0);
  const TCodebook codebook(inputs, units, weights);
  const TWinnerSearch search(codebook);
  // A NaN sum never compares >= best, so the plain loop takes every unit in turn.
  const double row[] = {nan, 0.0};
  EXPECT_EQ(codebook.Winner(row), search.Find(row));
  EXPECT_EQ(units - 1, search.Find(row));

  // Finite rows around the NaN row still take the packed path.
  const double rows[4][2] = {{0.5, 1.0}, {nan, 0.0}, {2.0, 2.0}, {1.0, 0.0}};
  const double* pointers[4] = {rows[0], rows[1], rows[2], rows[3]};
  int winners[4];
  search.FindMany(pointers, 4, -1, winners);
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(codebook.Winner(rows[r]), winners[r]);

  weights[5 * inputs] = nan;
  const TCodebook nanCodebook(inputs, units, weights);
  const TWinnerSearch withNan(nanCodebook);
  const double ordinary[] = {1.0, 1.0};
  EXPECT_EQ(nanCodebook.Winner(ordinary), withNan.Find(ordinary));
}

TEST_P(WinnerSearchTest, EmptyCodebooks) {
  const double row[] = {1.0};
  const TCodebook noUnitsCodebook(1, 0, {});
  const TWinnerSearch noUnits(noUnitsCodebook);
  EXPECT_EQ(-1, noUnits.Find(row));
  const TCodebook noInputsCodebook(0, 4, {});
  const TWinnerSearch noInputs(noInputsCodebook);
  EXPECT_EQ(0, noInputs.Find(row));  // every distance is 0: the first unit wins
}

INSTANTIATE_TEST_SUITE_P(EachInstructionSet, WinnerSearchTest,
                         testing::Values(TWinnerSearch::TIsa::Generic, TWinnerSearch::TIsa::Avx2,
                                         TWinnerSearch::TIsa::Avx512),
                         [](const testing::TestParamInfo<TWinnerSearch::TIsa>& isa) {
                           switch (isa.param) {
                             case TWinnerSearch::TIsa::Avx2:
                               return "Avx2";
                             case TWinnerSearch::TIsa::Avx512:
                               return "Avx512";
                             default:
                               return "Generic";
                           }
                         });

}  // namespace
