#include "TrainMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Random.h"
#include "WinnerSearch.h"

// gtest would print the enum parameters as byte dumps; these name them in
// test names and failure messages. They sit beside the enums (in the global
// namespace) so that gtest finds them.
static void PrintTo(TTraining training, std::ostream* out) {
  *out << (training == TTraining::Batch ? "Batch" : "Online");
}
static void PrintTo(TNeighbourhood neighbourhood, std::ostream* out) {
  *out << (neighbourhood == TNeighbourhood::Gaussian ? "Gaussian" : "Bubble");
}
static void PrintTo(TInit init, std::ostream* out) {
  *out << (init == TInit::Linear ? "Linear" : "Random");
}

namespace {

using Points = std::vector<std::vector<double>>;

TTrainingSet MakeSet(const Points& rows) {
  std::vector<double> values;
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  return TTrainingSet(static_cast<int>(rows.size()), static_cast<int>(rows.front().size()), values);
}

// A map on `grid` whose unit i has the weight vector points[i].
std::unique_ptr<TKohonenNetwork> MakeMap(const std::vector<int>& grid, const Points& points) {
  auto map = NewMap(static_cast<int>(points.front().size()), grid);
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = 0; j < points[i].size(); ++j)
      *map->priv_conns_index[2][1]->GetWeightPtr(static_cast<int>(j), static_cast<int>(i)) = points[i][j];
  return map;
}

std::vector<double> Weights(TKohonenNetwork& map) {
  std::vector<double> w;
  for (int i = 0; i < map.layers[2]->numNeurons; ++i)
    for (int j = 0; j < map.layers[1]->numNeurons; ++j)
      w.push_back(*map.priv_conns_index[2][1]->GetWeightPtr(j, i));
  return w;
}

std::vector<double> Unit(TKohonenNetwork& map, int i) {
  std::vector<double> w;
  for (int j = 0; j < map.layers[1]->numNeurons; ++j) w.push_back(*map.priv_conns_index[2][1]->GetWeightPtr(j, i));
  return w;
}

