#include "BatchTraining.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "MapQuality.h"
#include "MapStart.h"
#include "NewMap.h"
#include "TrainingFixture.h"
#include "TrainingReference.h"

namespace {

TEST(BatchTrainingTest, OneEpochIsTheNeighbourhoodWeightedMean) {
  const Points rows = {{0.0, 1.0}, {0.2, 0.9}, {3.0, -1.0}, {2.5, 0.0}, {9.0, 9.0}};
  const Points start = {{0, 0}, {1, 1}, {2, 0}, {3, 3}, {50, 50}};
  for (TNeighbourhood kind : {TNeighbourhood::Gaussian, TNeighbourhood::Bubble}) {
    SCOPED_TRACE(kind == TNeighbourhood::Gaussian ? "gaussian" : "bubble");
    auto map = MakeMap({5}, start);
    std::vector<int> winners;
    for (const auto& row : rows) winners.push_back(Nearest(*map, row.data()));
    TrainBatch(*map, MakeSet(rows), Options({5}, TTraining::Batch, kind, 1.5, 1.5, 1));
    for (int k = 0; k < 5; ++k) {
      double num[2] = {0, 0}, den = 0;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const int d = k - winners[r];
        const double h = kind == TNeighbourhood::Gaussian ? std::exp(-d * d / (2 * 1.5 * 1.5))
                                                          : (std::abs(d) <= 1 ? 1.0 : 0.0);
        num[0] += h * rows[r][0];
        num[1] += h * rows[r][1];
        den += h;
      }
      const std::vector<double> w = Unit(*map, k);
      for (int j = 0; j < 2; ++j) {
        // A unit no row reaches keeps its vector.
        const double expected = den > 0 ? num[j] / den : start[k][j];
        EXPECT_NEAR(expected, w[j], 1e-12) << "unit " << k;
      }
    }
  }
}

