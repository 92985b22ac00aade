#include "GridDistances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "MapStart.h"
#include "Random.h"

namespace {

// The unit-by-unit run along the last dimension against the plain sum over
// the coordinates, from every unit over ranges that start and end inside a
// row of the grid; and a few distances worked out by hand.
// In every topology the distances from a unit are GridTopology's, and on
// a rectangular flat grid four times the whole squared distance.
TEST(GridTest, DistancesFromAUnitAreThePlainOnesOverAnyRange) {
  const TTopology flat{}, hexagonal{TGridShape::Hexagonal, false},
      hexTorus{TGridShape::Hexagonal, true}, torus{TGridShape::Rectangular, true};
  const std::pair<std::vector<int>, TTopology> cases[] = {
      {{7}, flat},      {{4, 5}, flat},     {{3, 2, 4}, flat}, {{4, 5}, hexagonal},
      {{3, 4}, hexagonal}, {{4, 3}, hexTorus}, {{3, 5}, torus},  {{3, 2, 4}, torus}};
  for (const auto& [sizes, topology] : cases) {
    SCOPED_TRACE(testing::Message() << sizes.size() << "-d " << TopologyName(topology) << " grid");
    const auto map = NewMap(2, sizes);
    map->topology = topology;
    const TGrid grid(*map);
    const int units = grid.Units();
    std::vector<long long> q(units);
    for (int from = 0; from < units; ++from)
      for (int first = 0; first < units; ++first)
        for (int last = first; last <= units; ++last) {
          grid.QuarterDistancesFrom(from, first, last, q.data());
          for (int k = first; k < last; ++k) {
            ASSERT_EQ(QuarterSquaredDistance(topology, sizes, from, k), q[k - first])
                << "from " << from << " to " << k << " in [" << first << ", " << last << ")";
            ASSERT_EQ(q[k - first], grid.QuarterDistance(from, k));
            ASSERT_LE(q[k - first], grid.LargestQuarter());
            if (topology.Plain()) {
              ASSERT_EQ(4 * grid.SquaredDistance(from, k), q[k - first]);
            }
          }
        }
  }
  const auto map = NewMap(2, {4, 5});
  const TGrid grid(*map);
  EXPECT_EQ(0, grid.SquaredDistance(6, 6));
  EXPECT_EQ(1, grid.SquaredDistance(6, 7));   // (1, 1) and (1, 2)
  EXPECT_EQ(1, grid.SquaredDistance(6, 11));  // (1, 1) and (2, 1)
  EXPECT_EQ(3 * 3 + 4 * 4, grid.SquaredDistance(0, 19));
}

// A topology the grid cannot hold never reaches the trainings: every caller
// refuses it first, so a grid that gets one is a fault of the code.
TEST(GridDeathTest, RefusesATopologyItsGridCannotHold) {
  const auto cube = NewMap(1, {3, 3, 3});
  cube->topology = {TGridShape::Hexagonal, false};
  EXPECT_EXIT(static_cast<void>(TGrid(*cube)), testing::ExitedWithCode(3),
              "Assertion failed: TopologyFault\\(topology_, sizes_\\)\\.empty\\(\\), file GridDistances\\.h, line ");
  const auto odd = NewMap(1, {5, 4});
  odd->topology = {TGridShape::Hexagonal, true};
  EXPECT_EXIT(static_cast<void>(TGrid(*odd)), testing::ExitedWithCode(3),
              "Assertion failed: TopologyFault\\(topology_, sizes_\\)\\.empty\\(\\), file GridDistances\\.h, line ");
}

// A weight from the table is the very double Neighbourhood returns (at
// d^2 = q / 4): filled at once or when first asked, near or beyond the
// distances the table keeps (a line of 5000 units keeps far fewer than its
// 4999^2; a hexagonal grid, keyed by q, keeps four times as many keys), and
// never one left over from the radius before.
TEST(NeighbourhoodTableTest, GivesNeighbourhoodsBitsForEveryRadius) {
  const auto line = NewMap(1, {5000});
  const auto hexagonal = NewMap(1, {100, 200});
  hexagonal->topology = {TGridShape::Hexagonal, true};
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (const TKohonenNetwork* map : {line.get(), hexagonal.get()}) {
    const TGrid grid(*map);
    const bool rectangular = map->topology.shape == TGridShape::Rectangular;
    const std::vector<long long> distances =
        rectangular ? std::vector<long long>{0, 1, 2, 4095, 4096, 19999, 20000, 20001, 4999LL * 4999}
                    : std::vector<long long>{0, 1, 3, 7, 4095, 4096, 320000, 320001, 70000};
    for (TNeighbourhood kind : {TNeighbourhood::Gaussian, TNeighbourhood::Bubble}) {
      TNeighbourhoodTable table(kind, grid);
      for (double radius : {2000.0, 3.5, 0.0, 70.0}) {
        SCOPED_TRACE(testing::Message() << TopologyName(map->topology) << " radius " << radius);
        // On a rectangular grid the list holds d^2, whose q is 4 d^2.
        if (rectangular) {
          for (long long d : distances)
            EXPECT_TRUE(same(Neighbourhood(kind, radius, d), NeighbourhoodAtQuarter(kind, radius, 4 * d)));
        }
        table.Fill(radius);
        for (long long d : distances) {
          const long long q = rectangular ? 4 * d : d;
          EXPECT_TRUE(same(NeighbourhoodAtQuarter(kind, radius, q), table.Filled(q))) << q;
        }
        table.Start(radius / 2);
        for (int pass = 0; pass < 2; ++pass)
          for (long long d : distances) {
            const long long q = rectangular ? 4 * d : d;
            EXPECT_TRUE(same(NeighbourhoodAtQuarter(kind, radius / 2, q), table(q))) << q;
          }
      }
    }
  }
}

// d^2 = q / 4: a hexagonal neighbour's q is 4, the next ring's 12 and 16.
TEST(NeighbourhoodTableTest, QuarterDistancesAreQuartered) {
  EXPECT_EQ(std::exp(-1.0 / 2.0), NeighbourhoodAtQuarter(TNeighbourhood::Gaussian, 1.0, 4));
  EXPECT_EQ(std::exp(-3.0 / 8.0), NeighbourhoodAtQuarter(TNeighbourhood::Gaussian, 2.0, 12));
  EXPECT_EQ(1.0, NeighbourhoodAtQuarter(TNeighbourhood::Bubble, std::sqrt(3.0) + 1e-9, 12));
  EXPECT_EQ(0.0, NeighbourhoodAtQuarter(TNeighbourhood::Bubble, 1.7, 12));
  EXPECT_EQ(1.0, NeighbourhoodAtQuarter(TNeighbourhood::Bubble, 1.0, 4));
}

TEST(ScheduleTest, InterpolatesFromFirstToLastStep) {
  EXPECT_EQ(5.0, Interpolate(5.0, 1.0, 0, 5));
  EXPECT_EQ(3.0, Interpolate(5.0, 1.0, 2, 5));
  EXPECT_EQ(1.0, Interpolate(5.0, 1.0, 4, 5));
  EXPECT_EQ(1.0, Interpolate(5.0, 1.0, 0, 1));  // a single step takes the end
}

// Two draws of the process generator, 15 bits each, so that every place of
// a long table can be drawn.
TEST(ScheduleTest, DrawBelowTakesThirtyBitsFromTwoDraws) {
  for (int n : {1, 2, 32768, 1000003}) {
    TRandom copy(ProcessRandom().State());
    const std::uint32_t high = static_cast<std::uint32_t>(copy.Next());
    const std::uint32_t low = static_cast<std::uint32_t>(copy.Next());
    EXPECT_EQ(static_cast<int>(((high << 15) | low) % static_cast<std::uint32_t>(n)), DrawBelow(n));
    EXPECT_EQ(copy.State(), ProcessRandom().State());
  }
}

}  // namespace
