#include "ColourScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The anchors are the scale itself at t = k/9; between them each channel is
// blended and rounded half away from zero, worked out here by hand.
TEST(ColourScale, HitsItsAnchorsAndBlendsBetweenThem) {
  const std::vector<TRgb>& anchors = ScaleAnchors();
  ASSERT_EQ(10u, anchors.size());
  for (std::size_t k = 0; k < anchors.size(); ++k) EXPECT_EQ(anchors[k], ScaleColour(k / 9.0)) << k;
  EXPECT_EQ("#440154", Hex(ScaleColour(0.0)));
  EXPECT_EQ("#fde725", Hex(ScaleColour(1.0)));
  // t = 1/16: 9/16 of the way from #440154 to #482878: 70.25, 22.94, 104.25.
  EXPECT_EQ("#461768", Hex(ScaleColour(1.0 / 16)));
  // t = 1/4: a quarter from #3e4a89 to #31688e: 58.75, 81.5 (rounds up), 138.25.
  EXPECT_EQ("#3b528a", Hex(ScaleColour(0.25)));
}

TEST(ColourScale, ClampsWhatLiesOutside) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ScaleColour(0.0), ScaleColour(-3.0));
  EXPECT_EQ(ScaleColour(0.0), ScaleColour(nan));
  EXPECT_EQ(ScaleColour(1.0), ScaleColour(7.0));
  EXPECT_EQ(ScaleColour(1.0), ScaleColour(inf));

  struct Case {
    double low, high, value, position;
  };
  const Case cases[] = {
      {2.0, 4.0, 3.0, 0.5},      {2.0, 4.0, 1.0, 0.0},
      {2.0, 4.0, 5.0, 1.0},      {3.0, 3.0, 3.0, 0.0},  // a flat map: every unit at the low end
      {-1e308, 1e308, 0.0, 0.0},                        // a width beyond a double
      {0.0, 1.0, nan, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high) + " at " +
                 std::to_string(c.value));
    EXPECT_EQ(c.position, TColourScale(c.low, c.high).Position(c.value));
  }
}

TEST(ColourScale, SpansTheFiniteValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const TColourScale scale = TColourScale::Spanning({3.0, -inf, 1.5, inf, 2.0});
  EXPECT_EQ(1.5, scale.Low());
  EXPECT_EQ(3.0, scale.High());
  const TColourScale none = TColourScale::Spanning({});
  EXPECT_EQ(0.0, none.Low());
  EXPECT_EQ(0.0, none.High());
}

TEST(ColourScale, CategoriesRepeatAfterThePalette) {
  EXPECT_EQ("#e69f00", Hex(CategoryColour(0)));
  EXPECT_EQ("#cc79a7", Hex(CategoryColour(kCategoryColours - 1)));
  for (int k = 0; k < kCategoryColours; ++k) {
    EXPECT_EQ(CategoryColour(k), CategoryColour(k + kCategoryColours));
    for (int other = 0; other < k; ++other)
      EXPECT_FALSE(CategoryColour(k) == CategoryColour(other));
  }
  EXPECT_EQ("#000000", Hex(TextColourOn(CategoryColour(3))));  // yellow
  EXPECT_EQ("#ffffff", Hex(TextColourOn(CategoryColour(4))));  // blue
}


TEST(ColourScale, ClustersTakeTheLabelColoursThenKellysTwenty) {
  for (int k = 0; k < kCategoryColours; ++k) EXPECT_EQ(CategoryColour(k), ClusterColour(k, kCategoryColours));
  EXPECT_EQ("#f3c300", Hex(ClusterColour(0, kCategoryColours + 1)));
  EXPECT_EQ("#2b3d26", Hex(ClusterColour(kClusterColours - 1, 30)));
  for (int k = 0; k < kClusterColours; ++k) {
    EXPECT_EQ(ClusterColour(k, 30), ClusterColour(k + kClusterColours, 30));
    for (int other = 0; other < k; ++other) EXPECT_FALSE(ClusterColour(k, 30) == ClusterColour(other, 30));
  }
}

}  // namespace
