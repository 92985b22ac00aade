/*
 * Tests maps from loading to map files against values worked out independently in the test. The
 * fixture loads the example map and table afresh for each test, and BestTwo finds winners by plain
 * search, which the winner and error tests take as their reference. Later tests cover labels per
 * unit, saving and loading back, exact refusal messages, file faults and the assertion on a
 * moved-from map.
 */
#include <tessel/Map.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tessel/Error.h>
#include <tessel/Table.h>

namespace {

// Binary mode keeps line ends as they are, so comparisons are byte for byte. A file that cannot be
// opened reads as an empty string.
std::string ReadFileText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ScratchFile(const std::string& name) {
  return testing::TempDir() + "api_test_" + name;
}

double SquaredDistance(const double* a, const double* b, std::size_t n) {
  double sum = 0;
  for (std::size_t k = 0; k < n; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return sum;
}

// The example map in its three formats holds the same weights, 3 inputs on
// a grid of 3 rows and 4 columns; labels.dat holds colours to map onto it.
class MapTest : public testing::Test {
 protected:
  const tessel::Map map = tessel::Map::Load(TESSEL_EXAMPLES "/map.wts");
  const tessel::Table table = tessel::ReadTable(TESSEL_EXAMPLES "/labels.dat");

  // The nearest unit, the lower index on ties, and the runner-up.
  std::pair<int, int> BestTwo(const double* row) const {
    const std::vector<double> weights = map.Weights();
    int best = -1, second = -1;
    double bestDistance = 0, secondDistance = 0;
    for (int unit = 0; unit < map.Units(); ++unit) {
      const double d = SquaredDistance(row, &weights[unit * 3u], 3);
      // A new best pushes the old one down to second, and the strict comparison leaves a tie with
      // the lower index. Distances 5, 3, 4 make unit 0 best, then unit 1 best with 0 second, then
      // unit 2 second. The -1 marks let the first two units in whatever their distance.
      if (best < 0 || d < bestDistance) {
        second = best, secondDistance = bestDistance;
        best = unit, bestDistance = d;
      } else if (second < 0 || d < secondDistance) {
        second = unit, secondDistance = d;
      }
    }
    return {best, second};
  }
};

TEST_F(MapTest, LoadsEveryMapFormatToTheSameMap) {
  EXPECT_EQ(3, map.Inputs());
  EXPECT_EQ(12, map.Units());
  EXPECT_EQ((std::vector<int>{3, 4}), map.Grid());
  const std::vector<double> weights = map.Weights();
  ASSERT_EQ(36u, weights.size());
  // Values 3 to 5 are the three inputs of unit 1, which fixes the order as unit by unit.
  EXPECT_EQ((std::vector<double>{0.3, 0, 0.6}), std::vector<double>(&weights[3], &weights[6]));
  for (const char* file : {TESSEL_TESTDATA "/colours.cod", TESSEL_TESTDATA "/colours.wts"}) {
    SCOPED_TRACE(file);
    const tessel::Map other = tessel::Map::Load(file);
    EXPECT_EQ(map.Grid(), other.Grid());
    // Compared exactly, so the formats must yield the same doubles and not just close ones.
    EXPECT_EQ(weights, other.Weights());
  }
}

TEST_F(MapTest, WinnersAreTheNearestUnitsForAnyThreadCount) {
  const std::vector<int> winners = map.Winners(table.View());
  ASSERT_EQ(table.rows, winners.size());
  for (std::size_t r = 0; r < table.rows; ++r)
    EXPECT_EQ(BestTwo(&table.values[r * 3]).first, winners[r]) << "row " << r;
  // The thread count may change the speed but not the result; 64 is more threads than the table
  // has rows.
  for (int threads : {1, 3, 64}) EXPECT_EQ(winners, map.Winners(table.View(), threads));
  std::vector<int> hits(12, 0);
  for (int w : winners) ++hits[static_cast<std::size_t>(w)];
  EXPECT_EQ(hits, map.Hits(table.View()));
  // A null pointer is accepted when the row count is 0, and the result still has one zero per
  // unit.
  EXPECT_EQ(std::vector<int>(12, 0), map.Hits(tessel::Rows(nullptr, 0, 3)));
}

TEST_F(MapTest, MeasuresAreThoseOfTheNearestUnits) {
  const std::vector<double> weights = map.Weights();
  double distances = 0;
  int apart = 0;
  for (std::size_t r = 0; r < table.rows; ++r) {
    const auto [best, second] = BestTwo(&table.values[r * 3]);
    distances += std::sqrt(SquaredDistance(&table.values[r * 3], &weights[best * 3u], 3));
    const std::vector<int> a = map.Coordinates(best), b = map.Coordinates(second);
    // On this rectangular grid two units are neighbours when their coordinates differ by 1 in
    // total. Units 0 and 5 lie at (0, 0) and (1, 1), which makes 2, so a row with those as its
    // best two counts as apart.
    if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) != 1) ++apart;
  }
  // Both measures are means over the table's 10 rows, the first of plain distances and not of
  // squared ones.
  EXPECT_DOUBLE_EQ(distances / 10, map.QuantizationError(table.View()));
  EXPECT_DOUBLE_EQ(apart / 10.0, map.TopographicError(table.View()));
  // Without rows the mean is 0 rather than a division by zero.
  EXPECT_EQ(0.0, map.QuantizationError(tessel::Rows(nullptr, 0, 3)));
}