// The nearest unit by the plain rule, written out here on its own.
int Nearest(TKohonenNetwork& map, const double* row) {
  int best = -1;
  double bestDistance = 1e30;
  for (int i = 0; i < map.layers[2]->numNeurons; ++i) {
    double d = 0.0;
    for (int j = 0; j < map.layers[1]->numNeurons; ++j) {
      const double diff = row[j] - *map.priv_conns_index[2][1]->GetWeightPtr(j, i);
      d += diff * diff;
    }
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

TTrainOptions Options(std::vector<int> grid, TTraining training, TNeighbourhood neighbourhood,
                      double r0, double r1, int epochs) {
  TTrainOptions o;
  o.grid = std::move(grid);
  o.training = training;
  o.neighbourhood = neighbourhood;
  o.radiusStart = r0;
  o.radiusEnd = r1;
  o.epochs = epochs;
  return o;
}

Points RandomPoints(int rows, int inputs, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  Points points(rows, std::vector<double>(inputs));
  for (auto& p : points)
    for (double& v : p) v = uniform(gen);
  return points;
}

// ---------------------------------------------------------------------------

TEST(TrainingSetTest, TakesStoredRowsOldestFirstAndFindsBadValues) {
  Data table(3, 2, 1, true);
  for (int r = 1; r <= 4; ++r) {  // the fourth row takes the first row's slot
    const double in[] = {double(r), -double(r)};
    const double out[] = {100.0};
    table.AppendRow(in, out, nullptr);
  }
  const TTrainingSet set(table);
  ASSERT_EQ(3, set.Rows());
  ASSERT_EQ(2, set.Inputs());
  EXPECT_EQ(2.0, set.Row(0)[0]);
  EXPECT_EQ(-4.0, set.Row(2)[1]);
  EXPECT_EQ(-1, set.FirstNonFiniteRow());
  EXPECT_EQ(2.0 * 2.0 + 2.0 * 2.0, set.SquaredSpan());

  const TTrainingSet bad = MakeSet({{0.0, 1.0}, {2.0, 3.0}, {std::nan(""), 0.0}, {INFINITY, 0.0}});
  EXPECT_EQ(2, bad.FirstNonFiniteRow());
}

// ---------------------------------------------------------------------------
// Quality measures

TEST(MapQualityTest, MapEqualToTheDataHasNoError) {
  // Unit (a, b) sits at (a, 1.1 b): each row's second-best unit is the one
  // beside it along the first dimension, never the diagonal one.
  const Points units = {{0, 0}, {0, 1.1}, {1, 0}, {1, 1.1}};
  auto map = MakeMap({2, 2}, units);
  for (int threads : {1, 2}) {
    const TMapQuality q = MeasureMap(*map, MakeSet(units), threads);
    EXPECT_EQ(0.0, q.quantization);
    EXPECT_EQ(0.0, q.topographic);
  }
}

TEST(MapQualityTest, CountsRowsWhoseTwoBestUnitsAreApart) {
  struct Case {
    const char* what;
    std::vector<int> grid;
    Points units;
    Points rows;
    double topographic;
  };
  const Case cases[] = {
      // Units at 0, 2 and 1 in a row of three: unit 0's runner-up is unit 2.
      {"folded line", {3}, {{0}, {2}, {1}}, {{0.1}, {1.9}, {1.1}, {0.9}}, 0.5},
      // Row 0.5 is as near to unit 0 as to unit 2: unit 0 is best, unit 2 second.
      {"tie for best", {3}, {{0}, {5}, {1}}, {{0.5}}, 1.0},
      // The diagonal unit of a 2 x 2 grid is not a neighbour: row (0.1, 0.1)
      // has units 0 and 3, row (5, 5) units 1 and 3, which share a side.
      {"diagonal", {2, 2}, {{0, 0}, {5, 5}, {20, 20}, {0.5, 0.5}}, {{0.1, 0.1}, {5, 5}}, 0.5},
      // A grid of three dimensions: row -1 has units 0 (0,0,0) and 3 (1,1,0),
      // row 0.9 units 2 (1,0,0) and 3.
      {"3-D grid", {2, 2, 1}, {{0}, {9}, {1}, {0.5}}, {{-1.0}, {0.9}}, 0.5},
      {"single unit", {1}, {{3}}, {{1}, {4}}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto map = MakeMap(c.grid, c.units);
    const TMapQuality q = MeasureMap(*map, MakeSet(c.rows), 1);
    EXPECT_EQ(c.topographic, q.topographic);
    double sum = 0.0;
    for (const auto& row : c.rows) {
      const std::vector<double> w = Unit(*map, Nearest(*map, row.data()));
      double d = 0.0;
      for (std::size_t j = 0; j < row.size(); ++j) d += (row[j] - w[j]) * (row[j] - w[j]);
      sum += std::sqrt(d);
    }
    EXPECT_EQ(sum / c.rows.size(), q.quantization);
  }
}

TEST(MapQualityTest, RowOutOfReachThrows) {
  auto map = MakeMap({2}, {{0.0}, {1.0}});
  try {
    MeasureMap(*map, MakeSet({{0.5}, {1e16}}), 2);
    ADD_FAILURE() << "no TNoWinner";
  } catch (const TNoWinner& e) {
    EXPECT_EQ(1, e.row);
  }
  TTrainOptions o = Options({2}, TTraining::Batch, TNeighbourhood::Gaussian, 1, 1, 1);
  EXPECT_THROW(TrainBatch(*map, MakeSet({{0.5}, {1e16}}), o), TNoWinner);
}

// ---------------------------------------------------------------------------
// Principal axes, defaults and initialisation

TEST(PrincipalAxesTest, FindsTheDirectionOfSpreadPointingPositive) {
  // Points along -(3, 4) / 5 at distances -2, -1, 0, 1, 2 from (1, 1).
  Points rows;
  for (int k = -2; k <= 2; ++k) rows.push_back({1 - 0.6 * k, 1 - 0.8 * k});
  const TPrincipalAxes axes = PrincipalAxes(MakeSet(rows));
  ASSERT_EQ(2u, axes.variances.size());
  EXPECT_NEAR(1.0, axes.mean[0], 1e-15);
  EXPECT_NEAR(2.5, axes.variances[0], 1e-12);  // (4 + 1 + 0 + 1 + 4) / 4
  EXPECT_NEAR(0.0, axes.variances[1], 1e-12);
  EXPECT_NEAR(0.6, axes.axes[0][0], 1e-12);
  EXPECT_NEAR(0.8, axes.axes[0][1], 1e-12);
}

TEST(LinearInitTest, SpreadsTheUnitsOverThePlaneOfTheData) {
  // Rows p + a u + b v in three dimensions, u and v orthonormal, a spread
  // wider than b; a and b uncorrelated, so u and v are the principal axes.
  const double p[] = {1.0, -2.0, 0.5};
  const double u[] = {2.0 / 3, 2.0 / 3, 1.0 / 3};
  const double v[] = {-2.0 / 3, 1.0 / 3, 2.0 / 3};
  const double normal[] = {1.0 / 3, -2.0 / 3, 2.0 / 3};
  Points rows;
  for (int a = -3; a <= 3; ++a)
    for (int b = -1; b <= 1; ++b) {
      std::vector<double> row(3);
      for (int j = 0; j < 3; ++j) row[j] = p[j] + 2.0 * a * u[j] + b * v[j];
      rows.push_back(row);
    }
  const TTrainingSet set = MakeSet(rows);
  const TPrincipalAxes axes = PrincipalAxes(set);
  // The grid's longer dimension is the second one: it must take u.
  auto map = NewMap(3, {3, 5});
  InitLinear(*map, set, axes);

  const double su = std::sqrt(4.0 * 28 * 3 / 20);  // sd of 2a: a^2 sums to 28 per b, 21 rows
  const double sv = std::sqrt(2.0 * 7 / 20);
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    const std::vector<double> w = Unit(*map, i);
    double offPlane = 0.0, along = 0.0, across = 0.0;
    for (int j = 0; j < 3; ++j) {
      offPlane += (w[j] - p[j]) * normal[j];
      along += (w[j] - p[j]) * u[j];
      across += (w[j] - p[j]) * v[j];
    }
    EXPECT_NEAR(0.0, offPlane, 1e-12);
    const int c0 = i / 5, c1 = i % 5;
    // Either way round along each axis; evenly spaced from -sd to +sd.
    EXPECT_NEAR(su * std::fabs(c1 / 2.0 - 1.0), std::fabs(along), 1e-12);
    EXPECT_NEAR(sv * std::fabs(c0 - 1.0), std::fabs(across), 1e-12);
  }
  // The map is ordered: moving along a grid dimension moves along its axis.
  const auto first = Unit(*map, 0), next = Unit(*map, 1), last = Unit(*map, 4);
  double step = 0.0, total = 0.0;
  for (int j = 0; j < 3; ++j) {
    step += (next[j] - first[j]) * u[j];
    total += (last[j] - first[j]) * u[j];
  }
  EXPECT_NEAR(total / 4, step, 1e-12);
}

TEST(RandomInitTest, DrawsEachWeightInItsInputsRange) {
  const TTrainingSet set = MakeSet({{1.0, -5.0}, {3.0, 5.0}, {2.0, 0.0}});
  auto map = NewMap(2, {2, 3});
  TRandom copy(ProcessRandom().State());
  InitRandom(*map, set);
  const double lo[] = {1.0, -5.0}, span[] = {2.0, 10.0};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 2; ++j) {  // the block draws unit after unit
      const double u = UniformFromDraw(copy.Next(), 0.0, 1.0);
      EXPECT_EQ(lo[j] + u * span[j], *map->priv_conns_index[2][1]->GetWeightPtr(j, i));
    }
  EXPECT_EQ(copy.State(), ProcessRandom().State());
}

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

// ---------------------------------------------------------------------------
// Training

TEST(BatchTrainingTest, OneEpochIsTheNeighbourhoodWeightedMean) {
  const Points rows = {{0.0, 1.0}, {0.2, 0.9}, {3.0, -1.0}, {2.5, 0.0}, {9.0, 9.0}};
  const Points start = {{0, 0}, {1, 1}, {2, 0}, {3, 3}, {50, 50}};
  for (TNeighbourhood kind : {TNeighbourhood::Gaussian, TNeighbourhood::Bubble}) {
    SCOPED_TRACE(kind == TNeighbourhood::Gaussian ? "gaussian" : "bubble");
    auto map = MakeMap({5}, start);
    std::vector<int> winners;
    for (const auto& row : rows) winners.push_back(Nearest(*map, row.data()));
    TrainBatch(*map, MakeSet(rows), Options({5}, TTraining::Batch, kind, 1.5, 1.5, 1));
    for (int k = 0; k < 5; ++k) {
      double num[2] = {0, 0}, den = 0;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const int d = k - winners[r];
        const double h = kind == TNeighbourhood::Gaussian ? std::exp(-d * d / (2 * 1.5 * 1.5))
                                                          : (std::abs(d) <= 1 ? 1.0 : 0.0);
        num[0] += h * rows[r][0];
        num[1] += h * rows[r][1];
        den += h;
      }
      const std::vector<double> w = Unit(*map, k);
      for (int j = 0; j < 2; ++j) {
        // A unit no row reaches keeps its vector.
        const double expected = den > 0 ? num[j] / den : start[k][j];
        EXPECT_NEAR(expected, w[j], 1e-12) << "unit " << k;
      }
    }
  }
}

