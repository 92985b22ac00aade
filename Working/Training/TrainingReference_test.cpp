#include "TrainingReference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "BatchTraining.h"
#include "MapStart.h"
#include "OnlineTraining.h"
#include "Random.h"
#include "TrainingFixture.h"
#include "WinnerSearch.h"

namespace {

// The fast trainings against their plain twins, bit for bit, and the
// process generator left in the same state: grids of one to three
// dimensions, both shapes, radii down to 0, and a grid of one dimension too
// long for the neighbourhood table to keep every distance.
TEST(FastTrainingTest, GivesThePlainTrainingsWeightsBitForBit) {
  struct Case {
    std::vector<int> grid;
    TTraining training;
    TNeighbourhood kind;
    double radiusStart, radiusEnd;
    int epochs;
    TTopology topology = {};
  };
  const Case cases[] = {
      {{7, 5}, TTraining::Batch, TNeighbourhood::Gaussian, 3.0, 0.0, 4},
      {{4, 3, 3}, TTraining::Batch, TNeighbourhood::Bubble, 2.0, 0.5, 4},
      {{5000}, TTraining::Batch, TNeighbourhood::Gaussian, 2000.0, 1.0, 2},
      {{7, 5}, TTraining::Online, TNeighbourhood::Gaussian, 3.0, 0.0, 3},
      {{26}, TTraining::Online, TNeighbourhood::Bubble, 8.0, 0.0, 3},
      {{3, 4, 5}, TTraining::Online, TNeighbourhood::Gaussian, 2.0, 0.5, 3},
      {{5000}, TTraining::Online, TNeighbourhood::Gaussian, 2000.0, 1.0, 1},
      {{8, 5}, TTraining::Batch, TNeighbourhood::Gaussian, 3.0, 0.0, 4, {TGridShape::Hexagonal, true}},
      {{7, 6}, TTraining::Batch, TNeighbourhood::Bubble, 2.5, 1.0, 3, {TGridShape::Hexagonal, false}},
      {{4, 3, 5}, TTraining::Batch, TNeighbourhood::Bubble, 2.0, 0.5, 3, {TGridShape::Rectangular, true}},
      {{8, 5}, TTraining::Online, TNeighbourhood::Bubble, 3.0, 0.0, 3, {TGridShape::Hexagonal, true}},
      {{7, 6}, TTraining::Online, TNeighbourhood::Gaussian, 2.5, 1.0, 2, {TGridShape::Hexagonal, false}},
      {{5, 4}, TTraining::Online, TNeighbourhood::Gaussian, 2.0, 0.5, 3, {TGridShape::Rectangular, true}},
  };
  const TTrainingSet set = MakeSet(RandomPoints(300, 5, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grid.size() << "-d " << TopologyName(c.topology) << " grid of "
                                    << c.grid.front() << ", "
                                    << (c.training == TTraining::Batch ? "batch" : "online"));
    TTrainOptions o = Options(c.grid, c.training, c.kind, c.radiusStart, c.radiusEnd, c.epochs);
    o.threads = 2;
    auto fast = NewMap(5, c.grid), plain = NewMap(5, c.grid);
    fast->topology = plain->topology = c.topology;
    InitLinear(*fast, set, PrincipalAxes(set));
    InitLinear(*plain, set, PrincipalAxes(set));
    const std::uint32_t start = ProcessRandom().State();
    if (c.training == TTraining::Batch) {
      TrainBatch(*fast, set, o);
    } else {
      TrainOnline(*fast, set, o);
    }
    const std::uint32_t after = ProcessRandom().State();
    TRandom replay(start);
    ProcessRandom() = replay;
    if (c.training == TTraining::Batch) {
      TrainBatchPlain(*plain, set, o);
    } else {
      TrainOnlinePlain(*plain, set, o);
    }
    EXPECT_EQ(after, ProcessRandom().State());
    const std::vector<double> a = Weights(*fast), b = Weights(*plain);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
  }
}

// A hexagonal torus trained on one thread and on three, with rows and units
// enough for every thread to take chunks of both (and online steps to be
// shared): the same bytes.
TEST(FastTrainingTest, HexagonalTorusIsTheSameOnAnyThreads) {
  const TTrainingSet set = MakeSet(RandomPoints(1500, 30, 11));
  for (TTraining training : {TTraining::Batch, TTraining::Online}) {
    SCOPED_TRACE(training == TTraining::Batch ? "batch" : "online");
    std::vector<std::vector<double>> weights;
    for (int threads : {1, 3}) {
      TTrainOptions o = Options({44, 31}, training, TNeighbourhood::Gaussian, 6.0, 0.5, 2);
      o.threads = threads;
      auto map = NewMap(30, o.grid);
      map->topology = {TGridShape::Hexagonal, true};
      InitLinear(*map, set, PrincipalAxes(set));
      const TRandom start = ProcessRandom();
      if (training == TTraining::Batch) {
        TrainBatch(*map, set, o);
      } else {
        TrainOnline(*map, set, o);
      }
      ProcessRandom() = start;
      weights.push_back(Weights(*map));
    }
    ASSERT_EQ(weights[0].size(), weights[1].size());
    EXPECT_EQ(0, std::memcmp(weights[0].data(), weights[1].data(), weights[0].size() * sizeof(double)));
  }
}

// The vector kernels are chosen by the machine; forced onto each instruction
// set it has, batch training (its weighted sums) and online training (its
// steps and searches) still give the plain trainings' bits.
TEST(FastTrainingTest, PlainOnEveryInstructionSet) {
  const TWinnerSearch::TIsa saved = TWinnerSearch::ActiveIsa();
  const TTrainingSet set = MakeSet(RandomPoints(300, 21, 5));
  for (TWinnerSearch::TIsa isa :
       {TWinnerSearch::TIsa::Generic, TWinnerSearch::TIsa::Avx2, TWinnerSearch::TIsa::Avx512}) {
    if (!TWinnerSearch::Supported(isa)) continue;
    TWinnerSearch::UseIsa(isa);
    for (TTraining training : {TTraining::Batch, TTraining::Online}) {
      SCOPED_TRACE(testing::Message() << "instruction set " << static_cast<int>(isa) << ", "
                                      << (training == TTraining::Batch ? "batch" : "online"));
      TTrainOptions o = Options({7, 5}, training, TNeighbourhood::Gaussian, 3.0, 0.5, 3);
      o.threads = 2;
      auto fast = NewMap(21, {7, 5}), plain = NewMap(21, {7, 5});
      InitLinear(*fast, set, PrincipalAxes(set));
      InitLinear(*plain, set, PrincipalAxes(set));
      const std::uint32_t start = ProcessRandom().State();
      if (training == TTraining::Batch) {
        TrainBatch(*fast, set, o);
      } else {
        TrainOnline(*fast, set, o);
      }
      TRandom replay(start);
      ProcessRandom() = replay;
      if (training == TTraining::Batch) {
        TrainBatchPlain(*plain, set, o);
      } else {
        TrainOnlinePlain(*plain, set, o);
      }
      const std::vector<double> a = Weights(*fast), b = Weights(*plain);
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
    }
  }
  TWinnerSearch::UseIsa(saved);
}

}  // namespace
