/*
 * Checks the text of the three layouts against lines worked out by hand. The fixture builds a
 * small codebook and a winner search over it, answers four fixed rows and joins Head and the
 * appended lines into one string, which the tests compare whole. Separate tests cover a map of one
 * row, the columns a layout refuses and the assertion on an answer without a unit. The expected
 * texts hang together with the fixture's weights and rows, so a change to either changes most of
 * them.
 */
#include "AnswerFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MapGrid.h"
#include "WinnerSearch.h"

namespace {

// A 2 x 2 map worked by hand: units 0 (0,0), 1 (4,0), 2 (0,3), 3 (1,1) at
// grid places (0,0), (0,1), (1,0), (1,1). Unit 3 sits next to unit 0 in
// input space but across the diagonal on the grid.
class AnswerLinesTest : public testing::Test {
 protected:
  AnswerLinesTest() : codebook_(MakeCodebook()), search_(codebook_) {}

  // The network is destroyed when this returns, so the tests work from the codebook alone.
  static TCodebook MakeCodebook() {
    const std::unique_ptr<TKohonenNetwork> map = NewGridMap(2, 2, 2, 0);
    const double w[4][2] = {{0, 0}, {4, 0}, {0, 3}, {1, 1}};
    for (int u = 0; u < 4; ++u)
      for (int j = 0; j < 2; ++j) SetUnitWeight(*map, u, j, w[u][j]);
    return TCodebook::Read(*map, "test");
  }

  // The labels of a map file: a tie (a=2, b=2), a single label, an empty
  // unit, and a clear winner (c of weight 3 against a of 1).
  static std::vector<TLabelList> UnitLabels() {
    std::vector<TLabelList> labels(4);
    labels[0] = TLabelList("a", 2.0);
    labels[0].AddLabel("b", 2.0);
    labels[1] = TLabelList("b", 3.0);
    labels[3] = TLabelList("a", 1.0);
    labels[3].AddLabel("c", 3.0);
    return labels;
  }

  // The rows (0,0), (1,0) (a tie of units 0 and 3), (4,3), (0,3).
  std::vector<TRowAnswer> Answers(bool second) const {
    // The winners are units 0, 0, 1 and 2, at distances 0, 1, 3 and 0. The expected texts of the
    // fixture's tests rest on these four.
    static const double rows[4][2] = {{0, 0}, {1, 0}, {4, 3}, {0, 3}};
    const double* pointers[4] = {rows[0], rows[1], rows[2], rows[3]};
    std::vector<TRowAnswer> answers(4);
    AnswerRows(codebook_, search_, pointers, 4, second, answers.data());
    return answers;
  }

  // `second` should match the columns the lines were built with, because it decides whether the
  // search is asked for the second unit. `keys` and `labels`, when given, hold one entry per row,
  // not per unit, and need four of them.
  std::string Write(const TAnswerLines& lines, bool second, const std::vector<std::string>& keys = {},
                    const std::vector<TLabelList>* labels = nullptr) const {
    std::string text = lines.Head(4);
    const std::vector<TRowAnswer> answers = Answers(second);
    for (std::size_t r = 0; r < answers.size(); ++r)
      lines.Append(text, static_cast<long long>(r) + 1, keys.empty() ? "" : keys[r], answers[r],
                   labels ? &(*labels)[r] : nullptr);
    return text;
  }