TEST(BatchTrainingTest, SameWeightsWhateverTheThreadCount) {
  // More rows and units than one chunk holds, so the threads share the work.
  const TTrainingSet set = MakeSet(RandomPoints(3000, 5, 7));
  for (TNeighbourhood kind : {TNeighbourhood::Gaussian, TNeighbourhood::Bubble}) {
    std::vector<double> reference;
    for (int threads : {1, 2, 3}) {
      SCOPED_TRACE(threads);
      auto map = NewMap(5, {7, 5});
      InitLinear(*map, set, PrincipalAxes(set));
      TTrainOptions o = Options({7, 5}, TTraining::Batch, kind, 3.0, 0.5, 4);
      o.threads = threads;
      TrainBatch(*map, set, o);
      const std::vector<double> w = Weights(*map);
      if (reference.empty()) reference = w;
      ASSERT_EQ(reference.size(), w.size());
      EXPECT_EQ(0, std::memcmp(reference.data(), w.data(), w.size() * sizeof(double)));
      const TMapQuality q1 = MeasureMap(*map, set, 1), q = MeasureMap(*map, set, threads);
      EXPECT_EQ(q1.quantization, q.quantization);
      EXPECT_EQ(q1.topographic, q.topographic);
    }
  }
}

TEST(OnlineTrainingTest, StepsFollowTheRateAndRadiusSchedules) {
  // Two rows, one epoch: two steps, the first at the start values, the
  // second at the end radius and the decayed rate.
  const Points rows = {{1.0}, {5.0}};
  for (TRateDecay decay : {TRateDecay::Linear, TRateDecay::Inverse}) {
    SCOPED_TRACE(decay == TRateDecay::Linear ? "linear" : "inverse");
    auto map = MakeMap({2}, {{0.0}, {4.0}});
    TTrainOptions o = Options({2}, TTraining::Online, TNeighbourhood::Gaussian, 2.0, 0.5, 1);
    o.rate = 0.4;
    o.decay = decay;
    TRandom copy(ProcessRandom().State());
    const unsigned high = copy.Next(), low = copy.Next();
    const int swapWith = static_cast<int>(((high << 15) | low) % 2u);
    const int order[2] = {swapWith == 1 ? 0 : 1, swapWith == 1 ? 1 : 0};
    TrainOnline(*map, MakeSet(rows), o);

    double w[2] = {0.0, 4.0};
    const double rate[2] = {0.4, decay == TRateDecay::Linear ? 0.4 * 0.5 : 0.4 / 51.0};
    const double radius[2] = {2.0, 0.5};
    for (int t = 0; t < 2; ++t) {
      const double x = rows[order[t]][0];
      const int winner = std::fabs(x - w[0]) <= std::fabs(x - w[1]) ? 0 : 1;
      for (int k = 0; k < 2; ++k) {
        const double h = k == winner ? 1.0 : std::exp(-1.0 / (2 * radius[t] * radius[t]));
        w[k] += rate[t] * h * (x - w[k]);
      }
    }
    EXPECT_DOUBLE_EQ(w[0], Unit(*map, 0)[0]);
    EXPECT_DOUBLE_EQ(w[1], Unit(*map, 1)[0]);
    EXPECT_EQ(copy.State(), ProcessRandom().State());
  }
}

