#include "UMatrix.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KohonenNetwork.h"

namespace {

// A codebook on `grid` whose units hold the given weight vectors.
TCodebook MapOf(int inputs, const std::vector<int>& grid, const std::vector<double>& weights,
                const TTopology& topology = {}) {
  TKohonenNetwork map(inputs, static_cast<int>(grid.size()), grid.data());
  map.topology = topology;
  for (int i = 0; i < map.layers[2]->numNeurons; ++i)
    for (int j = 0; j < inputs; ++j)
      *map.priv_conns_index[2][1]->GetWeightPtr(j, i) = weights[i * inputs + j];
  return TCodebook::Read(map, "here");
}

// One input on a 2 x 3 grid, so each distance is a difference worked out by
// hand:   0  3  7
//         1  5 12
const std::vector<double> kRows = {0, 3, 7, 1, 5, 12};

TEST(UMatrixTest, EachUnitHasTheMeanDistanceToItsGridNeighbours) {
  const std::vector<double> expected = {2.0, 3.0, 4.5, 2.5, 13.0 / 3.0, 6.0};
  EXPECT_EQ(expected, UnitDistances(MapOf(1, {2, 3}, kRows)));
}

TEST(UMatrixTest, FullMatrixPutsTheDistancesBetweenTheUnits) {
  const TFullUMatrix full = FullUMatrix(MapOf(1, {2, 3}, kRows));
  EXPECT_EQ(1, full.panels);
  EXPECT_EQ(3, full.rows);
  EXPECT_EQ(5, full.columns);
  const std::vector<double> expected = {2.0, 3.0, 3.0,        4.0, 4.5,   //
                                        1.0, 2.5, 2.0,        4.5, 5.0,   //
                                        2.5, 4.0, 13.0 / 3.0, 7.0, 6.0};  //
  EXPECT_EQ(expected, full.cells);
  EXPECT_EQ(4.5, full.At(0, 1, 3));
}

TEST(UMatrixTest, DistancesAreEuclideanOverAllInputs) {
  // Two units on a strip, (0, 0) and (3, 4): five apart.
  EXPECT_EQ((std::vector<double>{5.0, 5.0}), UnitDistances(MapOf(2, {2}, {0, 0, 3, 4})));
  const TFullUMatrix strip = FullUMatrix(MapOf(2, {2}, {0, 0, 3, 4}));
  EXPECT_EQ(1, strip.rows);
  EXPECT_EQ(3, strip.columns);
  EXPECT_EQ((std::vector<double>{5.0, 5.0, 5.0}), strip.cells);
}

TEST(UMatrixTest, ALoneUnitHasNoNeighboursAndValueZero) {
  EXPECT_EQ((std::vector<double>{0.0}), UnitDistances(MapOf(3, {1}, {1, 2, 3})));
  EXPECT_EQ((std::vector<double>{0.0}), FullUMatrix(MapOf(3, {1, 1}, {1, 2, 3})).cells);
}

TEST(UMatrixTest, LeadingCoordinatesCountAsNeighboursAndMakePanels) {
  // 2 x 1 x 2: units 0, 1 in the first panel, 2, 3 in the second; the
  // second panel lies 10 further on.
  const TCodebook map = MapOf(1, {2, 1, 2}, {0, 1, 10, 12});
  // Unit 0: 10 across the panels and 1 along its row; unit 1: 11 and 1.
  EXPECT_EQ((std::vector<double>{5.5, 6.0, 6.0, 6.5}), UnitDistances(map));
  const TFullUMatrix full = FullUMatrix(map);
  EXPECT_EQ(2, full.panels);
  EXPECT_EQ(1, full.rows);
  EXPECT_EQ(3, full.columns);
  EXPECT_EQ((std::vector<double>{5.5, 1.0, 6.0, 6.0, 2.0, 6.5}), full.cells);
}

// The same 2 x 3 map in the other topologies. Hexagonal: the odd row sits
// half a unit to the right, so unit 1 (0, 1) touches 3 (1, 0) and 4 (1, 1),
// and 5 (1, 2) touches 2 (0, 2) and 4 only. On a torus of two rows the row
// above is the row below; across, the ends of a row meet.
TEST(UMatrixTest, NeighboursFollowTheTopology) {
  const struct {
    const char* what;
    TTopology topology;
    std::vector<double> expected;
  } cases[] = {
      // 0: 1, 3   1: 0, 2, 3, 4   2: 1, 4, 5   3: 0, 1, 4   4: 1, 2, 3, 5   5: 2, 4
      {"hexagonal", {TGridShape::Hexagonal, false},
       {4.0 / 2, 11.0 / 4, 11.0 / 3, 7.0 / 3, 15.0 / 4, 12.0 / 2}},
      // 0: 1, 2, 3, 5   1: 0, 2, 3, 4   2: 0, 1, 4, 5   3: 0, 1, 4, 5
      // 4: 1, 2, 3, 5   5: 0, 2, 3, 4
      {"hexagonal toroidal", {TGridShape::Hexagonal, true},
       {23.0 / 4, 11.0 / 4, 18.0 / 4, 18.0 / 4, 15.0 / 4, 35.0 / 4}},
      // 0: 1, 2, 3   1: 0, 2, 4   2: 0, 1, 5   3: 0, 4, 5   4: 1, 3, 5   5: 2, 3, 4
      {"rectangular toroidal", {TGridShape::Rectangular, true},
       {11.0 / 3, 9.0 / 3, 16.0 / 3, 16.0 / 3, 13.0 / 3, 23.0 / 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, UnitDistances(MapOf(1, {2, 3}, kRows, c.topology)));
  }
}

// An inner unit of a hexagonal grid has six neighbours: unit 4 (1, 1), an
// odd row, touches 3 and 5 beside it and 1, 2 above and 7, 8 below.
TEST(UMatrixTest, InnerHexagonalUnitHasSixNeighbours) {
  const std::vector<double> values = {0, 1, 3, 6, 10, 15, 21, 28, 36};
  const auto u = UnitDistances(MapOf(1, {3, 3}, values, {TGridShape::Hexagonal, false}));
  EXPECT_EQ((9.0 + 7 + 4 + 5 + 18 + 26) / 6, u[4]);
}

TEST(UMatrixDeathTest, ACodebookWithoutAGridAsserts) {
  const TCodebook loose(1, 2, {0.0, 1.0});
  EXPECT_EXIT(UnitDistances(loose), testing::ExitedWithCode(3),
              "Assertion failed: !grid.empty\\(\\)");
}

}  // namespace