// One epoch from a given map (as TesselTrain --initial trains on), bubble
// of radius 1, one input, against weights worked out by hand: each unit
// becomes the mean of the rows whose winners lie within distance 1 of it.
//   2x2 hexagonal: units (0,0) (0,1) at x = 0, 1, (1,0) (1,1) at x = 0.5,
//     1.5, y = sqrt(3)/2: every pair is 1 apart but 0 and 3 (sqrt 3). Rows
//     1, 12, 29 win units 0, 1, 3. Unit 0 takes 1 and 12; units 1 and 2 all
//     three (14); unit 3 takes 12 and 29.
//   2x2 rectangular, the control: unit 2 is not next to unit 1, so it takes
//     1 and 29 (15).
//   3x3 rectangular torus: rows 0 and 80 win units 0 (0,0) and 8 (2,2), which
//     are sqrt 2 apart round the wrap; units 2 (0,2) and 6 (2,0) are next to
//     both (40), unit 4 (1,1) to neither and keeps its 40.
//   4x2 hexagonal torus: row -2 wins unit 0, whose neighbours round the wrap
//     are 1, 2, 3, 6 and 7; units 4 (2,0) and 5 (2,1) are sqrt 3 and 2 away.
TEST(BatchTrainingTest, OneEpochInEachTopologyIsWorkedByHand) {
  struct Case {
    const char* name;
    std::vector<int> grid;
    TTopology topology;
    Points rows;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"2x2 hexagonal", {2, 2}, {TGridShape::Hexagonal, false}, {{1}, {12}, {29}}, {6.5, 14, 14, 20.5}},
      {"2x2 rectangular", {2, 2}, {}, {{1}, {12}, {29}}, {6.5, 14, 15, 20.5}},
      {"3x3 rectangular torus", {3, 3}, {TGridShape::Rectangular, true}, {{0}, {80}},
       {0, 0, 40, 0, 40, 80, 40, 80, 80}},
      {"4x2 hexagonal torus", {4, 2}, {TGridShape::Hexagonal, true}, {{-2}},
       {-2, -2, -2, -2, 40, 50, -2, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points start;
    for (std::size_t k = 0; k < c.expected.size(); ++k) start.push_back({10.0 * static_cast<double>(k)});
    auto map = MakeMap(c.grid, start);
    map->topology = c.topology;
    const TTrainingSet set = MakeSet(c.rows);
    TTrainOptions given = Options({}, TTraining::Batch, TNeighbourhood::Bubble, 1.0, 1.0, 1);
    TTrainedMap trained = ContinueMap(set, given, std::move(map), CommandLineNames(), "the map");
    EXPECT_EQ(c.grid, trained.options.grid);
    EXPECT_EQ(c.topology, trained.options.topology);
    TrainStartedMap(trained, set);
    EXPECT_EQ(c.topology, trained.map->topology);
    EXPECT_EQ(TKohonenNetwork::TTrainedWith::Bubble, trained.map->trainedWith);
    EXPECT_EQ(c.expected, Weights(*trained.map));
  }
}

TEST(BatchTrainingTest, SameWeightsWhateverTheThreadCount) {
  // More rows and units than one chunk holds, so the threads share the work.
  const TTrainingSet set = MakeSet(RandomPoints(3000, 5, 7));
  for (TNeighbourhood kind : {TNeighbourhood::Gaussian, TNeighbourhood::Bubble}) {
    std::vector<double> reference;
    for (int threads : {1, 2, 3}) {
      SCOPED_TRACE(threads);
      auto map = NewMap(5, {7, 5});
      InitLinear(*map, set, PrincipalAxes(set));
      TTrainOptions o = Options({7, 5}, TTraining::Batch, kind, 3.0, 0.5, 4);
      o.threads = threads;
      TrainBatch(*map, set, o);
      const std::vector<double> w = Weights(*map);
      if (reference.empty()) reference = w;
      ASSERT_EQ(reference.size(), w.size());
      EXPECT_EQ(0, std::memcmp(reference.data(), w.data(), w.size() * sizeof(double)));
      const TMapQuality q1 = MeasureMap(*map, set, 1), q = MeasureMap(*map, set, threads);
      EXPECT_EQ(q1.quantization, q.quantization);
      EXPECT_EQ(q1.topographic, q.topographic);
    }
  }
}

// The batch update forms sixteen columns at a time, then eight, for four
// units at a time: rows whose width is not a whole number of either, grids
// whose units are not a whole number of blocks, neighbourhoods with zero
// weights, and sums too large for a double (whose zero weights must be
// skipped, not multiplied) all give the plain update's bits. Rows can only
// sum beyond the largest double where they agree exactly on a huge value
// (any two different huge values are too far apart for a winner), so the
// large cases put 1e308 in every row's first column.
TEST(FastTrainingTest, BatchUpdateIsThePlainOneOnAnyWidth) {
  struct Case {
    int inputs;
    std::vector<int> grid;
    TNeighbourhood kind;
    bool huge;  // every row's first value 1e308
    int epochs;
  };
  const Case cases[] = {
      {15, {7, 5}, TNeighbourhood::Gaussian, false, 3},
      {21, {3, 3}, TNeighbourhood::Bubble, false, 3},
      {40, {6}, TNeighbourhood::Gaussian, false, 2},
      {9, {5, 2}, TNeighbourhood::Bubble, true, 1},
      {17, {4, 3}, TNeighbourhood::Gaussian, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inputs << " inputs" << (c.huge ? ", huge" : ""));
    Points points = RandomPoints(200, c.inputs, 11);
    if (c.huge)
      for (auto& row : points) row[0] = 1.0e308;
    const TTrainingSet set = MakeSet(points);
    for (int threads : {1, 2}) {
      TTrainOptions o = Options(c.grid, TTraining::Batch, c.kind, 2.0, 0.5, c.epochs);
      o.threads = threads;
      // The units start on rows spread over the set (principal axes would
      // overflow on the large values).
      int units = 1;
      for (int side : c.grid) units *= side;
      Points start;
      for (int i = 0; i < units; ++i) start.push_back(points[i * 5]);
      auto fast = MakeMap(c.grid, start), plain = MakeMap(c.grid, start);
      TrainBatch(*fast, set, o);
      TrainBatchPlain(*plain, set, o);
      const std::vector<double> a = Weights(*fast), b = Weights(*plain);
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
      if (c.huge) {
        const bool overflowed =
            std::any_of(a.begin(), a.end(), [](double w) { return !std::isfinite(w); });
        EXPECT_TRUE(overflowed) << "the case should reach sums beyond the largest double";
      }
    }
  }
}

}  // namespace

// Rows of 2^49, 1/16 and -2^49 in turn: summed in double in row order each
// 1/16 is half an ulp of 2^49, lost to ties-to-even, and the one unit's mean
// would be 0; the exact sum keeps every one, on any number of threads and
// in the plain twin alike. (2^49 keeps the squared distances below the
// winner search's limit.)
TEST(BatchTrainingTest, UnitSumsAreExactWhateverTheThreadCount) {
  Points rows;
  for (int r = 0; r < 3000; ++r)
    rows.push_back({r % 3 == 0 ? 0x1p49 : r % 3 == 1 ? 0.0625 : -0x1p49, 0.25});
  const TTrainingSet set = MakeSet(rows);
  const TTrainOptions o = Options({1}, TTraining::Batch, TNeighbourhood::Gaussian, 1, 1, 1);
  for (int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    auto map = MakeMap({1}, {{0.0, 0.0}});
    TTrainOptions withThreads = o;
    withThreads.threads = threads;
    TrainBatch(*map, set, withThreads);
    EXPECT_EQ(62.5 / 3000.0, Unit(*map, 0)[0]);
    EXPECT_EQ(0.25, Unit(*map, 0)[1]);
  }
  auto plain = MakeMap({1}, {{0.0, 0.0}});
  TrainBatchPlain(*plain, set, o);
  EXPECT_EQ(62.5 / 3000.0, Unit(*plain, 0)[0]);
}