// The fast trainings against their plain twins, bit for bit, and the
// process generator left in the same state: grids of one to three
// dimensions, both shapes, radii down to 0, and a grid of one dimension too
// long for the neighbourhood table to keep every distance.
TEST(FastTrainingTest, GivesThePlainTrainingsWeightsBitForBit) {
  struct Case {
    std::vector<int> grid;
    TTraining training;
    TNeighbourhood kind;
    double radiusStart, radiusEnd;
    int epochs;
  };
  const Case cases[] = {
      {{7, 5}, TTraining::Batch, TNeighbourhood::Gaussian, 3.0, 0.0, 4},
      {{4, 3, 3}, TTraining::Batch, TNeighbourhood::Bubble, 2.0, 0.5, 4},
      {{5000}, TTraining::Batch, TNeighbourhood::Gaussian, 2000.0, 1.0, 2},
      {{7, 5}, TTraining::Online, TNeighbourhood::Gaussian, 3.0, 0.0, 3},
      {{26}, TTraining::Online, TNeighbourhood::Bubble, 8.0, 0.0, 3},
      {{3, 4, 5}, TTraining::Online, TNeighbourhood::Gaussian, 2.0, 0.5, 3},
      {{5000}, TTraining::Online, TNeighbourhood::Gaussian, 2000.0, 1.0, 1},
  };
  const TTrainingSet set = MakeSet(RandomPoints(300, 5, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grid.size() << "-d grid of " << c.grid.front() << ", "
                                    << (c.training == TTraining::Batch ? "batch" : "online"));
    TTrainOptions o = Options(c.grid, c.training, c.kind, c.radiusStart, c.radiusEnd, c.epochs);
    o.threads = 2;
    auto fast = NewMap(5, c.grid), plain = NewMap(5, c.grid);
    InitLinear(*fast, set, PrincipalAxes(set));
    InitLinear(*plain, set, PrincipalAxes(set));
    const std::uint32_t start = ProcessRandom().State();
    if (c.training == TTraining::Batch) {
      TrainBatch(*fast, set, o);
    } else {
      TrainOnline(*fast, set, o);
    }
    const std::uint32_t after = ProcessRandom().State();
    TRandom replay(start);
    ProcessRandom() = replay;
    if (c.training == TTraining::Batch) {
      TrainBatchPlain(*plain, set, o);
    } else {
      TrainOnlinePlain(*plain, set, o);
    }
    EXPECT_EQ(after, ProcessRandom().State());
    const std::vector<double> a = Weights(*fast), b = Weights(*plain);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
  }
}

