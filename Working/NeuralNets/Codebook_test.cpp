/*
 * Checks the codebook against small maps whose weights encode their own position, and the winner
 * search against an independent loop and hand-picked edge cases. The map tests go through Read or
 * ReadWeights and compare with the block's own weights; the remaining tests build codebooks from
 * plain vectors and need no map.
 */
#include "Codebook.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Exception.h"
#include "KohonenNetwork.h"

namespace {

// A map on `grid` whose weight from input j to unit i is 10 i + j, so that
// every weight says where it belongs.
std::unique_ptr<TKohonenNetwork> NumberedMap(int inputs, const std::vector<int>& grid) {
  auto map = std::make_unique<TKohonenNetwork>(inputs, static_cast<int>(grid.size()), grid.data());
  // Unit 4, input 1 holds 41, so a swapped index shows up as 14 or as another wrong number instead
  // of passing unnoticed.
  for (int i = 0; i < map->layers[2]->numNeurons; ++i)
    for (int j = 0; j < inputs; ++j)
      *map->priv_conns_index[2][1]->GetWeightPtr(j, i) = 10.0 * i + j;
  return map;
}

TEST(CodebookTest, ReadStoresEachUnitWholeAndKeepsTheGrid) {
  auto map = NumberedMap(3, {2, 3});
  const TCodebook codebook = TCodebook::Read(*map, "here");
  EXPECT_EQ(3, codebook.Inputs());
  EXPECT_EQ(6, codebook.Units());
  EXPECT_EQ((std::vector<int>{2, 3}), codebook.Grid());
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(10.0 * i + j, codebook.UnitMajor()[i * 3 + j]) << i << " " << j;
      EXPECT_EQ(10.0 * i + j, codebook.Unit(i)[j]) << i << " " << j;
    }
  // The copy is the codebook's own: the map may change under it.
  *map->priv_conns_index[2][1]->GetWeightPtr(1, 4) = -1.0;
  EXPECT_EQ(41.0, codebook.Unit(4)[1]);
}

