#include "TrainOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TrainingFixture.h"

namespace {

TEST(DefaultOptionsTest, FollowTheDataSizeAndShape) {
  // A 20 x 20 lattice stretched four times along x: 400 rows, spread 4 : 1,
  // so about 100 units in sides of 4 : 1.
  Points rows;
  for (int a = 0; a < 20; ++a)
    for (int b = 0; b < 20; ++b) rows.push_back({4.0 * a, double(b)});
  const TTrainingSet set = MakeSet(rows);
  const TPrincipalAxes axes = PrincipalAxes(set);
  TTrainOptions o = CompleteOptions({}, set, axes);
  EXPECT_EQ((std::vector<int>{20, 5}), o.grid);
  EXPECT_EQ(5.0, *o.radiusStart);
  EXPECT_EQ(1.0, *o.radiusEnd);
  EXPECT_EQ(13, *o.epochs);  // 50 * 100 / 400 = 12.5

  TTrainOptions random;
  random.init = TInit::Random;
  o = CompleteOptions(random, set, axes);
  EXPECT_EQ(10.0, *o.radiusStart);
  EXPECT_EQ(26, *o.epochs);

  TTrainOptions given;
  given.grid = {3, 3};
  given.radiusEnd = 2.0;  // above the default start of 1
  o = CompleteOptions(given, set, axes);
  EXPECT_EQ(2.0, *o.radiusStart);
  EXPECT_EQ(10, *o.epochs);

  // One input: a single row of units.
  const TTrainingSet line = MakeSet({{0}, {1}, {2}, {3}});
  EXPECT_EQ((std::vector<int>{10, 1}), DefaultGrid(line, PrincipalAxes(line)));
}

// The defaults in each topology. A square lattice of 400 rows asks for about
// 100 units of equal extent: 10 x 10 rectangular; hexagonal rows sqrt(3)/2
// apart, so 9 columns (sqrt(100 / (2 / sqrt 3)) = 9.3) and 11 rows (11 *
// sqrt(3)/2 = 9.5 long), on a torus the even 12. The radius starts at a
// quarter of the extent: the longest side in its metric, halved on a torus.
TEST(DefaultOptionsTest, FollowTheTopology) {
  Points rows;
  for (int a = 0; a < 20; ++a)
    for (int b = 0; b < 20; ++b) rows.push_back({double(a), double(b)});
  const TTrainingSet set = MakeSet(rows);
  const TPrincipalAxes axes = PrincipalAxes(set);
  const double half3 = std::sqrt(3.0) / 2.0;
  const struct {
    TTopology topology;
    std::vector<int> grid;
    double radius;
  } cases[] = {
      {{}, {10, 10}, 2.5},
      {{TGridShape::Rectangular, true}, {10, 10}, 5.0 / 4.0},
      {{TGridShape::Hexagonal, false}, {11, 9}, 11 * half3 / 4.0},
      {{TGridShape::Hexagonal, true}, {12, 9}, 12 * half3 / 2.0 / 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(TopologyName(c.topology));
    TTrainOptions given;
    given.topology = c.topology;
    const TTrainOptions o = CompleteOptions(given, set, axes);
    EXPECT_EQ(c.grid, o.grid);
    EXPECT_DOUBLE_EQ(c.radius, *o.radiusStart);
    EXPECT_EQ(c.topology, o.topology);
  }
  // Wider than long in the metric: 3 hexagonal rows of 3 are 2.6 long, 3 across.
  EXPECT_EQ(3.0, GridExtent({3, 3}, {TGridShape::Hexagonal, false}));
  EXPECT_EQ(10.0, GridExtent({20, 6, 4}, {TGridShape::Rectangular, true}));
  EXPECT_EQ(20.0, GridExtent({20, 6, 4}, {}));
  // A line of data: one column; a hexagonal torus still an even number of rows.
  const TTrainingSet line = MakeSet({{0}, {1}, {2}, {3}, {4}});
  EXPECT_EQ((std::vector<int>{12, 1}), DefaultGrid(line, PrincipalAxes(line), {TGridShape::Hexagonal, true}));
  EXPECT_EQ((std::vector<int>{12, 1}), DefaultGrid(line, PrincipalAxes(line), {TGridShape::Hexagonal, false}));
}

TEST(NeighbourhoodTest, ShapesAndZeroRadius) {
  EXPECT_EQ(1.0, Neighbourhood(TNeighbourhood::Gaussian, 2.0, 0));
  EXPECT_DOUBLE_EQ(std::exp(-0.5), Neighbourhood(TNeighbourhood::Gaussian, 2.0, 4));
  EXPECT_EQ(1.0, Neighbourhood(TNeighbourhood::Bubble, 2.0, 4));
  EXPECT_EQ(0.0, Neighbourhood(TNeighbourhood::Bubble, 2.0, 5));
  for (TNeighbourhood kind : {TNeighbourhood::Gaussian, TNeighbourhood::Bubble}) {
    for (double radius : {0.0, 1e-200}) {  // the square of 1e-200 underflows to 0
      EXPECT_EQ(1.0, Neighbourhood(kind, radius, 0)) << radius;
      EXPECT_EQ(0.0, Neighbourhood(kind, radius, 1)) << radius;
    }
  }
}

}  // namespace