// A map large enough for online steps to be shared among threads, each
// filling in the neighbourhood of its own range of units (ranges that start
// and end inside a row of the grid), and steps enough for the choice
// between sharing them and not to be tried: the plain training's weights,
// bit for bit, on any number of threads.
TEST(FastTrainingTest, OnlineStepsSharedAmongThreadsArePlain) {
  const TTrainingSet set = MakeSet(RandomPoints(600, 30, 5));
  for (const std::vector<int>& grid : {std::vector<int>{45, 31}, std::vector<int>{7, 11, 19}}) {
    for (int threads : {2, 3}) {
      SCOPED_TRACE(testing::Message() << grid.size() << "-d grid, " << threads << " threads");
      TTrainOptions o = Options(grid, TTraining::Online, TNeighbourhood::Gaussian, 6.0, 0.5, 2);
      o.threads = threads;
      auto fast = NewMap(30, grid), plain = NewMap(30, grid);
      InitLinear(*fast, set, PrincipalAxes(set));
      InitLinear(*plain, set, PrincipalAxes(set));
      const TRandom start = ProcessRandom();
      TrainOnline(*fast, set, o);
      ProcessRandom() = start;
      TrainOnlinePlain(*plain, set, o);
      const std::vector<double> a = Weights(*fast), b = Weights(*plain);
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
    }
  }
}

