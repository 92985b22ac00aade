/*
 * Checks the text files that hold rows of doubles and their weighted labels, down to the exact
 * bytes written and the exact words of each error. Each test works on one temporary path, writes
 * it, reads it back through ReadArrayTable or TArrayMap::Load, and removes it by hand at the end.
 * Failures are compared as text through ErrorOf, except in the last test, which catches the
 * exception itself to look at its fields.
 */
#include "ArrayTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ArrayMap.h"
#include "TestFiles.h"

namespace {

// Turns the outcome of a call into text, so one comparison checks both that it fails and how. The
// "file: " prefix tells the two exception types apart, which works only while TArrayFileError does
// not derive from TArrayError: the first handler would take it otherwise. Any other exception
// passes through to the test.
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

TEST(ArrayTableTest, WritesAndReadsBackRowsAndLabels) {
  // The values are compared exactly after the round trip, so each must survive its decimal text:
  // 0.1 has no exact binary form, and 1e-300 needs an exponent.
  const std::vector<double> values{0.1, 2, -3.5, 1e-300};
  std::vector<TLabelList> labels;
  labels.push_back(CheckedLabels({TLabel("cat", 1.0), TLabel("dog", 0.5)}, "labels", 0));
  // The second row has no labels; it is written as "[]" and must come back with a count of 0.
  labels.emplace_back();
  const std::string file = TempPath("dat");
  WriteArrayTable(file, {values.data(), 2, 2}, &labels);
  // A weight of 1 is left out ("cat"), while any other is written with nine decimals
  // ("dog=0.500000000").
  EXPECT_EQ(
      "[FormatVersion = 1.0]\n\n[DataSet]\n[Rows = 2]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n"
      "[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n0.1 2   [cat dog=0.500000000 ] \n-3.5 1e-300 "
      "  [] \n"
      "[~Data]\n\n[~DataSet]\n",
      ReadFileText(file));
  const TArrayTable table = ReadArrayTable(file);
  EXPECT_EQ(values, table.values);
  ASSERT_EQ(2u, table.labels.size());
  ASSERT_EQ(2, table.labels[0].count);
  EXPECT_EQ("dog", *table.labels[0].labels[1].text);
  EXPECT_EQ(0.5, table.labels[0].labels[1].weight);
  EXPECT_EQ(0, table.labels[1].count);

  // The same reader takes comma-separated text: the label column goes to the labels, not the
  // values, and the blank in "x y" becomes %20 because a label is one word.
  WriteFileText(file, "a,b,label\n1,2,x y\n3,4,z\n");
  const TArrayTable csv = ReadArrayTable(file);
  EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), csv.values);
  EXPECT_EQ("x%20y", *csv.labels[0].labels[0].text);  // as TesselConvert carries it
  std::remove(file.c_str());
}

// A row that names a text twice holds it once, as the reader leaves "[a b=2 a=0.5]".
TEST(ArrayTableTest, RepeatedLabelsOfARowAreMergedAsTheReaderMergesThem) {
  // The weights of a repeated text add up at its first place: a gets 1 + 0.5 = 1.5 and stays ahead
  // of b, which keeps 2.
  const TLabelList list =
      CheckedLabels({TLabel("a", 1), TLabel("b", 2), TLabel("a", 0.5)}, "labels", 0);
  ASSERT_EQ(2, list.count);
  EXPECT_EQ("a", *list.labels[0].text);
  EXPECT_EQ(1.5, list.labels[0].weight);
  EXPECT_EQ(2.0, list.labels[1].weight);
  const std::string file = TempPath("dat");
  // Here the first "a" has no weight and counts as 1, so the sum is again 1.5.
  WriteFileText(
      file,
      "[DataSet] [Rows = 1] [Inputs = 1] [ExpectedOutputs = Labels]\n[Data]\n1 [a b=2 a=0.5]\n"
      "[~Data] [~DataSet]\n");
  const TArrayTable table = ReadArrayTable(file);
  ASSERT_EQ(2, table.labels[0].count);
  EXPECT_EQ(1.5, table.labels[0].labels[0].weight);
  std::remove(file.c_str());
}