TEST_F(MapTest, CoordinatesRunTheLastFastestAndTheUMatrixAveragesNeighbours) {
  // With 4 columns, unit 6 lies at row 6 / 4 = 1 and column 6 % 4 = 2.
  for (int unit = 0; unit < 12; ++unit)
    EXPECT_EQ((std::vector<int>{unit / 4, unit % 4}), map.Coordinates(unit));
  const std::vector<double> weights = map.Weights();
  const auto distance = [&](int a, int b) {
    return std::sqrt(SquaredDistance(&weights[a * 3u], &weights[b * 3u], 3));
  };
  const std::vector<double> umatrix = map.UMatrix();
  ASSERT_EQ(12u, umatrix.size());
  // Unit 0 is a corner with two neighbours, 4 below and 1 to the right; unit 5 at (1, 1) lies
  // inside and has four.
  EXPECT_DOUBLE_EQ((distance(0, 4) + distance(0, 1)) / 2, umatrix[0]);
  EXPECT_DOUBLE_EQ((distance(5, 1) + distance(5, 9) + distance(5, 4) + distance(5, 6)) / 4,
                   umatrix[5]);
}

TEST_F(MapTest, MapFileIsTesselsForEveryFormat) {
  for (const char* file : {TESSEL_EXAMPLES "/map.wts", TESSEL_TESTDATA "/colours.cod"}) {
    SCOPED_TRACE(file);
    const tessel::MapFile mapFile =
        tessel::Map::Load(file).BuildMapFile(table.View(), table.labels);
    const std::string out = ScratchFile("example.map");
    mapFile.Save(out);
    // Both map formats must give the same bytes as the reference file, so a change in how numbers
    // or labels are written shows up here.
    EXPECT_EQ(ReadFileText(TESSEL_MAP_GOLDEN), ReadFileText(out));
    std::remove(out.c_str());
  }
}

TEST_F(MapTest, MapFileSumsTheFirstLabelOfEachRowPerUnit) {
  const std::vector<double> rows{0, 0, 1, 0, 0, 0.9, 1, 1, 0};  // units 0, 0 and 11
  const tessel::MapFile mapFile = map.BuildMapFile(
      tessel::Rows(rows, 3), {{{"blue", 1}}, {{"blue", 0.5}, {"navy", 1}}, {{"yellow", 2}}});
  ASSERT_EQ(12, mapFile.Units());
  const std::vector<tessel::Label> first = mapFile.UnitLabels(0);
  // Blue sums to 1 + 0.5 = 1.5 over the two rows of unit 0. Navy is the second label of its row
  // and does not count, so one label is left.
  ASSERT_EQ(1u, first.size());
  EXPECT_EQ("blue", first[0].text);
  EXPECT_EQ(1.5, first[0].weight);
  // No row falls on unit 1, so it has no labels; unit 12 below is one past the last and is refused
  // instead.
  EXPECT_TRUE(mapFile.UnitLabels(1).empty());
  ASSERT_EQ(1u, mapFile.UnitLabels(11).size());
  EXPECT_EQ(2.0, mapFile.UnitLabels(11)[0].weight);
  EXPECT_THROW(mapFile.UnitLabels(12), tessel::Error);
}

TEST_F(MapTest, MadeFromWeightsItSavesAndLoadsBack) {
  tessel::Map made(map.Weights(), {3, 4});
  EXPECT_EQ(map.Winners(table.View()), made.Winners(table.View()));
  const std::string out = ScratchFile("made.wts");
  made.Save(out);
  tessel::Map moved = tessel::Map::Load(out);
  // The file can go before the map is used, as loading has read it completely.
  std::remove(out.c_str());
  made = std::move(moved);
  // Equality is exact: the saved text must read back to the same doubles, and move assignment must
  // replace the whole map.
  EXPECT_EQ(map.Weights(), made.Weights());
  EXPECT_EQ(map.Grid(), made.Grid());
}