// The batch update forms sixteen columns at a time, then eight, for four
// units at a time: rows whose width is not a whole number of either, grids
// whose units are not a whole number of blocks, neighbourhoods with zero
// weights, and sums too large for a double (whose zero weights must be
// skipped, not multiplied) all give the plain update's bits. Rows can only
// sum beyond the largest double where they agree exactly on a huge value
// (any two different huge values are too far apart for a winner), so the
// large cases put 1e308 in every row's first column.
TEST(FastTrainingTest, BatchUpdateIsThePlainOneOnAnyWidth) {
  struct Case {
    int inputs;
    std::vector<int> grid;
    TNeighbourhood kind;
    bool huge;  // every row's first value 1e308
    int epochs;
  };
  const Case cases[] = {
      {15, {7, 5}, TNeighbourhood::Gaussian, false, 3},
      {21, {3, 3}, TNeighbourhood::Bubble, false, 3},
      {40, {6}, TNeighbourhood::Gaussian, false, 2},
      {9, {5, 2}, TNeighbourhood::Bubble, true, 1},
      {17, {4, 3}, TNeighbourhood::Gaussian, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inputs << " inputs" << (c.huge ? ", huge" : ""));
    Points points = RandomPoints(200, c.inputs, 11);
    if (c.huge)
      for (auto& row : points) row[0] = 1.0e308;
    const TTrainingSet set = MakeSet(points);
    for (int threads : {1, 2}) {
      TTrainOptions o = Options(c.grid, TTraining::Batch, c.kind, 2.0, 0.5, c.epochs);
      o.threads = threads;
      // The units start on rows spread over the set (principal axes would
      // overflow on the large values).
      int units = 1;
      for (int side : c.grid) units *= side;
      Points start;
      for (int i = 0; i < units; ++i) start.push_back(points[i * 5]);
      auto fast = MakeMap(c.grid, start), plain = MakeMap(c.grid, start);
      TrainBatch(*fast, set, o);
      TrainBatchPlain(*plain, set, o);
      const std::vector<double> a = Weights(*fast), b = Weights(*plain);
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
      if (c.huge) {
        const bool overflowed =
            std::any_of(a.begin(), a.end(), [](double w) { return !std::isfinite(w); });
        EXPECT_TRUE(overflowed) << "the case should reach sums beyond the largest double";
      }
    }
  }
}

