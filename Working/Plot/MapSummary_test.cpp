/*
 * Checks the summary functions against a small 2 x 3 map whose distances and winners can be worked
 * out by hand. Tests start from a fresh summary, then feed it a map file's table, a table built in
 * place or rows from an in-memory source, and compare hits, labels and totals. Bad input is
 * checked by the exact message and row number of the fault.
 */
#include "MapSummary.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "Data.h"
#include "Exception.h"
#include "MapGrid.h"
#include "ParseTools.h"
#include "SvgText.h"

namespace {

// The 2 x 3 map of testdata/map_2x3.wts: input 0 is 0 1 3 / 4 5 9, input 1
// is 0.
TMapSummary Map2x3() {
  const std::unique_ptr<TKohonenNetwork> map = LoadMapFile(TESSEL_TESTDATA "/map_2x3.wts");
  return SummarizeMap(TCodebook::Read(*map, "test"));
}

// "unit: label=weight ..." for every unit with labels.
std::string LabelsText(const TMapSummary& s) {
  std::string text;
  for (std::size_t i = 0; i < s.labels.size(); ++i) {
    // Units without labels leave no trace in the text, which is why unit 3 is missing from the
    // expected string further down.
    if (s.labels[i].count == 0) continue;
    text += std::to_string(i) + ":";
    for (const TLabel& l : s.labels[i]) text += " " + *l.text + "=" + NumberText(l.weight);
    text += " ";
  }
  return text;
}

// Rows handed out from memory, as any table reader hands them.
class TRowsInMemory : public TRowSource {
 public:
  TRowsInMemory(int inputs, std::vector<TRow> rows) : inputs_(inputs), rows_(std::move(rows)) {}
  int Inputs() const override { return inputs_; }
  bool Labelled() const override { return true; }
  // Copies the row out and leaves the stored one intact, so the same rows can be read again after
  // Rewind.
  bool Next(TRow& row) override {
    if (next_ >= rows_.size()) return false;
    row.values = rows_[next_].values;
    row.labels = rows_[next_].labels;
    ++next_;
    return true;
  }
  void Rewind() override { next_ = 0; }

