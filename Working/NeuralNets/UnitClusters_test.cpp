#include "UnitClusters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "KohonenNetwork.h"
#include "Random.h"

namespace {

const TTopology kHexagonal{TGridShape::Hexagonal, false};
const TTopology kTorus{TGridShape::Rectangular, true};
const TTopology kHexagonalTorus{TGridShape::Hexagonal, true};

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

std::vector<double> RandomWeights(TRandom& random, int count) {
  std::vector<double> weights(static_cast<std::size_t>(count));
  for (double& w : weights) w = (random.Next() * 32768.0 + random.Next()) / (32768.0 * 32768.0);
  return weights;
}

// "first>second " for each merge, so a sequence reads at a glance.
std::string Pairs(const TUnitClusters& clusters) {
  std::string text;
  for (const TClusterMerge& m : clusters.Merges())
    text += std::to_string(m.first) + ">" + std::to_string(m.second) + " ";
  return text;
}

// Ward's clustering written the slow way: every step recomputes every
// cluster's mean from its units and costs every pair of touching clusters.
std::vector<TClusterMerge> SlowWard(const TCodebook& codebook) {
  const int units = codebook.Units(), inputs = codebook.Inputs();
  std::vector<int> id(static_cast<std::size_t>(units));
  for (int u = 0; u < units; ++u) id[u] = u;
  std::vector<TClusterMerge> merges;
  for (;;) {
    std::vector<std::vector<double>> mean(units, std::vector<double>(inputs, 0.0));
    std::vector<int> size(units, 0);
    for (int u = 0; u < units; ++u) {
      ++size[id[u]];
      for (int j = 0; j < inputs; ++j) mean[id[u]][j] += codebook.Unit(u)[j];
    }
    for (int c = 0; c < units; ++c)
      for (int j = 0; j < inputs; ++j)
        if (size[c] > 0) mean[c][j] /= size[c];
    bool found = false;
    TClusterMerge best{0, 0, 0.0};
    for (int u = 0; u < units; ++u) {
      for (int v : GridNeighbours(codebook.Topology(), codebook.Grid(), u)) {
        const int a = std::min(id[u], id[v]), b = std::max(id[u], id[v]);
        if (a == b) continue;
        double squared = 0.0;
        for (int j = 0; j < inputs; ++j)
          squared += (mean[a][j] - mean[b][j]) * (mean[a][j] - mean[b][j]);
        const double cost = double(size[a]) * size[b] / (size[a] + size[b]) * squared;
        const bool better =
            !found || cost < best.cost ||
            (cost == best.cost && (a < best.first || (a == best.first && b < best.second)));
        if (better) best = {a, b, cost};
        found = true;
      }
    }
    if (!found) return merges;
    merges.push_back(best);
    for (int& c : id)
      if (c == best.second) c = best.first;
  }
}

// Two blobs on a 2 x 6 grid: columns 0-2 near (0, 0), columns 3-5 near
// (10, 10), each unit a little off its blob's centre.
TCodebook TwoBlobs() {
  std::vector<double> weights;
  const double offsets[6][2] = {{0.1, 0.0},  {0.0, 0.2},  {-0.1, 0.1},
                                {0.2, -0.1}, {-0.2, 0.0}, {0.0, -0.2}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 6; ++c) {
      const double centre = c < 3 ? 0.0 : 10.0;
      weights.push_back(centre + offsets[(r * 6 + c) % 6][0]);
      weights.push_back(centre + offsets[(r * 6 + c + 3) % 6][1]);
    }
  return MapOf(2, {2, 6}, weights);
}

TEST(UnitClustersTest, TwoBlobsSplitAtTwoAndTwoIsChosen) {
  const TUnitClusters clusters = Cluster(TwoBlobs());
  EXPECT_EQ(12, clusters.Units());
  EXPECT_EQ(1, clusters.Components());
  ASSERT_EQ(11u, clusters.Merges().size());
  EXPECT_EQ((std::vector<int>{0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1}), clusters.CutAt(2));
  // The last merge joins the blobs and costs far more than any before.
  EXPECT_EQ(0, clusters.Merges().back().first);
  EXPECT_EQ(3, clusters.Merges().back().second);
  for (std::size_t m = 0; m + 1 < clusters.Merges().size(); ++m)
    EXPECT_LT(clusters.Merges()[m].cost, 1.0) << "merge " << m;
  EXPECT_GT(clusters.Merges().back().cost, 500.0);
  EXPECT_EQ(2, clusters.ChooseClusterCount());
  EXPECT_LT(clusters.DaviesBouldin(2), clusters.DaviesBouldin(3));
}

TEST(UnitClustersTest, CutsNumberClustersByTheirLowestUnit) {
  const TUnitClusters clusters = Cluster(TwoBlobs());
  std::vector<int> identity(12);
  for (int u = 0; u < 12; ++u) identity[u] = u;
  EXPECT_EQ(identity, clusters.CutAt(12));
  EXPECT_EQ(std::vector<int>(12, 0), clusters.CutAt(1));
  for (int k = 1; k <= 12; ++k) {
    SCOPED_TRACE(k);
    const std::vector<int> cut = clusters.CutAt(k);
    // Numbers appear first in increasing order, and all of 0 .. k-1 appear.
    int seen = 0;
    for (int n : cut) {
      ASSERT_LE(n, seen);
      if (n == seen) ++seen;
    }
    EXPECT_EQ(k, seen);
  }
}

// 2 x 2 grid, one input:   0 1
//                          1 2
// Every touching pair is 1 apart and costs 1/2: of (0,1), (0,2), (1,3),
// (2,3) the lower pair (0,1) goes first. Then {0,1} (mean 1/2) and 2 cost
// 2/3 * 1/4 = 1/6, {0,1} and 3 cost 2/3 * 9/4 = 3/2, 2 and 3 cost 1/2: 0>2.
// Last {0,1,2} (mean 2/3) and 3 cost 3/4 * 16/9 = 4/3. Had the tie gone to
// (0,2), 1 and 3 would have met next at 1/6 instead.
TEST(UnitClustersTest, EqualCostsGoToTheLowerPair) {
  const TUnitClusters clusters = Cluster(MapOf(1, {2, 2}, {0, 1, 1, 2}));
  EXPECT_EQ("0>1 0>2 0>3 ", Pairs(clusters));
  EXPECT_EQ(0.5, clusters.Merges()[0].cost);
  EXPECT_DOUBLE_EQ(1.0 / 6.0, clusters.Merges()[1].cost);
  EXPECT_DOUBLE_EQ(4.0 / 3.0, clusters.Merges()[2].cost);
  EXPECT_EQ((std::vector<int>{0, 0, 1, 2}), clusters.CutAt(3));

  // A strip 0 1 2 3: the three pairs tie at 1/2, (0,1) first; then 2 and 3
  // (1/2) beat {0,1} and 2 (2/3 * 9/4); the halves last at 1 * 2^2.
  const TUnitClusters strip = Cluster(MapOf(1, {4}, {0, 1, 2, 3}));
  EXPECT_EQ("0>1 2>3 0>2 ", Pairs(strip));
  EXPECT_EQ(4.0, strip.Merges()[2].cost);
}

// 2 x 3, one input:   0    10  20
//                     10.5 30  40
// On the hexagonal grid unit 1 touches unit 3 below-left, and that pair,
// half apart, goes first; on the rectangular grid they do not touch, and the
// three pairs 10 apart tie, (0,1) first.
TEST(UnitClustersTest, HexagonalNeighboursMayMerge) {
  const std::vector<double> weights = {0, 10, 20, 10.5, 30, 40};
  EXPECT_EQ("1>3 ", Pairs(Cluster(MapOf(1, {2, 3}, weights, kHexagonal))).substr(0, 4));
  EXPECT_EQ(0.125, Cluster(MapOf(1, {2, 3}, weights, kHexagonal)).Merges()[0].cost);
  EXPECT_EQ("0>1 ", Pairs(Cluster(MapOf(1, {2, 3}, weights))).substr(0, 4));
}

// A strip of six: the ends near 0, the middle near 10. Across the wrap the
// ends touch and become one cluster; on a flat strip they cannot.
TEST(UnitClustersTest, ATorusJoinsTheEndsAcrossTheWrap) {
  const std::vector<double> weights = {0.0, 0.1, 10.0, 10.1, 0.2, 0.3};
  EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 0, 0}), Cluster(MapOf(1, {6}, weights, kTorus)).CutAt(2));
  const std::vector<int> flat = Cluster(MapOf(1, {6}, weights)).CutAt(2);
  EXPECT_NE(flat[0], flat[5]);
  EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 2, 2}), Cluster(MapOf(1, {6}, weights)).CutAt(3));
}