// The vector kernels are chosen by the machine; forced onto each instruction
// set it has, batch training (its weighted sums) and online training (its
// steps and searches) still give the plain trainings' bits.
TEST(FastTrainingTest, PlainOnEveryInstructionSet) {
  const TWinnerSearch::TIsa saved = TWinnerSearch::ActiveIsa();
  const TTrainingSet set = MakeSet(RandomPoints(300, 21, 5));
  for (TWinnerSearch::TIsa isa :
       {TWinnerSearch::TIsa::Generic, TWinnerSearch::TIsa::Avx2, TWinnerSearch::TIsa::Avx512}) {
    if (!TWinnerSearch::Supported(isa)) continue;
    TWinnerSearch::UseIsa(isa);
    for (TTraining training : {TTraining::Batch, TTraining::Online}) {
      SCOPED_TRACE(testing::Message() << "instruction set " << static_cast<int>(isa) << ", "
                                      << (training == TTraining::Batch ? "batch" : "online"));
      TTrainOptions o = Options({7, 5}, training, TNeighbourhood::Gaussian, 3.0, 0.5, 3);
      o.threads = 2;
      auto fast = NewMap(21, {7, 5}), plain = NewMap(21, {7, 5});
      InitLinear(*fast, set, PrincipalAxes(set));
      InitLinear(*plain, set, PrincipalAxes(set));
      const std::uint32_t start = ProcessRandom().State();
      if (training == TTraining::Batch) {
        TrainBatch(*fast, set, o);
      } else {
        TrainOnline(*fast, set, o);
      }
      TRandom replay(start);
      ProcessRandom() = replay;
      if (training == TTraining::Batch) {
        TrainBatchPlain(*plain, set, o);
      } else {
        TrainOnlinePlain(*plain, set, o);
      }
      const std::vector<double> a = Weights(*fast), b = Weights(*plain);
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
    }
  }
  TWinnerSearch::UseIsa(saved);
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

// The rows of each cluster must win a connected patch of units (linked
// through grid neighbours) that no other cluster touches.
void ExpectClustersOnSeparatePatches(TKohonenNetwork& map, const TTrainingSet& set,
                                     const std::vector<int>& cluster, int clusters) {
  const int dims = map.numDimensions;
  auto neighbours = [&](int a, int b) {
    std::vector<int> ca(dims), cb(dims);
    map.UnitCoordinates(ca.data(), a);
    map.UnitCoordinates(cb.data(), b);
    int steps = 0;
    for (int d = 0; d < dims; ++d) steps += std::abs(ca[d] - cb[d]);
    return steps == 1;
  };
  std::vector<std::set<int>> won(clusters);
  for (int r = 0; r < set.Rows(); ++r) won[cluster[r]].insert(Nearest(map, set.Row(r)));
  std::set<int> seen;
  for (int k = 0; k < clusters; ++k) {
    SCOPED_TRACE("cluster " + std::to_string(k));
    for (int unit : won[k]) EXPECT_TRUE(seen.insert(unit).second) << "unit " << unit << " shared";
    std::set<int> patch{*won[k].begin()};
    for (bool grew = true; grew;) {
      grew = false;
      for (int a : won[k])
        for (int b : patch)
          if (!patch.count(a) && neighbours(a, b)) {
            patch.insert(a);
            grew = true;
            break;
          }
    }
    EXPECT_EQ(won[k].size(), patch.size()) << "the cluster's units are not connected";
  }
}

// Tight clusters around the given centres, one row per cluster in turn.
TTrainingSet Clusters(const Points& centres, int rows, std::vector<int>& cluster) {
  std::mt19937 gen(11);
  std::normal_distribution<double> noise(0.0, 0.05);
  Points points;
  for (int r = 0; r < rows; ++r) {
    const int k = r % static_cast<int>(centres.size());
    std::vector<double> row = centres[k];
    for (double& v : row) v += noise(gen);
    points.push_back(row);
    cluster.push_back(k);
  }
  return MakeSet(points);
}

class ConvergenceTest
    : public testing::TestWithParam<std::tuple<TTraining, TNeighbourhood, TInit>> {};

TEST_P(ConvergenceTest, EachClusterEndsOnNeighbouringUnits) {
  std::vector<int> cluster;
  const TTrainingSet set = Clusters({{0, 0, 0}, {10, 0, 1}, {0, 10, -1}, {10, 10, 0}}, 160, cluster);
  const TPrincipalAxes axes = PrincipalAxes(set);
  TTrainOptions given;
  given.grid = {6, 6};
  std::tie(given.training, given.neighbourhood, given.init) = GetParam();
  const TTrainOptions o = CompleteOptions(given, set, axes);
  auto map = NewMap(3, o.grid);
  TrainMap(*map, set, axes, o);
  ExpectClustersOnSeparatePatches(*map, set, cluster, 4);
  EXPECT_LT(MeasureMap(*map, set, 2).quantization, 0.5);
}

TEST(ConvergenceTest3D, CornersOfACubeOnAThreeDimensionalGrid) {
  Points corners;
  for (int c = 0; c < 8; ++c) corners.push_back({10.0 * (c >> 2), 10.0 * ((c >> 1) & 1), 10.0 * (c & 1)});
  std::vector<int> cluster;
  const TTrainingSet set = Clusters(corners, 240, cluster);
  const TPrincipalAxes axes = PrincipalAxes(set);
  TTrainOptions given;
  given.grid = {4, 4, 4};
  for (TTraining training : {TTraining::Batch, TTraining::Online}) {
    SCOPED_TRACE(training == TTraining::Batch ? "batch" : "online");
    given.training = training;
    const TTrainOptions o = CompleteOptions(given, set, axes);
    auto map = NewMap(3, o.grid);
    TrainMap(*map, set, axes, o);
    ExpectClustersOnSeparatePatches(*map, set, cluster, 8);
  }
}

// Cases named by their options: "BatchGaussianLinear".
std::string ConvergenceCaseName(const testing::TestParamInfo<ConvergenceTest::ParamType>& info) {
  return testing::PrintToString(std::get<0>(info.param)) +
         testing::PrintToString(std::get<1>(info.param)) +
         testing::PrintToString(std::get<2>(info.param));
}

// Batch training from random weights is left out: like any batch map it
// sometimes keeps a fold that the shrinking radius does not undo (a few
// generator states in a hundred here), which is why linear initialisation is
// the default.
INSTANTIATE_TEST_SUITE_P(
    Training, ConvergenceTest,
    testing::Values(std::tuple{TTraining::Batch, TNeighbourhood::Gaussian, TInit::Linear},
                    std::tuple{TTraining::Batch, TNeighbourhood::Bubble, TInit::Linear},
                    std::tuple{TTraining::Online, TNeighbourhood::Gaussian, TInit::Linear},
                    std::tuple{TTraining::Online, TNeighbourhood::Bubble, TInit::Linear},
                    std::tuple{TTraining::Online, TNeighbourhood::Gaussian, TInit::Random},
                    std::tuple{TTraining::Online, TNeighbourhood::Bubble, TInit::Random}),
    ConvergenceCaseName);

}  // namespace