TEST(CodebookTest, StoreWritesBackWhatTheUnitsHold) {
  auto map = NumberedMap(2, {3});
  TCodebook codebook = TCodebook::ReadWeights(*map);
  EXPECT_TRUE(codebook.Grid().empty());
  codebook.Unit(2)[0] = 0.5;
  codebook.Unit(0)[1] = -7.25;
  codebook.Store(*map);
  // Only two entries differ from 10 i + j: unit 0, input 1 was 1 and unit 2, input 0 was 20. The
  // other four show that Store leaves unchanged weights as they were.
  const double expected[3][2] = {{0.0, -7.25}, {10.0, 11.0}, {0.5, 21.0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j)
      EXPECT_EQ(expected[i][j], *map->priv_conns_index[2][1]->GetWeightPtr(j, i)) << i << " " << j;
}

TEST(CodebookTest, ReadWeightsTakesAMapWithoutAGrid) {
  auto map = NumberedMap(2, {2});
  // Read would refuse this map for its missing grid; ReadWeights never looks at the grid.
  map->SetDimensions(0, nullptr);
  const TCodebook codebook = TCodebook::ReadWeights(*map);
  EXPECT_EQ(2, codebook.Units());
  EXPECT_EQ(11.0, codebook.Unit(1)[1]);
}

TEST(CodebookTest, ReadRefusesAnInconsistentMapAtTheCallersLocation) {
  struct Case {
    const char* what;
    std::vector<int> dims;  // set on a map of 6 units after construction
    bool disconnect;
  };
  // 2^16 three times overflows 32 bits and would wrap back to small
  // products; the check stops once the product passes the units.
  const Case cases[] = {
      {"no dimensions", {}, false},
      {"five cells for six units", {5}, false},
      {"seven cells for six units", {7}, false},
      {"a dimension of size 0", {0, 6}, false},
      {"a negative size", {-2, -3}, false},
      {"sizes whose product overflows", {65536, 65536, 65536}, false},
      {"no weight block", {2, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a consistent map of 6 units and spoils one thing. The sizes -2 and -3
    // multiply to 6, so only the check of each single size can refuse them, and the last case
    // keeps a fitting grid so that the missing block alone causes the refusal.
    auto map = NumberedMap(2, {2, 3});
    map->SetDimensions(static_cast<int>(c.dims.size()), c.dims.data());
    if (c.disconnect) map->Disconnect(1, 2);
    try {
      TCodebook::Read(*map, "Caller");
      ADD_FAILURE() << "no exception";
    } catch (const TException& e) {
      EXPECT_EQ("Invalid Map", e.message.value());
      EXPECT_EQ("Bad Parameter", e.category.value());
      EXPECT_EQ("Caller", e.location.value());
    }
  }
}

TEST(CodebookTest, ConstructionTakesExactlyInputsTimesUnitsValues) {
  // Three values for 2 x 3 leave the units (1, 2), (3, 0) and (0, 0), the zeros being padding.
  const TCodebook padded(2, 3, {1.0, 2.0, 3.0});
  EXPECT_EQ(0.0, padded.Unit(2)[1]);
  EXPECT_EQ(3.0, padded.Unit(1)[0]);
  const TCodebook cut(1, 2, {4.0, 5.0, 6.0, 7.0});
  const double row[] = {6.0};
  // The units left are 4 and 5, at squared distances 4 and 1 from 6. Had the third value survived
  // as a unit, it would have won at distance 0 with index 2.
  EXPECT_EQ(1, cut.Winner(row));  // the cut value 6.0 is no unit
  const TCodebook negative(-1, -4, {1.0});
  EXPECT_EQ(0, negative.Inputs());
  EXPECT_EQ(0, negative.Units());
  EXPECT_EQ(-1, negative.Winner(row));
}

// The plain loop against a nearest unit worked out here on its own.
TEST(CodebookTest, WinnerIsTheNearestUnitByTheSquaredDistance) {
  // The fixed seed repeats the same weights and rows on each run, so a failing row number can be
  // reproduced.
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  const int inputs = 5, units = 37;
  std::vector<double> weights(inputs * units);
  for (double& w : weights) w = value(gen);
  const TCodebook codebook(inputs, units, weights);
  for (int r = 0; r < 200; ++r) {
    double row[inputs];
    for (double& x : row) x = value(gen);
    int nearest = -1;
    // This loop needs no far-away limit: five differences below 2 in size keep every distance
    // under 20, far below kFarAway, so both searches must agree.
    double least = 0.0;
    for (int i = 0; i < units; ++i) {
      double d = 0.0;
      for (int j = 0; j < inputs; ++j) {
        const double diff = row[j] - weights[i * inputs + j];
        d += diff * diff;
      }
      if (nearest < 0 || d < least) {
        least = d;
        nearest = i;
      }
    }
    EXPECT_EQ(nearest, codebook.Winner(row)) << "row " << r;
  }
}

TEST(CodebookTest, WinnerFollowsTheRuleAtItsEdges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Units 1 and 3 are equally near to (1, 1); unit 0 sits at the origin.
  const TCodebook codebook(2, 4, {0.0, 0.0, 1.0, 0.0, 5.0, 5.0, 1.0, 2.0});
  struct Case {
    const char* what;
    double row[2];
    int winner;
  };
  // From (1, 1) the distances are 2, 1, 32 and 1, and unit 1 keeps its place because an equal
  // distance is not nearer. At (1e14, 0), unit 2 is nearest: its first weight of 5 shortens the
  // distance by about 1e15, which a double near 1e28 still resolves. With a NaN input all four
  // distances are NaN, so the last unit ends up the winner.
  const Case cases[] = {
      {"a tie goes to the lower index", {1.0, 1.0}, 1},
      {"distance 1e28 wins", {1.0e14, 0.0}, 2},
      {"distance 2e30 is not below 1e30", {1.0e15, 1.0e15}, -1},
      {"a distance that overflows", {1.0e200, 0.0}, -1},
      {"an infinite input", {inf, 0.0}, -1},
      {"a NaN distance takes every place in turn", {nan, 0.0}, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.winner, codebook.Winner(c.row)) << c.what;
}

}  // namespace