// The fast merger against the slow one on random maps of every topology.
// The slow one sums its means differently, so costs agree to rounding; the
// pairs agree exactly (random weights leave no near ties).
TEST(UnitClustersTest, MergesAreThoseOfThePlainWardLoop) {
  const struct {
    std::vector<int> grid;
    TTopology topology;
  } cases[] = {{{6, 7}, {}},    {{5, 6}, kHexagonal}, {{4, 6}, kTorus}, {{4, 5}, kHexagonalTorus},
               {{3, 2, 4}, {}}, {{2, 2, 3}, kTorus}};
  TRandom random(ProcessRandom().State());
  for (const auto& c : cases) {
    SCOPED_TRACE(TopologyName(c.topology) + " " + std::to_string(c.grid[0]));
    int units = 1;
    for (int size : c.grid) units *= size;
    const TCodebook map = MapOf(3, c.grid, RandomWeights(random, 3 * units), c.topology);
    const std::vector<TClusterMerge> expected = SlowWard(map);
    const TUnitClusters clusters = Cluster(map);
    ASSERT_EQ(expected.size(), clusters.Merges().size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
      SCOPED_TRACE(m);
      EXPECT_EQ(expected[m].first, clusters.Merges()[m].first);
      EXPECT_EQ(expected[m].second, clusters.Merges()[m].second);
      EXPECT_NEAR(expected[m].cost, clusters.Merges()[m].cost, 1e-12 * (1.0 + expected[m].cost));
    }
  }
}

