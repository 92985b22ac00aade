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