  // Declared before search_, which is built from it: members are initialised in the order of their
  // declaration.
  TCodebook codebook_;
  TWinnerSearch search_;
};

TEST_F(AnswerLinesTest, CsvGivesWinnersSecondsAndPredictionsWorkedByHand) {
  // The two differ only in what unit 2, the one without labels, predicts. Row 4 is won by that
  // unit, so it is the row where the expected texts part.
  const TUnitPredictions none(codebook_, UnitLabels(), TEmptyUnits::None);
  const TUnitPredictions nearest(codebook_, UnitLabels(), TEmptyUnits::Nearest);
  const std::vector<int> clusters = {0, 1, 0, 1};
  struct Case {
    const char* name;
    TAnswerColumns columns;
    const char* expected;
  };
  TAnswerColumns plain, second, predicted, filled, clustered;
  second.second = true;
  predicted.predictions = &none;
  filled.predictions = &nearest;
  clustered.clusters = &clusters;
  // Row 3, (4,3), is 3 from unit 1 and the root of 13, 3.60555, from unit 3; these lie side by
  // side on the grid, so neighbours is 1. The share is the label's part of the unit's weight: a
  // has 2 of 4 in unit 0, giving 0.5, and b has 3 of 3 in unit 1, giving 1. Unit 3 wins no row, so
  // its label c does not appear.
  const Case cases[] = {
      {"plain", plain,
       "row,unit,unit_row,unit_column,distance\n"
       "1,0,0,0,0\n2,0,0,0,1\n3,1,0,1,3\n4,2,1,0,0\n"},
      // Row 2 ties units 0 and 3: the lower wins, the other is second. Unit 3
      // is diagonal to unit 0 on the grid, so they are not neighbours.
      {"second", second,
       "row,unit,unit_row,unit_column,distance,second_unit,second_distance,neighbours\n"
       "1,0,0,0,0,3,1.4142135623730951,0\n2,0,0,0,1,3,1,0\n3,1,0,1,3,3,3.605551275463989,1\n"
       "4,2,1,0,0,3,2.23606797749979,1\n"},
      // Unit 0's tie goes to a, the first in its list; unit 2 is empty.
      {"predicted", predicted,
       "row,unit,unit_row,unit_column,distance,label,share\n"
       "1,0,0,0,0,a,0.5\n2,0,0,0,1,a,0.5\n3,1,0,1,3,b,1\n4,2,1,0,0,,\n"},
      // Unit 2's nearest on the grid are units 0 and 3 at 1: the lower gives.
      {"empty nearest", filled,
       "row,unit,unit_row,unit_column,distance,label,share\n"
       "1,0,0,0,0,a,0.5\n2,0,0,0,1,a,0.5\n3,1,0,1,3,b,1\n4,2,1,0,0,a,0.5\n"},
      {"clusters", clustered,
       "row,unit,unit_row,unit_column,distance,cluster\n"
       "1,0,0,0,0,0\n2,0,0,0,1,0\n3,1,0,1,3,1\n4,2,1,0,0,0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TAnswerLines lines(codebook_, TAnswerFormat::Csv, c.columns);
    EXPECT_EQ(c.expected, Write(lines, c.columns.second));
  }
}

// The CSV keys cover what forces quotes: a comma, a leading blank, and a quote, which is also
// doubled. The header name takes the same path, so its comma puts it in quotes too.
TEST_F(AnswerLinesTest, KeysTakeThePlaceOfRowNumbers) {
  TAnswerColumns keyed;
  keyed.keyed = true;
  keyed.keyName = "id, first";
  const TAnswerLines csv(codebook_, TAnswerFormat::Csv, keyed);
  EXPECT_EQ("\"id, first\",unit,unit_row,unit_column,distance\n"
            "r1,0,0,0,0\n\"r,2\",0,0,0,1\n\" r3\",1,0,1,3\n\"say \"\"4\"\"\",2,1,0,0\n",
            Write(csv, false, {"r1", "r,2", " r3", "say \"4\""}));
  // The same columns serve the bm layout, which has no header to put keyName in. A negative key
  // counts as a whole number.
  const TAnswerLines bm(codebook_, TAnswerFormat::Bm, keyed);
  EXPECT_EQ("% 2 2\n% 4\n10\t0\t0\n-20\t0\t0\n30\t0\t1\n40\t1\t0\n", Write(bm, false, {"10", "-20", "30", "40"}));
  // The first row is accepted and the second throws. The text begun is local to Write and goes
  // with it.
  try {
    Write(bm, false, {"10", "2.5", "30", "40"});
    ADD_FAILURE() << "no error";
  } catch (const TInterchangeError& e) {
    EXPECT_EQ("the key \"2.5\" is not a whole number, as the keys of a .bm file are", e.message);
  }
}

// The labels here belong to the rows, so b and c%20d follow the third row whichever unit won it.
// They keep their order in the list and their encoded form, and their weights are not written. Row
// 3, won by the unit at row 0, column 1, reads "1 0" in vis and "0", "1" in bm; row 4 shows the
// reverse.
TEST_F(AnswerLinesTest, VisAndBmCountColumnThenRowFromZero) {
  std::vector<TLabelList> labels(4);
  labels[0] = TLabelList("a", 1.0);
  labels[2] = TLabelList("b", 1.0);
  labels[2].AddLabel("c%20d", 2.0);
  const TAnswerLines vis(codebook_, TAnswerFormat::Vis, {});
  EXPECT_EQ("3\n0 0 0 a\n0 0 1\n1 0 3 b c%20d\n0 1 0\n", Write(vis, false, {}, &labels));
  const TAnswerLines bm(codebook_, TAnswerFormat::Bm, {});
  EXPECT_EQ("% 2 2\n% 4\n1\t0\t0\n2\t0\t0\n3\t0\t1\n4\t1\t0\n", Write(bm, false));
}

// The units have weights 0, 1 and 2, so 2.25 is won by unit 2 at a distance of 0.25, which a
// double holds exactly. With null labels the vis line ends right after the distance.
TEST(AnswerLinesMapTest, AMapOfOneRowLiesOnRowZero) {
  const std::unique_ptr<TKohonenNetwork> map = NewGridMap(1, 3, 1, 0);
  for (int u = 0; u < 3; ++u) SetUnitWeight(*map, u, 0, u);
  const TCodebook codebook = TCodebook::Read(*map, "test");
  const TWinnerSearch search(codebook);
  const double row[1] = {2.25};
  const double* rows[1] = {row};
  TRowAnswer answer;
  AnswerRows(codebook, search, rows, 1, false, &answer);
  const TAnswerLines vis(codebook, TAnswerFormat::Vis, {});
  std::string text = vis.Head(1);
  vis.Append(text, 1, "", answer, nullptr);
  EXPECT_EQ("3\n2 0 0.25\n", text);
  const TAnswerLines bm(codebook, TAnswerFormat::Bm, {});
  text = bm.Head(1);
  bm.Append(text, 1, "", answer, nullptr);
  EXPECT_EQ("% 1 3\n% 1\n1\t0\t2\n", text);
}

// The constructor itself must throw, before any line is asked for. fourClusters has one entry per
// unit, so its refusal comes from the layout and not from the count, while the list of three is
// tried with CSV, which does have room for clusters.
TEST_F(AnswerLinesTest, RefusesWhatALayoutCannotHold) {
  const std::vector<int> wrongClusters = {0, 1, 2};
  TAnswerColumns second, clustered, wrong;
  second.second = true;
  clustered.clusters = &wrongClusters;
  wrong.clusters = &wrongClusters;
  const std::vector<int> fourClusters = {0, 0, 1, 1};
  TAnswerColumns visClusters;
  visClusters.clusters = &fourClusters;
  struct Case {
    TAnswerFormat format;
    TAnswerColumns columns;
    const char* message;
  };
  const Case cases[] = {
      {TAnswerFormat::Vis, second, "a .vis file has no room for the second unit; write CSV"},
      {TAnswerFormat::Bm, visClusters, "a .bm file has no room for clusters; write CSV"},
      {TAnswerFormat::Csv, wrong, "the clusters are for 3 units, the map has 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A constructor that returns is reported as a failure, since otherwise a missing exception
    // would let the case pass.
    try {
      TAnswerLines lines(codebook_, c.format, c.columns);
      ADD_FAILURE() << "no error";
    } catch (const TInterchangeError& e) {
      EXPECT_EQ(c.message, e.message);
    }
  }
}

// %2C becomes a comma, and only then is the field quoted, giving "a,b" in quotes; the blank from
// %20 lies inside the text and needs none. Row 4 is won by unit 2, which has no label, so its last
// two fields are empty.
TEST_F(AnswerLinesTest, CsvLabelsAreTurnedBackFromTheirWords) {
  std::vector<TLabelList> labels(4);
  labels[0] = TLabelList("Iris%20setosa", 1.0);
  labels[1] = TLabelList("a%2Cb", 1.0);
  const TUnitPredictions predictions(codebook_, labels, TEmptyUnits::None);
  TAnswerColumns columns;
  columns.predictions = &predictions;
  const TAnswerLines lines(codebook_, TAnswerFormat::Csv, columns);
  EXPECT_EQ("row,unit,unit_row,unit_column,distance,label,share\n"
            "1,0,0,0,0,Iris setosa,1\n2,0,0,0,1,Iris setosa,1\n3,1,0,1,3,\"a,b\",1\n4,2,1,0,0,,\n",
            Write(lines, false));
}

using AnswerLinesDeathTest = AnswerLinesTest;

// A default TRowAnswer has a negative unit, which stands for no winner. EXPECT_EXIT runs the call
// in a child process, so the exit with status 3 does not end the test program; the message is
// matched against the child's standard error.
TEST_F(AnswerLinesDeathTest, ARowWithoutAUnitIsTheCallersToReport) {
  const TAnswerLines lines(codebook_, TAnswerFormat::Csv, {});
  std::string text;
  EXPECT_EXIT(lines.Append(text, 1, "", TRowAnswer{}, nullptr), testing::ExitedWithCode(3),
              "Assertion failed: answer.unit >= 0");
}

}  // namespace
