#include "ArrayAnswers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ArrayMap.h"
#include "GridTopology.h"
#include "Random.h"
#include "TestFiles.h"

namespace {

std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const TArrayError& e) {
    return e.message;
  } catch (const TArrayFileError& e) {
    return "file: " + e.message;
  }
  return "no error";
}

// A 5 x 4 map on two inputs whose units repeat in pairs (2k and 2k + 1 are
// equal), so every winner is a tie and every second its twin.
TArrayMap TiedMap() {
  std::vector<double> weights;
  for (int unit = 0; unit < 20; ++unit) {
    weights.push_back(unit / 2 % 5);
    weights.push_back(unit / 10 * 0.75);
  }
  return TArrayMap(20, 2, weights.data(), {5, 4});
}

std::vector<double> LatticeRows(int rows) {
  TRandom random(ProcessRandom().State());
  std::vector<double> values;
  for (int r = 0; r < rows; ++r) {
    values.push_back((random.Next() % 24) * 0.25 - 0.5);
    values.push_back((random.Next() % 8) * 0.25 - 0.5);
  }
  return values;
}

bool SameAnswer(const TRowAnswer& a, const TRowAnswer& b) {
  return a.unit == b.unit && a.distance == b.distance && a.second == b.second &&
         a.secondDistance == b.secondDistance && a.neighbours == b.neighbours;
}

// Every row lands in its own slot whatever the runs: the answers on 2 and 4
// threads are those on 1, which are the plain loop's winner, distance and
// twin (the higher unit of the tied pair is always second).
TEST(ArrayAnswersTest, AnswersAreTheSameOnAnyNumberOfThreads) {
  const TArrayMap map = TiedMap();
  const int rows = 20000;  // runs on four threads
  const std::vector<double> values = LatticeRows(rows);
  const TRowBlock block{values.data(), rows, 2};
  std::vector<TRowAnswer> one(rows);
  map.Answers(block, true, one.data(), 1);
  for (int r = 0; r < rows; ++r) {
    const double* row = block.Row(r);
    const int unit = map.Codebook().Winner(row);
    const double* w = map.Codebook().Unit(unit);
    const double sum = (row[0] - w[0]) * (row[0] - w[0]) + (row[1] - w[1]) * (row[1] - w[1]);
    ASSERT_EQ(unit, one[r].unit) << "row " << r;
    ASSERT_EQ(std::sqrt(sum), one[r].distance) << "row " << r;
    ASSERT_EQ(unit + 1, one[r].second) << "row " << r;
    ASSERT_EQ(one[r].distance, one[r].secondDistance) << "row " << r;
    ASSERT_TRUE(one[r].neighbours) << "row " << r;  // twins sit side by side in a row of 4
  }
  for (int threads : {2, 4}) {
    std::vector<TRowAnswer> many(rows);
    map.Answers(block, true, many.data(), threads);
    for (int r = 0; r < rows; ++r)
      ASSERT_TRUE(SameAnswer(one[r], many[r])) << threads << " threads, row " << r;
  }
  std::vector<TRowAnswer> first(rows);
  map.Answers(block, false, first.data(), 4);
  for (int r = 0; r < rows; ++r) ASSERT_EQ(-1, first[r].second) << "row " << r;
}

TEST(ArrayAnswersTest, TheFirstRowAtFaultIsNamedAsWinnersNamesIt) {
  const TArrayMap map = TiedMap();
  std::vector<double> values = LatticeRows(20000);
  values[2 * 9000 + 1] = 1e200;
  std::vector<TRowAnswer> answers(20000);
  std::vector<int> winners(20000);
  const TRowBlock block{values.data(), 20000, 2};
  const auto answer = [&] { map.Answers(block, true, answers.data(), 4); };
  EXPECT_EQ(
      "X[9000] lies too far from every unit: no unit is nearer than the winner rule's limit of "
      "1e30",
      ErrorOf(answer));
  values[2 * 15000] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ("X[15000] holds a value that is not a finite number", ErrorOf(answer));
  EXPECT_EQ("X has 3 columns, the map takes 2 inputs", ErrorOf([&] {
              map.Answers(TRowBlock{values.data(), 2, 3}, false, answers.data(), 1);
            }));
}