TEST(UnitClustersTest, SameWeightsGiveTheSameBits) {
  TRandom random(ProcessRandom().State());
  const std::vector<double> weights = RandomWeights(random, 4 * 8 * 9);
  const TCodebook map = MapOf(4, {8, 9}, weights, kHexagonalTorus);
  const TUnitClusters once = Cluster(map);
  const TCodebook copy = map;
  for (const TUnitClusters& again :
       {Cluster(map), Cluster(copy), Cluster(MapOf(4, {8, 9}, weights, kHexagonalTorus))}) {
    ASSERT_EQ(once.Merges().size(), again.Merges().size());
    for (std::size_t m = 0; m < once.Merges().size(); ++m) {
      EXPECT_EQ(once.Merges()[m].first, again.Merges()[m].first);
      EXPECT_EQ(once.Merges()[m].second, again.Merges()[m].second);
      EXPECT_EQ(0, std::memcmp(&once.Merges()[m].cost, &again.Merges()[m].cost, sizeof(double)));
    }
    EXPECT_EQ(once.CutAt(5), again.CutAt(5));
    EXPECT_EQ(once.ChooseClusterCount(), again.ChooseClusterCount());
  }
}

// Davies-Bouldin worked by hand on the strip 0 1 10 11 cut in two: centroids
// 0.5 and 10.5, each unit half from its centroid, so (1/2 + 1/2) / 10 for
// both clusters. Cut in three ({0,1}, 10, 11): scatters 1/2, 0, 0; cluster 0
// is worst against 10 (1/2 / 9.5), the singletons against each other (0 / 1
// beside 1/2 / 9.5 and 1/2 / 10.5).
TEST(UnitClustersTest, DaviesBouldinByHand) {
  const TUnitClusters strip = Cluster(MapOf(1, {4}, {0, 1, 10, 11}));
  EXPECT_EQ((std::vector<int>{0, 0, 1, 1}), strip.CutAt(2));
  EXPECT_DOUBLE_EQ(0.1, strip.DaviesBouldin(2));
  EXPECT_DOUBLE_EQ((0.5 / 9.5 + 0.5 / 9.5 + 0.5 / 10.5) / 3.0, strip.DaviesBouldin(3));
  EXPECT_EQ(2, strip.ChooseClusterCount());  // K runs 2 .. floor(sqrt(4)) = 2
  // Coinciding centroids never separate: every cut of a flat map has an
  // infinite index, and the tie goes to the smaller K.
  const TUnitClusters flat = Cluster(MapOf(1, {3, 3}, std::vector<double>(9, 4.0)));
  EXPECT_EQ(std::numeric_limits<double>::infinity(), flat.DaviesBouldin(3));
  EXPECT_EQ(2, flat.ChooseClusterCount());
}

