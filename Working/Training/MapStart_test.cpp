#include "MapStart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "MapQuality.h"
#include "Random.h"
#include "TrainingDraws.h"
#include "TrainingFixture.h"

// gtest would print the enum parameters as byte dumps; these name them in
// test names and failure messages. They sit beside the enums (in the global
// namespace) so that gtest finds them.
static void PrintTo(TTraining training, std::ostream* out) {
  *out << (training == TTraining::Batch ? "Batch" : "Online");
}
static void PrintTo(TNeighbourhood neighbourhood, std::ostream* out) {
  *out << (neighbourhood == TNeighbourhood::Gaussian ? "Gaussian" : "Bubble");
}
static void PrintTo(TInit init, std::ostream* out) {
  *out << (init == TInit::Linear ? "Linear" : "Random");
}

namespace {

TEST(LinearInitTest, SpreadsTheUnitsOverThePlaneOfTheData) {
  // Rows p + a u + b v in three dimensions, u and v orthonormal, a spread
  // wider than b; a and b uncorrelated, so u and v are the principal axes.
  const double p[] = {1.0, -2.0, 0.5};
  const double u[] = {2.0 / 3, 2.0 / 3, 1.0 / 3};
  const double v[] = {-2.0 / 3, 1.0 / 3, 2.0 / 3};
  const double normal[] = {1.0 / 3, -2.0 / 3, 2.0 / 3};
  Points rows;
  for (int a = -3; a <= 3; ++a)
    for (int b = -1; b <= 1; ++b) {
      std::vector<double> row(3);
      for (int j = 0; j < 3; ++j) row[j] = p[j] + 2.0 * a * u[j] + b * v[j];
      rows.push_back(row);
    }
  const TTrainingSet set = MakeSet(rows);
  const TPrincipalAxes axes = PrincipalAxes(set);
  // The grid's longer dimension is the second one: it must take u.
  auto map = NewMap(3, {3, 5});
  InitLinear(*map, set, axes);

  const double su = std::sqrt(4.0 * 28 * 3 / 20);  // sd of 2a: a^2 sums to 28 per b, 21 rows
  const double sv = std::sqrt(2.0 * 7 / 20);
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    const std::vector<double> w = Unit(*map, i);
    double offPlane = 0.0, along = 0.0, across = 0.0;
    for (int j = 0; j < 3; ++j) {
      offPlane += (w[j] - p[j]) * normal[j];
      along += (w[j] - p[j]) * u[j];
      across += (w[j] - p[j]) * v[j];
    }
    EXPECT_NEAR(0.0, offPlane, 1e-12);
    const int c0 = i / 5, c1 = i % 5;
    // Either way round along each axis; evenly spaced from -sd to +sd.
    EXPECT_NEAR(su * std::fabs(c1 / 2.0 - 1.0), std::fabs(along), 1e-12);
    EXPECT_NEAR(sv * std::fabs(c0 - 1.0), std::fabs(across), 1e-12);
  }
  // The map is ordered: moving along a grid dimension moves along its axis.
  const auto first = Unit(*map, 0), next = Unit(*map, 1), last = Unit(*map, 4);
  double step = 0.0, total = 0.0;
  for (int j = 0; j < 3; ++j) {
    step += (next[j] - first[j]) * u[j];
    total += (last[j] - first[j]) * u[j];
  }
  EXPECT_NEAR(total / 4, step, 1e-12);
}

TEST(RandomInitTest, DrawsEachWeightInItsInputsRange) {
  const TTrainingSet set = MakeSet({{1.0, -5.0}, {3.0, 5.0}, {2.0, 0.0}});
  auto map = NewMap(2, {2, 3});
  TRandom copy(ProcessRandom().State());
  InitRandom(*map, set);
  const double lo[] = {1.0, -5.0}, span[] = {2.0, 10.0};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 2; ++j) {  // the block draws unit after unit
      const double u = UniformFromDraw(copy.Next(), 0.0, 1.0);
      EXPECT_EQ(lo[j] + u * span[j], *map->priv_conns_index[2][1]->GetWeightPtr(j, i));
    }
  EXPECT_EQ(copy.State(), ProcessRandom().State());
}

// A seeded initialisation draws from the seed's own stream, unit by unit
// through the same formula, and leaves the process generator where it was.
TEST(RandomInitTest, ASeedDrawsFromItsOwnStream) {
  const TTrainingSet set = MakeSet({{1.0, -5.0}, {3.0, 5.0}, {2.0, 0.0}});
  auto weightsOf = [&](std::optional<std::uint32_t> seed) {
    auto map = NewMap(2, {2, 3});
    InitRandom(*map, set, seed);
    std::vector<double> w;
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 2; ++j) w.push_back(*map->priv_conns_index[2][1]->GetWeightPtr(j, i));
    return w;
  };
  const std::uint32_t state = ProcessRandom().State();
  const std::vector<double> seeded = weightsOf(42);
  EXPECT_EQ(state, ProcessRandom().State());
  TTrainingDraws draws(42, TDrawStream::Weights);
  const double lo[] = {1.0, -5.0}, span[] = {2.0, 10.0};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 2; ++j)
      EXPECT_EQ(lo[j] + UniformFromDraw(draws.Next(), 0.0, 1.0) * span[j], seeded[2 * i + j]);
  EXPECT_EQ(seeded, weightsOf(42));
  EXPECT_NE(seeded, weightsOf(43));
}