// One input on a 1 x 4 map, units at 0, 1, 2 and 3. Unit 0 holds a tie
// (the first label wins), units 1 and 3 are empty (3 has only weightless
// labels) and unit 2 predicts c with 3 of its 4. Unit 1 is as near to 0 as
// to 2 on the grid: the lower unit gives its label; unit 3 takes unit 2's.
TEST(ArrayAnswersTest, RowsPredictTheLabelOfTheirUnit) {
  const std::vector<double> w{0, 1, 2, 3};
  const TArrayMap map(4, 1, w.data(), {1, 4});
  std::vector<TLabelList> labels(4);
  labels[0] = TLabelList(std::vector<TLabel>{{"a", 1.0}, {"b", 1.0}});
  labels[2] = TLabelList(std::vector<TLabel>{{"c", 3.0}, {"a", 1.0}});
  labels[3] = TLabelList(std::vector<TLabel>{{"d", 0.0}});
  const std::vector<double> rows{0.1, 1.1, 1.9, 3.5};
  struct Case {
    TEmptyUnits empty;
    std::vector<std::string> predicted;  // "-" for nothing
    std::vector<double> shares;
    std::vector<int> from;
  };
  const Case cases[] = {
      {TEmptyUnits::None, {"a", "-", "c", "-"}, {0.5, 0, 0.75, 0}, {0, -1, 2, -1}},
      {TEmptyUnits::Nearest, {"a", "a", "c", "c"}, {0.5, 0.5, 0.75, 0.75}, {0, 0, 2, 2}},
  };
  for (const Case& c : cases) {
    const TUnitPredictions units = ArrayPredictions(map, labels, c.empty);
    std::vector<TUnitPrediction> got(4);
    PredictRows(map, units, {rows.data(), 4, 1}, 2, got.data());
    for (int r = 0; r < 4; ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(c.predicted[r], got[r].label < 0 ? "-" : units.Labels()[got[r].label]);
      EXPECT_EQ(c.from[r], got[r].from);
      if (got[r].label >= 0) {
        EXPECT_EQ(c.shares[r], got[r].share);
      }
    }
  }
  labels.pop_back();
  EXPECT_EQ("map has 3 entries, the map has 4 units",
            ErrorOf([&] { ArrayPredictions(map, labels, TEmptyUnits::None); }));
}

// The colours' map file (3 x 4 units) read for maps it was not written for.
TEST(ArrayAnswersTest, AMapFileOfAnotherMapIsRefusedNamingTheFile) {
  const std::string file = TempPath("colours.map");
  const TRun tessel =
      RunProgram(TESSEL_EXE, {TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", file});
  ASSERT_EQ(0, tessel.status) << tessel.err;
  const std::vector<double> w(12, 0.5);
  const TArrayMap colours = TArrayMap::Load(TESSEL_EXAMPLES "/map.wts");
  ASSERT_EQ(12u, ReadArrayMapLabels(file, colours).size());
  struct Case {
    std::vector<long long> grid;
    std::string message;
  };
  const Case cases[] = {
      {{4, 3}, "row 4 is at 0 3, where unit 3 of the map lies at 1 0"},
      {{2, 4}, "it has 12 rows, the map 8 units"},
      {{12}, "its rows hold 2 coordinates, the map's grid has 1 dimensions"},
  };
  for (const Case& c : cases) {
    const TArrayMap map(static_cast<int>(c.grid.size() == 1 ? 12 : c.grid[0] * c.grid[1]), 1,
                        w.data(), c.grid);
    EXPECT_EQ("file: " + file + ": " + c.message, ErrorOf([&] { ReadArrayMapLabels(file, map); }));
  }
  WriteFileText(file,
                "[DataSet] [Rows = 1] [Inputs = 2] [ExpectedOutputs = Labels]\n[Data]\n0 x []\n");
  EXPECT_EQ("file: " + file + ", line 3: number-expected",
            ErrorOf([&] { ReadArrayMapLabels(file, colours); }));
  std::remove(file.c_str());
}

// Two groups of three units far apart on a 2 x 3 map: the count chosen is
// two, and a cut outside 1 .. 6 is refused with the clustering's reason.
TEST(ArrayAnswersTest, ClustersOfTwoObviousGroups) {
  const std::vector<double> w{0, 0.1, 10, 0.2, 0.3, 10.1};
  const TArrayMap map(6, 1, w.data(), {2, 3});
  EXPECT_EQ((std::vector<int>{0, 0, 1, 0, 0, 1}), ClusterArrayMap(map, std::nullopt));
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0}), ClusterArrayMap(map, 1));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), ClusterArrayMap(map, 6));
  for (int k : {0, 7})
    EXPECT_EQ(
        "cannot cut a map of 6 units into " + std::to_string(k) + " clusters: a cut gives 1 to 6",
        ErrorOf([&] { ClusterArrayMap(map, k); }));
}

}  // namespace