TEST_F(MapTest, BadValuesAreRefusedWithTheRowAtFault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> rows{0, 0, 1, 0, nan, 1, 0, 0, 1};
  const std::vector<double> far{1e200, 0, 0};
  const std::vector<double> two{0, 0};
  // The row is -1 where the fault belongs to the call as a whole and not to one row.
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
    long long row;
  };
  // The value 1e200 is finite, so it passes the first check, but its square overflows and no unit
  // comes within the limit. The case with too few label lists also has a nan among its rows, yet
  // the list count is what gets reported, so that check must stay ahead of the one on values.
  const Case cases[] = {
      {"nan", [&] { map.Winners(tessel::Rows(rows, 3)); },
       "rows[1] holds a value that is not a finite number", 1},
      {"far", [&] { map.Winners(tessel::Rows(far, 3)); },
       "rows[0] lies too far from every unit: no unit is nearer than the winner rule's limit of 1e30", 0},
      {"inputs", [&] { map.Hits(tessel::Rows(two, 2)); }, "rows has 2 columns, the map takes 3 inputs", -1},
      {"nan measured", [&] { map.TopographicError(tessel::Rows(rows, 3)); },
       "rows[1] holds a value that is not a finite number", 1},
      {"null", [&] { map.Winners(tessel::Rows(nullptr, 2, 3)); }, "rows holds no values for its 2 rows", -1},
      {"threads", [&] { map.Winners(tessel::Rows(two, 1), -1); },
       "threads must be from 0 (the default) to 1024, not -1", -1},
      {"unit", [&] { map.Coordinates(-1); }, "unit -1 is not a unit of the map (0 to 11)", -1},
      {"lists", [&] { map.BuildMapFile(tessel::Rows(rows, 3), {{}}); }, "labels holds 1 lists for 3 rows", -1},
      {"label", [&] { map.BuildMapFile(tessel::Rows(two, 1), {{}, {{"a b", 1}}}); },
       "labels[1]: \"a b\" is not a label of a data set file: one word of the characters ! to ~ other than , [ ] / * = < >", 1},
      {"grid", [&] { tessel::Map(std::vector<double>(36, 0.0), {3, 5}); },
       "weights holds 36 values, not the same number of inputs for each of the grid's 15 units", -1},
      {"no grid", [&] { tessel::Map(std::vector<double>(36, 0.0), {}); },
       "grid must have from 1 to 64 dimensions", -1},
      {"weights", [&] { tessel::Map(std::vector<double>{0, nan}, {2}); },
       "weights[1] holds a value that is not a finite number", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const tessel::Error& e) {
      EXPECT_STREQ(c.message, e.what());
      EXPECT_EQ(c.row, e.Row());
      // These calls name no file, so the error must not carry one.
      EXPECT_EQ("", e.File());
    }
  }
}

TEST(MapFileErrorTest, FilesItCannotReadOrWriteNameTheFile) {
  // One file is missing, one is a broken map, and one is not a map that can be loaded; the same
  // rule for naming the file holds for the three.
  const std::string files[] = {TESSEL_TESTDATA "/missing.wts", TESSEL_TESTDATA "/malformed.cod",
                               TESSEL_TESTDATA "/malformed.dat"};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    try {
      tessel::Map::Load(file);
      ADD_FAILURE() << "no error";
    } catch (const tessel::Error& e) {
      EXPECT_EQ(file, e.File());
      // Position 0 means that the message itself starts with the file name, for callers who show
      // nothing but what().
      EXPECT_EQ(0u, std::string(e.what()).find(file)) << e.what();
    }
  }
  try {
    tessel::Map::Load(TESSEL_TESTDATA "/malformed.cod");
    ADD_FAILURE() << "no error";
  } catch (const tessel::Error& e) {
    EXPECT_STREQ(TESSEL_TESTDATA "/malformed.cod, line 3, column 2: \"zero\" is not a finite number",
                 e.what());
    EXPECT_EQ(3, e.Line());
    EXPECT_EQ(2, e.Column());  // the second value on the line
  }
  const tessel::Map map = tessel::Map::Load(TESSEL_TESTDATA "/colours.cod");
  // Saving does not create the missing folder, so opening the file fails and the error names the
  // path given.
  const std::string folder = TESSEL_TESTDATA "/no such folder/map.wts";
  try {
    map.Save(folder);
    ADD_FAILURE() << "no error";
  } catch (const tessel::Error& e) {
    EXPECT_EQ(folder, e.File());
  }
}

TEST(MapDeathTest, AMovedFromMapAsserts) {
  tessel::Map map = tessel::Map::Load(TESSEL_TESTDATA "/colours.cod");
  const tessel::Map taken = std::move(map);
  EXPECT_EQ(12, taken.Units());
  // EXPECT_EXIT runs the call in a child process, so the failed assertion ends that process with
  // code 3 and not the test run.
  EXPECT_EXIT(static_cast<void>(map.Units()), testing::ExitedWithCode(3),  // NOLINT(bugprone-use-after-move)
              "Assertion failed: impl != nullptr");
}

}  // namespace
