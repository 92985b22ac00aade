/*
 * Checks AnswerRows on small codebooks built from real Kohonen networks. MapOf writes chosen
 * weights into a network and reads it back as a codebook; Answer runs a winner search over that
 * codebook and returns one answer per row. The first tests compare with distances worked by hand,
 * including ties, rows without a winner and a map of one unit. The last compares with a full scan
 * of the units and demands equal doubles, not close ones.
 */
#include "RowAnswers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "GridTopology.h"
#include "KohonenNetwork.h"
#include "Random.h"

namespace {

// The weights come unit by unit: input j of unit i is weights[i * inputs + j], so there must be
// units times inputs of them. The topology is set before the codebook is read, since the neighbour
// answers depend on it.
TCodebook MapOf(int inputs, const std::vector<int>& grid, const std::vector<double>& weights,
                const TTopology& topology = {}) {
  TKohonenNetwork map(inputs, static_cast<int>(grid.size()), grid.data());
  map.topology = topology;
  for (int i = 0; i < map.layers[2]->numNeurons; ++i)
    for (int j = 0; j < inputs; ++j)
      *map.priv_conns_index[2][1]->GetWeightPtr(j, i) = weights[static_cast<std::size_t>(i * inputs + j)];
  return TCodebook::Read(map, "here");
}

// The pointers refer into `rows`, which must stay alive and unchanged until AnswerRows returns.
std::vector<TRowAnswer> Answer(const TCodebook& codebook, const std::vector<std::vector<double>>& rows,
                               bool second) {
  const TWinnerSearch search(codebook);
  std::vector<const double*> pointers;
  for (const auto& row : rows) pointers.push_back(row.data());
  std::vector<TRowAnswer> answers(rows.size());
  AnswerRows(codebook, search, pointers.data(), static_cast<int>(rows.size()), second, answers.data());
  return answers;
}

// A 1 x 4 map on a line at 0, 2, 4 and 8: worked by hand.
TEST(RowAnswers, GivesWinnerSecondAndTheirDistances) {
  const TCodebook line = MapOf(1, {1, 4}, {0, 2, 4, 8});
  struct TCase {
    double x;
    int unit;
    double distance;
    int second;
    double secondDistance;
    bool neighbours;
  } cases[] = {
      {1.0, 0, 1.0, 1, 1.0, true},   // halfway: the lower unit wins, the other is second
      {3.0, 1, 1.0, 2, 1.0, true},
      {6.0, 2, 2.0, 3, 2.0, true},
      {-3.0, 0, 3.0, 1, 5.0, true},
      {5.0, 2, 1.0, 1, 3.0, true},
      {7.0, 3, 1.0, 2, 3.0, true},
  };
  // At 5.0 units 1 and 3 both lie 3 away, so the second place is itself a tie and goes to the
  // lower unit. Exact comparison works because these squares and roots are whole numbers.
  for (const TCase& c : cases) {
    const TRowAnswer a = Answer(line, {{c.x}}, true)[0];
    EXPECT_EQ(a.unit, c.unit) << c.x;
    EXPECT_EQ(a.distance, c.distance) << c.x;
    EXPECT_EQ(a.second, c.second) << c.x;
    EXPECT_EQ(a.secondDistance, c.secondDistance) << c.x;
    EXPECT_EQ(a.neighbours, c.neighbours) << c.x;
  }
  // 2 x 2: the second may sit across the diagonal, which is not a neighbour.
  const TCodebook square = MapOf(2, {2, 2}, {0, 0, 5, 0, 5, 5, 1, 1});
  // The squared distances from (0, 0) are 0, 25, 50 and 2, so unit 3 is second. It sits at grid
  // position (1, 1), one step away from unit 0 in both coordinates.
  const TRowAnswer a = Answer(square, {{0.0, 0.0}, {0.0, 4.0}}, true)[0];
  EXPECT_EQ(a.unit, 0);
  EXPECT_EQ(a.second, 3);
  EXPECT_EQ(a.secondDistance, std::sqrt(2.0));
  EXPECT_FALSE(a.neighbours);
  // From (0, 4) the squared distances are 16, 41, 26 and 10.
  const TRowAnswer b = Answer(square, {{0.0, 4.0}}, false)[0];
  EXPECT_EQ(b.unit, 3);
  EXPECT_EQ(b.distance, std::sqrt(10.0));
  EXPECT_EQ(b.second, -1);  // not asked
}

TEST(RowAnswers, LeavesRowsThatNoUnitWinsAndMapsOfOneUnit) {
  const TCodebook line = MapOf(1, {1, 2}, {0, 1});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The square of 1e300 overflows to infinity, so this finite row is not nearer than 1e30 to
  // either unit.
  for (const double x : {nan, inf, 1e300}) {
    const TRowAnswer a = Answer(line, {{x}}, true)[0];
    EXPECT_EQ(a.unit, -1) << x;
    EXPECT_EQ(a.second, -1) << x;
  }
  const TRowAnswer one = Answer(MapOf(1, {1, 1}, {3}), {{5.0}}, true)[0];
  EXPECT_EQ(one.unit, 0);
  EXPECT_EQ(one.distance, 2.0);
  EXPECT_EQ(one.second, -1);
  EXPECT_FALSE(one.neighbours);
}

// Against the plain two-place loop on maps full of ties (small whole
// weights), in every topology: the same units, the same bits.
TEST(RowAnswers, AgreesWithThePlainLoopInEveryTopology) {
  // The fixed seed repeats the same maps and rows on each run, so a failing row number can be
  // reproduced.
  TRandom random(7);
  const TTopology topologies[] = {{TGridShape::Rectangular, false},
                                  {TGridShape::Rectangular, true},
                                  {TGridShape::Hexagonal, false},
                                  {TGridShape::Hexagonal, true}};
  for (const TTopology& topology : topologies) {
    const int inputs = 3;
    const std::vector<int> grid = {6, 5};
    std::vector<double> weights(30 * inputs);
    for (double& w : weights) w = random.Next() % 4;
    const TCodebook codebook = MapOf(inputs, grid, weights, topology);
    std::vector<std::vector<double>> rows(300, std::vector<double>(inputs));
    // Rows in steps of a half against whole weights give squared sums that are exact multiples of
    // 0.25, so equal distances tie exactly instead of differing by rounding.
    for (auto& row : rows)
      for (double& v : row) v = (random.Next() % 9) / 2.0;
    const std::vector<TRowAnswer> answers = Answer(codebook, rows, true);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      double d1 = 1e30, d2 = 1e30;
      int u1 = -1, u2 = -1;
      for (int i = 0; i < codebook.Units(); ++i) {
        double d = 0.0;
        for (int j = 0; j < inputs; ++j) d += (rows[r][j] - codebook.Unit(i)[j]) * (rows[r][j] - codebook.Unit(i)[j]);
        // The strict comparison keeps the lower index on ties. A new winner hands its predecessor
        // down to second place: with sums 4, 4, 1 the scan ends with unit 2 first and unit 0, not
        // unit 1, second.
        if (d < d1) {
          d2 = d1, u2 = u1, d1 = d, u1 = i;
        } else if (d < d2) {
          d2 = d, u2 = i;
        }
      }
      ASSERT_EQ(answers[r].unit, u1) << r;
      ASSERT_EQ(answers[r].second, u2) << r;
      ASSERT_EQ(answers[r].distance, std::sqrt(d1)) << r;
      ASSERT_EQ(answers[r].secondDistance, std::sqrt(d2)) << r;
      ASSERT_EQ(answers[r].neighbours, AreGridNeighbours(topology, grid, u1, u2)) << r;
    }
  }
}

}  // namespace