// The rows of each cluster must win a connected patch of units (linked
// through grid neighbours) that no other cluster touches.
void ExpectClustersOnSeparatePatches(TKohonenNetwork& map, const TTrainingSet& set,
                                     const std::vector<int>& cluster, int clusters) {
  const int dims = map.numDimensions;
  auto neighbours = [&](int a, int b) {
    std::vector<int> ca(dims), cb(dims);
    map.UnitCoordinates(ca.data(), a);
    map.UnitCoordinates(cb.data(), b);
    int steps = 0;
    for (int d = 0; d < dims; ++d) steps += std::abs(ca[d] - cb[d]);
    return steps == 1;
  };
  std::vector<std::set<int>> won(clusters);
  for (int r = 0; r < set.Rows(); ++r) won[cluster[r]].insert(Nearest(map, set.Row(r)));
  std::set<int> seen;
  for (int k = 0; k < clusters; ++k) {
    SCOPED_TRACE("cluster " + std::to_string(k));
    for (int unit : won[k]) EXPECT_TRUE(seen.insert(unit).second) << "unit " << unit << " shared";
    std::set<int> patch{*won[k].begin()};
    for (bool grew = true; grew;) {
      grew = false;
      for (int a : won[k])
        for (int b : patch)
          if (!patch.count(a) && neighbours(a, b)) {
            patch.insert(a);
            grew = true;
            break;
          }
    }
    EXPECT_EQ(won[k].size(), patch.size()) << "the cluster's units are not connected";
  }
}

// Tight clusters around the given centres, one row per cluster in turn.
TTrainingSet Clusters(const Points& centres, int rows, std::vector<int>& cluster) {
  std::mt19937 gen(11);
  std::normal_distribution<double> noise(0.0, 0.05);
  Points points;
  for (int r = 0; r < rows; ++r) {
    const int k = r % static_cast<int>(centres.size());
    std::vector<double> row = centres[k];
    for (double& v : row) v += noise(gen);
    points.push_back(row);
    cluster.push_back(k);
  }
  return MakeSet(points);
}

class ConvergenceTest
    : public testing::TestWithParam<std::tuple<TTraining, TNeighbourhood, TInit>> {};

TEST_P(ConvergenceTest, EachClusterEndsOnNeighbouringUnits) {
  std::vector<int> cluster;
  const TTrainingSet set = Clusters({{0, 0, 0}, {10, 0, 1}, {0, 10, -1}, {10, 10, 0}}, 160, cluster);
  const TPrincipalAxes axes = PrincipalAxes(set);
  TTrainOptions given;
  given.grid = {6, 6};
  std::tie(given.training, given.neighbourhood, given.init) = GetParam();
  const TTrainOptions o = CompleteOptions(given, set, axes);
  auto map = NewMap(3, o.grid);
  TrainMap(*map, set, axes, o);
  ExpectClustersOnSeparatePatches(*map, set, cluster, 4);
  EXPECT_LT(MeasureMap(*map, set, 2).quantization, 0.5);
}

TEST(ConvergenceTest3D, CornersOfACubeOnAThreeDimensionalGrid) {
  Points corners;
  for (int c = 0; c < 8; ++c) corners.push_back({10.0 * (c >> 2), 10.0 * ((c >> 1) & 1), 10.0 * (c & 1)});
  std::vector<int> cluster;
  const TTrainingSet set = Clusters(corners, 240, cluster);
  const TPrincipalAxes axes = PrincipalAxes(set);
  TTrainOptions given;
  given.grid = {4, 4, 4};
  for (TTraining training : {TTraining::Batch, TTraining::Online}) {
    SCOPED_TRACE(training == TTraining::Batch ? "batch" : "online");
    given.training = training;
    const TTrainOptions o = CompleteOptions(given, set, axes);
    auto map = NewMap(3, o.grid);
    TrainMap(*map, set, axes, o);
    ExpectClustersOnSeparatePatches(*map, set, cluster, 8);
  }
}

// Cases named by their options: "BatchGaussianLinear".
std::string ConvergenceCaseName(const testing::TestParamInfo<ConvergenceTest::ParamType>& info) {
  return testing::PrintToString(std::get<0>(info.param)) +
         testing::PrintToString(std::get<1>(info.param)) +
         testing::PrintToString(std::get<2>(info.param));
}

// Batch training from random weights is left out: like any batch map it
// sometimes keeps a fold that the shrinking radius does not undo (a few
// generator states in a hundred here), which is why linear initialisation is
// the default.
INSTANTIATE_TEST_SUITE_P(
    Training, ConvergenceTest,
    testing::Values(std::tuple{TTraining::Batch, TNeighbourhood::Gaussian, TInit::Linear},
                    std::tuple{TTraining::Batch, TNeighbourhood::Bubble, TInit::Linear},
                    std::tuple{TTraining::Online, TNeighbourhood::Gaussian, TInit::Linear},
                    std::tuple{TTraining::Online, TNeighbourhood::Bubble, TInit::Linear},
                    std::tuple{TTraining::Online, TNeighbourhood::Gaussian, TInit::Random},
                    std::tuple{TTraining::Online, TNeighbourhood::Bubble, TInit::Random}),
    ConvergenceCaseName);

}  // namespace
