#include "GridDistances.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "MapStart.h"
#include "Random.h"

namespace {

// The unit-by-unit run along the last dimension against the plain sum over
// the coordinates, from every unit over ranges that start and end inside a
// row of the grid; and a few distances worked out by hand.
TEST(GridTest, DistancesFromAUnitAreThePlainOnesOverAnyRange) {
  for (const std::vector<int>& sizes :
       {std::vector<int>{7}, std::vector<int>{4, 5}, std::vector<int>{3, 2, 4}}) {
    SCOPED_TRACE(testing::Message() << sizes.size() << "-d grid");
    const auto map = NewMap(2, sizes);
    const TGrid grid(*map);
    const int units = grid.Units();
    std::vector<long long> d2(units);
    for (int from = 0; from < units; ++from)
      for (int first = 0; first < units; ++first)
        for (int last = first; last <= units; ++last) {
          grid.SquaredDistancesFrom(from, first, last, d2.data());
          for (int k = first; k < last; ++k)
            ASSERT_EQ(grid.SquaredDistance(from, k), d2[k - first])
                << "from " << from << " to " << k << " in [" << first << ", " << last << ")";
        }
  }
  const auto map = NewMap(2, {4, 5});
  const TGrid grid(*map);
  EXPECT_EQ(0, grid.SquaredDistance(6, 6));
  EXPECT_EQ(1, grid.SquaredDistance(6, 7));   // (1, 1) and (1, 2)
  EXPECT_EQ(1, grid.SquaredDistance(6, 11));  // (1, 1) and (2, 1)
  EXPECT_EQ(3 * 3 + 4 * 4, grid.SquaredDistance(0, 19));
}

// A weight from the table is the very double Neighbourhood returns: filled
// at once or when first asked, near or beyond the distances the table keeps
// (a line of 5000 units keeps far fewer than its 4999^2), and never one left
// over from the radius before.
TEST(NeighbourhoodTableTest, GivesNeighbourhoodsBitsForEveryRadius) {
  const auto map = NewMap(1, {5000});
  const TGrid grid(*map);
  const long long distances[] = {0, 1, 2, 4095, 4096, 19999, 20000, 20001, 4999LL * 4999};
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (TNeighbourhood kind : {TNeighbourhood::Gaussian, TNeighbourhood::Bubble}) {
    TNeighbourhoodTable table(kind, grid);
    for (double radius : {2000.0, 3.5, 0.0, 70.0}) {
      SCOPED_TRACE(testing::Message() << "radius " << radius);
      table.Fill(radius);
      for (long long d2 : distances)
        EXPECT_TRUE(same(Neighbourhood(kind, radius, d2), table.Filled(d2))) << d2;
      table.Start(radius / 2);
      for (int pass = 0; pass < 2; ++pass)
        for (long long d2 : distances)
          EXPECT_TRUE(same(Neighbourhood(kind, radius / 2, d2), table(d2))) << d2;
    }
  }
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