 private:
  int inputs_;
  std::vector<TRow> rows_;
  std::size_t next_ = 0;
};

// Without a label the row's list stays as constructed and the weight is ignored.
TRow Row(std::vector<double> values, const char* label = nullptr, double weight = 1.0) {
  TRow row;
  row.values = std::move(values);
  if (label != nullptr) row.labels = TLabelList(label, weight);
  return row;
}

TEST(MapSummary, UMatrixIsTheNeighboursMeanDistance) {
  const TMapSummary s = Map2x3();
  // Neighbours are the units beside, above and below. Unit 4 has weight 5 and neighbours 1, 4 and
  // 9, so its distances are 4, 1 and 4 and their mean is 3.
  const std::vector<double> expected = {(1 + 4) / 2.0, (1 + 2 + 4) / 3.0, (2 + 6) / 2.0,
                                        (4 + 1) / 2.0, (4 + 1 + 4) / 3.0, (6 + 4) / 2.0};
  EXPECT_EQ(expected, s.umatrix);
  EXPECT_TRUE(s.hits.empty());
  EXPECT_TRUE(s.labels.empty());
}

TEST(MapSummary, TakesLabelsAndWeightsFromAMapFile) {
  TMapSummary s = Map2x3();
  Data* table = nullptr;
  ASSERT_EQ(0, FileTools().LoadDataSet(TESSEL_TESTDATA "/map_2x3.map", &table));
  // The loader hands back a raw pointer; this owner frees the table when the test ends.
  const std::unique_ptr<Data> owned(table);
  TakeMapTable(s, *table);
  EXPECT_EQ("0: cat=2 1: cat=1 dog=3 2: dog=1 4: a%26b%3Cc%22=1 5: dog=0.5 ", LabelsText(s));
  // Hits are summed label weights here: unit 1 has cat 1 and dog 3, hence 4, and unit 3 has no
  // labels, hence 0.
  EXPECT_EQ((std::vector<double>{2, 4, 1, 0, 1, 0.5}), s.hits);
  EXPECT_FALSE(s.hitsCountRows);
  // Over the map, cat is 2 + 1 = 3 and dog is 3 + 1 + 0.5 = 4.5; cat comes first because unit 0
  // carries it.
  const std::vector<TLabel> totals = LabelTotals(s);
  ASSERT_EQ(3u, totals.size());
  EXPECT_EQ("cat", *totals[0].text);
  EXPECT_EQ(3.0, totals[0].weight);
  EXPECT_EQ("dog", *totals[1].text);
  EXPECT_EQ(4.5, totals[1].weight);
  EXPECT_EQ(1, DominantLabel(s.labels[1]));
  EXPECT_EQ(-1, DominantLabel(s.labels[3]));
}

TEST(MapSummary, RefusesAMapFileOfAnotherMap) {
  struct Case {
    const char* name;
    int rows, inputs;
    bool labels;
    std::vector<double> coordinates;  // row after row
    const char* message;
    long long row;
  };
  // The coordinates a matching table would hold, two per unit in unit order; some cases reuse or
  // shorten them.
  const std::vector<double> right = {0, 0, 0, 1, 0, 2, 1, 0, 1, 1, 1, 2};
  // The transposed grid has the right number of rows and coordinates, so only the comparison of
  // coordinates can catch it, first at unit 2, which is row 3. The half step shows that 1.5 is not
  // cut down to 1.
  const Case cases[] = {
      {"three coordinates", 6, 3, true, std::vector<double>(18, 0.0),
       "its rows hold 3 coordinates, the map's grid has 2 dimensions", 0},
      {"too few rows", 5, 2, true, std::vector<double>(right.begin(), right.end() - 2),
       "it has 5 rows, the map 6 units", 0},
      {"no labels", 6, 2, false, right,
       "it keeps no labels: its header does not say [ExpectedOutputs = Labels]", 0},
      {"transposed grid",
       6,
       2,
       true,
       {0, 0, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1},
       "unit 2 of the map lies at 0 2, the row says 1 0",
       3},
      {"half a step",
       6,
       2,
       true,
       {0, 0, 0, 1, 0, 2, 1, 0, 1, 1.5, 1, 2},
       "unit 4 of the map lies at 1 1, the row says 1 1.5",
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data table(c.rows, c.inputs, 0, c.labels);
    // Coordinate k of row r is element r * inputs + k of the flat list.
    for (int r = 0; r < c.rows; ++r)
      for (int k = 0; k < c.inputs; ++k)
        table.SetInputDatum(r, k, c.coordinates[static_cast<std::size_t>(r * c.inputs + k)]);
    TMapSummary s = Map2x3();
    try {
      TakeMapTable(s, table);
      ADD_FAILURE() << "no fault";
    } catch (const TSummaryFault& f) {
      EXPECT_EQ(c.message, f.message);
      EXPECT_EQ(c.row, f.row);
    }
    // A refused table must not leave labels behind, even when the rows before the faulty one
    // matched.
    EXPECT_TRUE(s.labels.empty());
  }
}

// Every row lands on the unit the plain loop picks, counts one hit there and
// adds its first label; a row without labels still counts.
TEST(MapSummary, ProjectsRowsOntoThePlainLoopsWinner) {
  TMapSummary s = Map2x3();
  std::vector<TRow> rows;
  // Includes ties, which must go to the same unit as in the plain loop: 0.5 lies midway between
  // weights 0 and 1, 2.0 between 1 and 3, 3.5 between 3 and 4, 7.0 between 5 and 9. The first and
  // last sizes lie outside the map's range.
  const double size[] = {-1.0, 0.5, 0.9, 2.0, 2.0, 3.5, 4.6, 7.0, 8.9, 100.0};
  for (int r = 0; r < 10; ++r) {
    // Labels cycle through "three", "one" and none, with weights that differ from row to row so
    // that a misplaced label shows in the sums. The second input is 0 in every unit, so it does
    // not change which one is nearest.
    rows.push_back(Row({size[r], 0.25 * r},
                       r % 3 == 0   ? "three"
                       : r % 3 == 1 ? "one"
                                    : nullptr,
                       0.5 + r));
    if (r == 4) rows.back().labels.AddLabel("second", 100.0);  // not the first: left out
  }
  // The source gets a copy, because the expected values are computed from the same rows below.
  TRowsInMemory source(2, rows);
  EXPECT_EQ(10, ProjectRows(s, source, true));
  std::vector<double> hits(6, 0.0);
  // Built with TLabelList's own AddLabel, so the expected lists do not depend on the gatherer
  // under test.
  TLabelList expected[6];
  for (const TRow& row : rows) {
    const int unit = s.codebook.Winner(row.values.data());
    hits[static_cast<std::size_t>(unit)] += 1;
    if (row.labels.count > 0)
      expected[unit].AddLabel(row.labels.labels[0].Text(), row.labels.labels[0].weight);
  }
  EXPECT_EQ(hits, s.hits);
  EXPECT_TRUE(s.hitsCountRows);
  ASSERT_EQ(6u, s.labels.size());
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(expected[i].count, s.labels[i].count) << i;
    for (int k = 0; k < expected[i].count; ++k) {
      EXPECT_EQ(*expected[i].labels[k].text, *s.labels[i].labels[k].text);
      EXPECT_EQ(expected[i].labels[k].weight, s.labels[i].labels[k].weight);
    }
  }

  TMapSummary unlabelled = Map2x3();
  // The first projection read the source to its end; without this the second would see no rows.
  source.Rewind();
  ProjectRows(unlabelled, source, false);
  EXPECT_EQ(hits, unlabelled.hits);
  EXPECT_TRUE(unlabelled.labels.empty());
}

TEST(MapSummary, RefusesRowsTheMapCannotTake) {
  struct Case {
    const char* name;
    int inputs;
    std::vector<TRow> rows;
    const char* message;
    long long row;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A wrong number of inputs is found before any row is read, hence row 0. The other faults name
  // the bad row, counting the good ones before it. 1e200 is finite and passes the first check, but
  // no unit is near enough.
  const Case cases[] = {
      {"three inputs", 3, {Row({1, 2, 3})}, "its rows have 3 inputs, the map takes 2", 0},
      {"infinite",
       2,
       {Row({1, 0}), Row({inf, 0})},
       "it holds a value that is not a finite number",
       2},
      {"not a number",
       2,
       {Row({1, 0}), Row({2, 0}), Row({0, nan})},
       "it holds a value that is not a finite number",
       3},
      {"too far", 2, {Row({1e200, 0})}, "no unit of the map is nearer to it than 1e30", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMapSummary s = Map2x3();
    TRowsInMemory source(c.inputs, c.rows);
    try {
      ProjectRows(s, source, true);
      ADD_FAILURE() << "no fault";
    } catch (const TSummaryFault& f) {
      EXPECT_EQ(c.message, f.message);
      EXPECT_EQ(c.row, f.row);
    }
  }
}

// Many distinct labels on one unit: gathered in linear time, first come
// first listed.
TEST(MapSummary, GathersManyDistinctLabels) {
  TMapSummary s = Map2x3();
  std::vector<TRow> rows;
  // The 20000 rows carry 10000 texts twice each, and all lie exactly on unit 0's weights. The
  // second round must add to the existing entries, so the count stays 10000 and a label's weight
  // becomes 2.
  for (int r = 0; r < 20000; ++r)
    rows.push_back(Row({0, 0}, ("l" + std::to_string(r % 10000)).c_str()));
  TRowsInMemory source(2, std::move(rows));
  ProjectRows(s, source, true);
  ASSERT_EQ(10000, s.labels[0].count);
  EXPECT_EQ("l0", *s.labels[0].labels[0].text);
  EXPECT_EQ("l9999", *s.labels[0].labels[9999].text);
  EXPECT_EQ(2.0, s.labels[0].labels[9999].weight);
  EXPECT_EQ(10000u, LabelTotals(s).size());
}

}  // namespace
