#include "OnlineTraining.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "MapStart.h"
#include "NewMap.h"
#include "Random.h"
#include "TrainingFixture.h"
#include "TrainingReference.h"

namespace {

TEST(OnlineTrainingTest, StepsFollowTheRateAndRadiusSchedules) {
  // Two rows, one epoch: two steps, the first at the start values, the
  // second at the end radius and the decayed rate.
  const Points rows = {{1.0}, {5.0}};
  for (TRateDecay decay : {TRateDecay::Linear, TRateDecay::Inverse}) {
    SCOPED_TRACE(decay == TRateDecay::Linear ? "linear" : "inverse");
    auto map = MakeMap({2}, {{0.0}, {4.0}});
    TTrainOptions o = Options({2}, TTraining::Online, TNeighbourhood::Gaussian, 2.0, 0.5, 1);
    o.rate = 0.4;
    o.decay = decay;
    TRandom copy(ProcessRandom().State());
    const unsigned high = copy.Next(), low = copy.Next();
    const int swapWith = static_cast<int>(((high << 15) | low) % 2u);
    const int order[2] = {swapWith == 1 ? 0 : 1, swapWith == 1 ? 1 : 0};
    TrainOnline(*map, MakeSet(rows), o);

    double w[2] = {0.0, 4.0};
    const double rate[2] = {0.4, decay == TRateDecay::Linear ? 0.4 * 0.5 : 0.4 / 51.0};
    const double radius[2] = {2.0, 0.5};
    for (int t = 0; t < 2; ++t) {
      const double x = rows[order[t]][0];
      const int winner = std::fabs(x - w[0]) <= std::fabs(x - w[1]) ? 0 : 1;
      for (int k = 0; k < 2; ++k) {
        const double h = k == winner ? 1.0 : std::exp(-1.0 / (2 * radius[t] * radius[t]));
        w[k] += rate[t] * h * (x - w[k]);
      }
    }
    EXPECT_DOUBLE_EQ(w[0], Unit(*map, 0)[0]);
    EXPECT_DOUBLE_EQ(w[1], Unit(*map, 1)[0]);
    EXPECT_EQ(copy.State(), ProcessRandom().State());
  }
}

// One online step from a given map, gaussian of radius 1 at rate 0.5 (one
// row, one epoch: the start values), one input, unit k at 10 k, the row at
// -2 winning unit 0: w_k + 0.5 exp(-d_k^2 / 2) (-2 - w_k), with the squared
// grid distances from unit 0 worked out by hand.
//   4x2 hexagonal torus: 1, 2, 3, 6, 7 are neighbours (1); unit 4 (2,0) is
//     sqrt 3 down, unit 5 (2,1) 2 away (half a column across and sqrt 3
//     down, or one column across and sqrt 3 down round the wrap: 4 d^2 =
//     2^2 + 3 * 2^2).
//   3x3 rectangular torus: (r,c) is min(r, 3-r)^2 + min(c, 3-c)^2 away.
TEST(OnlineTrainingTest, OneStepInEachTopologyIsWorkedByHand) {
  struct Case {
    const char* name;
    std::vector<int> grid;
    TTopology topology;
    std::vector<double> d2;
  };
  const Case cases[] = {
      {"4x2 hexagonal torus", {4, 2}, {TGridShape::Hexagonal, true}, {0, 1, 1, 1, 3, 4, 1, 1}},
      {"3x3 rectangular torus", {3, 3}, {TGridShape::Rectangular, true}, {0, 1, 1, 1, 2, 2, 1, 2, 2}},
      {"2x2 hexagonal", {2, 2}, {TGridShape::Hexagonal, false}, {0, 1, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points start;
    for (std::size_t k = 0; k < c.d2.size(); ++k) start.push_back({10.0 * static_cast<double>(k)});
    auto map = MakeMap(c.grid, start);
    map->topology = c.topology;
    const TTrainingSet set = MakeSet({{-2.0}});
    TTrainOptions given = Options({}, TTraining::Online, TNeighbourhood::Gaussian, 1.0, 1.0, 1);
    TTrainedMap trained = ContinueMap(set, given, std::move(map), CommandLineNames(), "the map");
    TrainStartedMap(trained, set);
    EXPECT_EQ(TKohonenNetwork::TTrainedWith::Gaussian, trained.map->trainedWith);
    const std::vector<double> w = Weights(*trained.map);
    for (std::size_t k = 0; k < c.d2.size(); ++k) {
      const double before = 10.0 * static_cast<double>(k);
      EXPECT_DOUBLE_EQ(before + 0.5 * std::exp(-c.d2[k] / 2.0) * (-2.0 - before), w[k]) << "unit " << k;
    }
  }
}

// A map large enough for online steps to be shared among threads, each
// filling in the neighbourhood of its own range of units (ranges that start
// and end inside a row of the grid), and steps enough for the choice
// between sharing them and not to be tried: the plain training's weights,
// bit for bit, on any number of threads.
TEST(FastTrainingTest, OnlineStepsSharedAmongThreadsArePlain) {
  const TTrainingSet set = MakeSet(RandomPoints(600, 30, 5));
  for (const std::vector<int>& grid : {std::vector<int>{45, 31}, std::vector<int>{7, 11, 19}}) {
    for (int threads : {2, 3}) {
      SCOPED_TRACE(testing::Message() << grid.size() << "-d grid, " << threads << " threads");
      TTrainOptions o = Options(grid, TTraining::Online, TNeighbourhood::Gaussian, 6.0, 0.5, 2);
      o.threads = threads;
      auto fast = NewMap(30, grid), plain = NewMap(30, grid);
      InitLinear(*fast, set, PrincipalAxes(set));
      InitLinear(*plain, set, PrincipalAxes(set));
      const TRandom start = ProcessRandom();
      TrainOnline(*fast, set, o);
      ProcessRandom() = start;
      TrainOnlinePlain(*plain, set, o);
      const std::vector<double> a = Weights(*fast), b = Weights(*plain);
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
    }
  }
}

}  // namespace