// Rows of 2^49, 1/16 and -2^49 in turn: summed in double in row order each
// 1/16 is half an ulp of 2^49, lost to ties-to-even, and the one unit's mean
// would be 0; the exact sum keeps every one, on any number of threads and
// in the plain twin alike. (2^49 keeps the squared distances below the
// winner search's limit.)
TEST(BatchTrainingTest, UnitSumsAreExactWhateverTheThreadCount) {
  Points rows;
  for (int r = 0; r < 3000; ++r)
    rows.push_back({r % 3 == 0 ? 0x1p49 : r % 3 == 1 ? 0.0625 : -0x1p49, 0.25});
  const TTrainingSet set = MakeSet(rows);
  const TTrainOptions o = Options({1}, TTraining::Batch, TNeighbourhood::Gaussian, 1, 1, 1);
  for (int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    auto map = MakeMap({1}, {{0.0, 0.0}});
    TTrainOptions withThreads = o;
    withThreads.threads = threads;
    TrainBatch(*map, set, withThreads);
    EXPECT_EQ(62.5 / 3000.0, Unit(*map, 0)[0]);
    EXPECT_EQ(0.25, Unit(*map, 0)[1]);
  }
  auto plain = MakeMap({1}, {{0.0, 0.0}});
  TrainBatchPlain(*plain, set, o);
  EXPECT_EQ(62.5 / 3000.0, Unit(*plain, 0)[0]);
}