TEST(UnitClustersTest, SmallMapsHaveOneClusterAndNoneHaveNone) {
  const TUnitClusters one = Cluster(MapOf(3, {1}, {1, 2, 3}));
  EXPECT_TRUE(one.Merges().empty());
  EXPECT_EQ(1, one.Components());
  EXPECT_EQ((std::vector<int>{0}), one.CutAt(1));
  EXPECT_EQ(1, one.ChooseClusterCount());
  EXPECT_EQ(1, Cluster(MapOf(1, {1, 3}, {0, 5, 6})).ChooseClusterCount());

  const TUnitClusters none = Cluster(TCodebook(2, 0, {}));
  EXPECT_EQ(0, none.Components());
  EXPECT_TRUE(none.CutAt(0).empty());
  EXPECT_EQ(0, none.ChooseClusterCount());
}

TEST(UnitClustersTest, RefusesWhatNoCutCanGive) {
  const TUnitClusters one = Cluster(MapOf(3, {1}, {1, 2, 3}));
  const TUnitClusters blobs = Cluster(TwoBlobs());
  const TUnitClusters none = Cluster(TCodebook(2, 0, {}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"below the components", [&] { one.CutAt(0); },
       "cannot cut a map of 1 units into 0 clusters: a cut gives 1 to 1"},
      {"above the units", [&] { one.CutAt(2); },
       "cannot cut a map of 1 units into 2 clusters: a cut gives 1 to 1"},
      {"negative", [&] { blobs.CutAt(-1); },
       "cannot cut a map of 12 units into -1 clusters: a cut gives 1 to 12"},
      {"above the units", [&] { blobs.CutAt(13); },
       "cannot cut a map of 12 units into 13 clusters: a cut gives 1 to 12"},
      {"no units", [&] { none.CutAt(1); },
       "cannot cut a map of 0 units into 1 clusters: a cut gives 0 to 0"},
      {"index of one cluster", [&] { blobs.DaviesBouldin(1); },
       "the Davies-Bouldin index needs at least 2 clusters, not 1"},
      {"index above the units", [&] { blobs.DaviesBouldin(13); },
       "cannot cut a map of 12 units into 13 clusters: a cut gives 1 to 12"},
      {"no grid",
       [] {
         Cluster(TCodebook(1, 2, {0, 1}));
       },
       "cannot cluster the units of a codebook without a grid"},
      {"not a number",
       [&] {
         Cluster(MapOf(1, {3}, {0, nan, 1}));
       },
       "cannot cluster a map whose unit 1 has a weight that is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const TUnitClusterError& e) {
      EXPECT_STREQ(c.message, e.what());
    }
  }
}

// Weights far apart enough to overflow a cost still cluster, the overflow
// counting as the dearest merge.
TEST(UnitClustersTest, OverflowingCostsComeLast) {
  const double big = std::numeric_limits<double>::max();
  const TUnitClusters clusters = Cluster(MapOf(1, {4}, {-big, big, big, 0.0}));
  EXPECT_EQ("1>2 ", Pairs(clusters).substr(0, 4));
  EXPECT_EQ(std::numeric_limits<double>::infinity(), clusters.Merges().back().cost);
  EXPECT_EQ(3u, clusters.Merges().size());
}

}  // namespace