TEST(ArrayTableTest, RefusesWhatAFileCannotHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With two columns, the NaN at index 2 opens the second row, hence X[1] in the message.
  const std::vector<double> values{0, 1, nan, 2};
  const std::string file = TempPath("dat");
  EXPECT_EQ("X[1] holds a value that is not a finite number", ErrorOf([&] {
              WriteArrayTable(file, {values.data(), 2, 2}, nullptr);
            }));
  struct Case {
    TLabel label;
    const char* message;
  };
  // "ok~!" holds both ends of the allowed character range; the 4 passed below is the row number
  // that the messages show.
  const Case cases[] = {
      {TLabel("ok~!", 1), "no error"},
      {TLabel("Iris setosa", 1),
       "labels[4]: \"Iris setosa\" is not a label of a data set file: one word of the "
       "characters ! to ~ other than , [ ] / * = < >"},
      {TLabel("a=b", 1),
       "labels[4]: \"a=b\" is not a label of a data set file: one word of the characters ! to "
       "~ other than , [ ] / * = < >"},
      {TLabel("", 1),
       "labels[4]: \"\" is not a label of a data set file: one word of the characters ! to ~ other "
       "than , [ ] / * = < >"},
      {TLabel("w", nan), "labels[4]: the weight of label \"w\" is not a finite number"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.message, ErrorOf([&] { CheckedLabels({c.label}, "labels", 4); }));
  // One row of two covers only 0 and 1, not the NaN, so the path is all that can fail.
  EXPECT_EQ("file: " + file + "/x: cannot write the file", ErrorOf([&] {
              WriteArrayTable(file + "/x", {values.data(), 1, 2}, nullptr);
            }));
  WriteFileText(file, "[DataSet] [Rows = 1] [Inputs = 1] [ExpectedOutputs = 0]\n[Data]\nx []\n");
  EXPECT_EQ("file: " + file + ", line 3: number-expected", ErrorOf([&] { ReadArrayTable(file); }));
  std::remove(file.c_str());
  EXPECT_EQ("file: " + file + ": cannot open the file", ErrorOf([&] { ReadArrayTable(file); }));
}

// A fault in a file carries where it is in the fields as well as in the
// message, for the readers of tables and of maps alike.
TEST(ArrayTable, FileFaultsCarryTheirFileLineAndColumn) {
  const std::string file = TempPath("placed");
  struct Case {
    const char* text;
    bool map;
    const char* message;  // after the file's name
    // 0 where the fault has no line or no column. Columns count fields, not characters: in "1 x"
    // the x is column 2.
    long long line;
    long long column;
  };
  const Case cases[] = {
      {"[DataSet] [Rows = 1] [Inputs = 1] [ExpectedOutputs = 0]\n[Data]\nx []\n", false,
       ", line 3: number-expected", 3, 0},
      {"a,b\n1,2\n3,\n", false,
       ", line 3, column 2: a missing value (\"\"); a data set has no missing values, so fill it in or "
       "leave the row out", 3, 2},
      {"% 1 2\n% 1\n0\n", false, ": the file holds a map (esom-wts), not rows of data", 0, 0},
      {"2 rect 2 1 gaussian\n0 1\n1 x\n", true, ", line 3, column 2: \"x\" is not a finite number", 3, 2},
      {"a,b\n1,2\n", true, ": the file holds a table (csv), not a map", 0, 0},
      {nullptr, true, ": cannot open the file", 0, 0},
      {nullptr, false, ": cannot open the file", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The last cases have no text and need the path to be absent, so the file of the case before
    // must go.
    std::remove(file.c_str());
    if (c.text != nullptr) WriteFileText(file, c.text);
    try {
      if (c.map)
        TArrayMap::Load(file);
      else
        ReadArrayTable(file);
      ADD_FAILURE() << "no error";
    } catch (const TArrayFileError& e) {
      EXPECT_EQ(file + c.message, e.message);
      EXPECT_EQ(file, e.file);
      EXPECT_EQ(c.line, e.line);
      EXPECT_EQ(c.column, e.column);
    }
  }
  std::remove(file.c_str());
}

}  // namespace
