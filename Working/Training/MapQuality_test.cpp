#include "MapQuality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "BatchTraining.h"
#include "TrainingFixture.h"

namespace {

TEST(MapQualityTest, MapEqualToTheDataHasNoError) {
  // Unit (a, b) sits at (a, 1.1 b): each row's second-best unit is the one
  // beside it along the first dimension, never the diagonal one.
  const Points units = {{0, 0}, {0, 1.1}, {1, 0}, {1, 1.1}};
  auto map = MakeMap({2, 2}, units);
  for (int threads : {1, 2}) {
    const TMapQuality q = MeasureMap(*map, MakeSet(units), threads);
    EXPECT_EQ(0.0, q.quantization);
    EXPECT_EQ(0.0, q.topographic);
  }
}

TEST(MapQualityTest, CountsRowsWhoseTwoBestUnitsAreApart) {
  struct Case {
    const char* what;
    std::vector<int> grid;
    Points units;
    Points rows;
    double topographic;
  };
  const Case cases[] = {
      // Units at 0, 2 and 1 in a row of three: unit 0's runner-up is unit 2.
      {"folded line", {3}, {{0}, {2}, {1}}, {{0.1}, {1.9}, {1.1}, {0.9}}, 0.5},
      // Row 0.5 is as near to unit 0 as to unit 2: unit 0 is best, unit 2 second.
      {"tie for best", {3}, {{0}, {5}, {1}}, {{0.5}}, 1.0},
      // The diagonal unit of a 2 x 2 grid is not a neighbour: row (0.1, 0.1)
      // has units 0 and 3, row (5, 5) units 1 and 3, which share a side.
      {"diagonal", {2, 2}, {{0, 0}, {5, 5}, {20, 20}, {0.5, 0.5}}, {{0.1, 0.1}, {5, 5}}, 0.5},
      // A grid of three dimensions: row -1 has units 0 (0,0,0) and 3 (1,1,0),
      // row 0.9 units 2 (1,0,0) and 3.
      {"3-D grid", {2, 2, 1}, {{0}, {9}, {1}, {0.5}}, {{-1.0}, {0.9}}, 0.5},
      {"single unit", {1}, {{3}}, {{1}, {4}}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto map = MakeMap(c.grid, c.units);
    const TMapQuality q = MeasureMap(*map, MakeSet(c.rows), 1);
    EXPECT_EQ(c.topographic, q.topographic);
    double sum = 0.0;
    for (const auto& row : c.rows) {
      const std::vector<double> w = Unit(*map, Nearest(*map, row.data()));
      double d = 0.0;
      for (std::size_t j = 0; j < row.size(); ++j) d += (row[j] - w[j]) * (row[j] - w[j]);
      sum += std::sqrt(d);
    }
    EXPECT_EQ(sum / c.rows.size(), q.quantization);
  }
}

// Six units on a 2 x 3 grid, unit u at the u-th unit vector: the row
// e_a + 0.5 e_b has best unit a and second b, so each case asks whether a
// and b are neighbours in the topology.
//   0 1 2        hexagonal: the second row sits half a unit to the right
//   3 4 5
TEST(MapQualityTest, NeighboursFollowTheTopology) {
  const TTopology rect{}, hex{TGridShape::Hexagonal, false}, hexTorus{TGridShape::Hexagonal, true},
      rectTorus{TGridShape::Rectangular, true};
  const struct {
    const char* what;
    TTopology topology;
    int a, b;
    bool neighbours;
  } cases[] = {
      {"rectangular diagonal", rect, 1, 3, false},
      {"rectangular across a row's ends", rect, 0, 2, false},
      {"hexagonal: 1 (0, 1) over 3 (1, 0)", hex, 1, 3, true},
      {"hexagonal: 1 (0, 1) over 4 (1, 1)", hex, 1, 4, true},
      {"hexagonal: 0 (0, 0) not over 4 (1, 1)", hex, 0, 4, false},
      {"hexagonal: 5 (1, 2) not over 1 (0, 1)", hex, 5, 1, false},
      {"hexagonal flat, across the ends", hex, 0, 2, false},
      {"hexagonal torus, across the ends", hexTorus, 0, 2, true},
      {"hexagonal torus, 0 over 5 by the wrap", hexTorus, 0, 5, true},
      {"hexagonal torus, 1 not over 5", hexTorus, 1, 5, false},
      {"rectangular torus, across the ends", rectTorus, 2, 0, true},
      {"rectangular torus, diagonal", rectTorus, 1, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Points units(6, std::vector<double>(6, 0.0));
    for (int u = 0; u < 6; ++u) units[u][u] = 1.0;
    auto map = MakeMap({2, 3}, units);
    map->topology = c.topology;
    std::vector<double> row(6, 0.0);
    row[c.a] = 1.0;
    row[c.b] = 0.5;
    EXPECT_EQ(c.neighbours ? 0.0 : 1.0, MeasureMap(*map, MakeSet({row}), 1).topographic);
  }
}

TEST(MapQualityTest, RowOutOfReachThrows) {
  auto map = MakeMap({2}, {{0.0}, {1.0}});
  try {
    MeasureMap(*map, MakeSet({{0.5}, {1e16}}), 2);
    ADD_FAILURE() << "no TNoWinner";
  } catch (const TNoWinner& e) {
    EXPECT_EQ(1, e.row);
  }
  TTrainOptions o = Options({2}, TTraining::Batch, TNeighbourhood::Gaussian, 1, 1, 1);
  EXPECT_THROW(TrainBatch(*map, MakeSet({{0.5}, {1e16}}), o), TNoWinner);
}

}  // namespace
