/*
 * Checks the grid geometry against tables of cases worked by hand. The first test compares the
 * neighbour list of one unit with the expected one, then asks the pairwise predicate about each
 * unit of the same grid, so the two must agree. The second gives coordinates straight to the
 * distance function and compares whole numbers, so no tolerance is needed. The last covers the
 * grids a topology accepts or refuses and the printed names.
 */
#include "GridTopology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const TTopology kRect{TGridShape::Rectangular, false};
const TTopology kRectTorus{TGridShape::Rectangular, true};
const TTopology kHex{TGridShape::Hexagonal, false};
const TTopology kHexTorus{TGridShape::Hexagonal, true};

// Neighbour sets worked by hand: corners, edges and inner units, odd and
// even rows, wrap across both edges.
TEST(GridTopologyTest, NeighboursAsWorkedByHand) {
  const struct {
    const char* what;
    TTopology topology;
    std::vector<int> grid;
    int unit;
    // In ascending order without repeats, because the comparison is element by element and
    // GridNeighbours sorts its result.
    std::vector<int> neighbours;
  } cases[] = {
      {"rectangular corner", kRect, {3, 4}, 0, {1, 4}},
      {"rectangular inner", kRect, {3, 4}, 5, {1, 4, 6, 9}},
      {"rectangular line", kRect, {5}, 4, {3}},
      {"rectangular torus corner", kRectTorus, {3, 4}, 0, {1, 3, 4, 8}},
      {"rectangular torus of two rows and one column", kRectTorus, {2, 1}, 0, {1}},
      {"rectangular torus in three dimensions", kRectTorus, {2, 3, 4}, 0, {1, 3, 4, 8, 12}},
      // Hexagonal 4 x 4: odd rows half a column to the right.
      {"hexagonal top left corner", kHex, {4, 4}, 0, {1, 4}},
      {"hexagonal top right corner", kHex, {4, 4}, 3, {2, 6, 7}},
      {"hexagonal inner, odd row", kHex, {4, 4}, 5, {1, 2, 4, 6, 9, 10}},
      {"hexagonal inner, even row", kHex, {4, 4}, 9, {4, 5, 8, 10, 12, 13}},
      {"hexagonal bottom right corner, odd row", kHex, {4, 4}, 15, {11, 14}},
      {"hexagonal left edge, odd row", kHex, {4, 4}, 4, {0, 1, 5, 8, 9}},
      {"hexagonal torus corner", kHexTorus, {4, 4}, 0, {1, 3, 4, 7, 12, 15}},
      {"hexagonal torus, odd row at the right edge", kHexTorus, {4, 4}, 7, {0, 3, 4, 6, 8, 11}},
      {"hexagonal torus of two columns", kHexTorus, {2, 2}, 0, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // On small tori several steps reach the same unit. On the 2 x 2 hexagonal torus the six steps
    // from unit 0 give 1, 1, 2, 3, 2, 3, which must come back as 1, 2, 3. With a single column, a
    // sideways step wraps onto the unit itself and must be dropped.
    EXPECT_EQ(c.neighbours, GridNeighbours(c.topology, c.grid, c.unit));
    // The bound is the product of up to three sizes, a missing one counting as 1: {2, 3, 4} gives
    // 24 units. A case with a fourth dimension would need another factor here to be checked in
    // full.
    for (int other = 0; other < c.grid[0] * (c.grid.size() > 1 ? c.grid[1] : 1) *
                                        (c.grid.size() > 2 ? c.grid[2] : 1);
         ++other) {
      const bool listed = std::find(c.neighbours.begin(), c.neighbours.end(), other) != c.neighbours.end();
      // Unlisted units must be refused too, among them the unit itself.
      EXPECT_EQ(listed, AreGridNeighbours(c.topology, c.grid, c.unit, other)) << other;
    }
  }
}

// Four times the squared distance, worked from the units' positions.
TEST(GridTopologyTest, DistancesAsWorkedByHand) {
  const struct {
    const char* what;
    TTopology topology;
    std::vector<int> grid;
    std::vector<int> a, b;
    long long quarter;
  } cases[] = {
      {"rectangular diagonal", kRect, {5, 5}, {0, 0}, {4, 4}, 4 * 32},
      {"rectangular torus the short way", kRectTorus, {5, 5}, {0, 0}, {4, 4}, 4 * 2},
      {"rectangular torus, halfway round", kRectTorus, {6}, {0}, {3}, 4 * 9},
      // (0, 0) at x 0, y 0; (0, 2) at x 2: d^2 = 4.
      {"hexagonal along a row", kHex, {4, 4}, {0, 0}, {0, 2}, 16},
      // (1, 1) at x 1.5, y sqrt(3)/2: d^2 = 2.25 + 0.75 = 3.
      {"hexagonal one row down, one and a half across", kHex, {4, 4}, {0, 0}, {1, 1}, 12},
      // (2, 0) at x 0, y sqrt(3): d^2 = 3.
      {"hexagonal two rows down", kHex, {4, 4}, {0, 0}, {2, 0}, 12},
      // (3, 3) at x 3.5, y 3 sqrt(3)/2: d^2 = 12.25 + 6.75 = 19.
      {"hexagonal far corner", kHex, {4, 4}, {0, 0}, {3, 3}, 76},
      {"hexagonal torus, the far corner is next door", kHexTorus, {4, 4}, {0, 0}, {3, 3}, 4},
      // (2, 2) at x 2, y sqrt(3), two rows and two columns away either way
      // round: d^2 = 4 + 3 = 7.
      {"hexagonal torus, halfway both ways", kHexTorus, {4, 4}, {0, 0}, {2, 2}, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.quarter, QuarterSquaredDistance(c.topology, c.grid, c.a.data(), c.b.data()));
    // Swapping the units negates the differences, including the half-column shift between odd and
    // even rows, so the square must stay the same.
    EXPECT_EQ(c.quarter, QuarterSquaredDistance(c.topology, c.grid, c.b.data(), c.a.data()));
  }
}

TEST(GridTopologyTest, RefusesWhatAGridCannotHold) {
  EXPECT_EQ("", TopologyFault(kRectTorus, {3, 5, 7}));
  // An odd row count is refused only when the rows wrap; the next case shows that an odd column
  // count is fine on a torus.
  EXPECT_EQ("", TopologyFault(kHex, {3, 5}));
  EXPECT_EQ("", TopologyFault(kHexTorus, {4, 5}));
  EXPECT_EQ("a hexagonal grid has two dimensions, not 3", TopologyFault(kHex, {2, 2, 2}));
  EXPECT_EQ("a hexagonal torus needs an even number of rows, so that the rows meet across the wrap as "
            "they do inside, not 5",
            TopologyFault(kHexTorus, {5, 4}));
  EXPECT_EQ("hexagonal toroidal", TopologyName(kHexTorus));
  EXPECT_EQ("rectangular", TopologyName(kRect));
}

}  // namespace
