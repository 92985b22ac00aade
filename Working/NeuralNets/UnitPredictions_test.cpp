#include "UnitPredictions.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "GridTopology.h"
#include "KohonenNetwork.h"
#include "Random.h"

namespace {

TCodebook GridOf(const std::vector<int>& grid, const TTopology& topology = {}) {
  TKohonenNetwork map(1, static_cast<int>(grid.size()), grid.data());
  map.topology = topology;
  return TCodebook::Read(map, "here");
}

TLabelList ListOf(const std::vector<std::pair<const char*, double>>& labels) {
  TLabelList list;
  for (const auto& [text, weight] : labels) list.AddLabel(text, weight);
  return list;
}

// The text unit `u` predicts, "-" for nothing.
std::string Predicted(const TUnitPredictions& p, int u) {
  const int label = p.ForUnit(u).label;
  return label < 0 ? "-" : p.Labels()[static_cast<std::size_t>(label)];
}

// A 2 x 3 grid worked by hand: unit 0 a=2 b=3, unit 2 c, unit 4 b=2 a=2,
// unit 5 x=0; units 1 and 3 empty.
TEST(UnitPredictions, TakesTheHeaviestLabelFirstOnTiesAndItsShare) {
  std::vector<TLabelList> labels(6);
  labels[0] = ListOf({{"a", 2}, {"b", 3}});
  labels[2] = ListOf({{"c", 1}});
  labels[4] = ListOf({{"b", 2}, {"a", 2}});  // a tie: the first in the list
  labels[5] = ListOf({{"x", 0}});            // no weight: empty
  const TUnitPredictions none(GridOf({2, 3}), labels, TEmptyUnits::None);
  EXPECT_EQ(none.Labels(), std::vector<std::string>({"b", "c"}));
  const std::string expected[] = {"b", "-", "c", "-", "b", "-"};
  for (int u = 0; u < 6; ++u) EXPECT_EQ(Predicted(none, u), expected[u]) << u;
  EXPECT_EQ(none.ForUnit(0).share, 3.0 / 5.0);
  EXPECT_EQ(none.ForUnit(4).share, 0.5);
  EXPECT_EQ(none.ForUnit(2).from, 2);
  EXPECT_EQ(none.ForUnit(1).from, -1);

  // Nearest: unit 1 has units 0, 2 and 4 at distance 1 (the lowest, 0,
  // gives), unit 3 has 0 and 4 at 1 (0 again), unit 5 has 2 and 4 at 1 (2).
  const TUnitPredictions nearest(GridOf({2, 3}), labels, TEmptyUnits::Nearest);
  const std::string filled[] = {"b", "b", "c", "b", "b", "c"};
  const int from[] = {0, 0, 2, 0, 4, 2};
  for (int u = 0; u < 6; ++u) {
    EXPECT_EQ(Predicted(nearest, u), filled[u]) << u;
    EXPECT_EQ(nearest.ForUnit(u).from, from[u]) << u;
  }
  EXPECT_EQ(nearest.ForUnit(5).share, 1.0);
}

TEST(UnitPredictions, LabelsWithoutTextOrWeightPredictNothing) {
  std::vector<TLabelList> labels(4);
  labels[0] = ListOf({{nullptr, 5}});
  labels[1] = ListOf({{"p", 1}, {"q", -1}});  // a total of 0
  labels[2] = ListOf({{nullptr, 9}, {"r", 1}});
  labels[3] = ListOf({{"s", 5}, {"t", -3}});  // a share of 5 / 2 would be no share
  const TUnitPredictions p(GridOf({4}), labels, TEmptyUnits::None);
  EXPECT_EQ(Predicted(p, 0), "-");
  EXPECT_EQ(Predicted(p, 1), "-");
  EXPECT_EQ(Predicted(p, 2), "r");
  EXPECT_EQ(Predicted(p, 3), "-");
  EXPECT_EQ(p.ForUnit(2).share, 1.0);
  // Nothing predicts anywhere: nearest cannot fill.
  const TUnitPredictions empty(GridOf({2, 2}), std::vector<TLabelList>(4), TEmptyUnits::Nearest);
  for (int u = 0; u < 4; ++u) EXPECT_EQ(empty.ForUnit(u).label, -1);
  EXPECT_TRUE(empty.Labels().empty());
}

TEST(UnitPredictions, RefusesLabelListsOfAnotherMap) {
  EXPECT_THROW(TUnitPredictions(GridOf({2, 2}), std::vector<TLabelList>(3), TEmptyUnits::None),
               std::invalid_argument);
}

// The row-by-row search against looking at every unit, on sparse owners, in
// every topology and on a 1-D and a 3-D grid.
TEST(UnitPredictions, FindsTheNearestOwnerAsAFullScanDoes) {
  struct TCase {
    std::vector<int> grid;
    TTopology topology;
  } cases[] = {
      {{9, 7}, {TGridShape::Rectangular, false}}, {{9, 7}, {TGridShape::Rectangular, true}},
      {{8, 7}, {TGridShape::Hexagonal, false}},   {{8, 7}, {TGridShape::Hexagonal, true}},
      {{2, 11}, {TGridShape::Rectangular, true}}, {{13}, {TGridShape::Rectangular, true}},
      {{3, 4, 5}, {TGridShape::Rectangular, false}},
  };
  TRandom random(11);
  for (const TCase& c : cases) {
    const TCodebook codebook = GridOf(c.grid, c.topology);
    const int units = codebook.Units();
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<TLabelList> labels(static_cast<std::size_t>(units));
      std::vector<int> owners;
      for (int u = 0; u < units; ++u)
        if (random.Next() % 9 == 0 || (owners.empty() && u == units - 1)) {
          labels[static_cast<std::size_t>(u)] = ListOf({{"L", 1.0 + u}});
          owners.push_back(u);
        }
      const TUnitPredictions p(codebook, labels, TEmptyUnits::Nearest);
      for (int u = 0; u < units; ++u) {
        long long best = LLONG_MAX;
        int nearest = -1;
        for (const int o : owners) {
          const long long d = QuarterSquaredDistance(c.topology, c.grid, u, o);
          if (d < best) best = d, nearest = o;
        }
        ASSERT_EQ(p.ForUnit(u).from, nearest) << "unit " << u << " of a " << c.grid.size() << "-D grid";
        ASSERT_EQ(p.ForUnit(u).share, 1.0);
      }
    }
  }
}

}  // namespace
