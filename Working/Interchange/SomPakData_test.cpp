/*
 * Checks the data file reader and writer on short texts held in memory. Most tests run a source
 * through TableText, which renders rows as "values [label=weight]" joined by bars, or through
 * ErrorOf, which renders a fault as "message @line:column", and compare the result with a literal.
 */
#include "SomPakData.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "TableText_test.h"

namespace {

std::string Table(const std::string& text, TMissing missing = TMissing::Refuse) {
  TSomPakDataSource source(OpenTextInput(text), missing);
  return TableText(source);
}

TEST(SomPakData, ReadsValuesLabelsAndQualifiers) {
  // The third input puts a weight before its label and another after a "fixed=", showing that the
  // order of qualifiers does not matter.
  struct Case { const char* input; const char* table; };
  const Case cases[] = {
      {"2\n1 2 red\n3 4\n", "1 2 [red] | 3 4 []"},
      {"# made by hand\n2 rect 4 3 bubble\n# a comment\n\n1 2\tred blue\r\n", "1 2 [red]"},
      {"2\n1 2 weight=3 red\n3 4 red fixed=1,2 weight=0.5\n", "1 2 [red=3] | 3 4 [red=0.5]"},
      {"1\n-1e-3 a%20b\n", "-0.001 [a%20b]"},
      {"1\n5 [x]\n", "5 [%5Bx%5D]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table, Table(c.input)) << c.input;
}

TEST(SomPakData, RefusesFaultsNamingLineAndColumn) {
  // Column 0 stands for a fault of the whole line, such as too few items. Otherwise columns count
  // items, not characters, so "weight=heavy" after two values is column 3.
  struct Case { const char* input; const char* error; };
  const Case cases[] = {
      {"2\n1 2\n3 x\n",
       "a missing value \"x\"; a data set has no missing values (--missing drop-row leaves such rows out) @3:2"},
      {"2\n1 2\n3\n", "1 items where a row needs 2 values @3:0"},
      {"2\n1 abc\n", "\"abc\" is not a finite number @2:2"},
      {"2\n1 2 weight=heavy\n", "\"weight=heavy\" does not give a weight @2:3"},
      {"two\n1 2\n", "the first line must give the dimension, a whole number from 1 to 1048576 @1:1"},
      {"# only a comment\n", "no dimension line @2:0"},
      {"0\n", "the first line must give the dimension, a whole number from 1 to 1048576 @1:1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, ErrorOf([&] { Table(c.input); })) << c.input;
}

TEST(SomPakData, DropsRowsWithMissingValuesWhenAskedAndSaysSo) {
  TSomPakDataSource source(OpenTextInput("2\n1 2 a\nx 3 b\n4 X c fixed=0,0\n5 6 d\n"), TMissing::DropRow);
  EXPECT_EQ("1 2 [a] | 5 6 [d]", TableText(source));
  TRow row;
  // Runs the pass to its end, since the notes cover only rows already read.
  while (source.Next(row)) {
  }
  const std::vector<std::string> notes = source.Notes();
  ASSERT_EQ(2u, notes.size());
  EXPECT_EQ("\"fixed=\" qualifiers are ignored: a data set cannot fix a row to a unit", notes[0]);
  EXPECT_EQ("2 rows with a missing value left out", notes[1]);
}

// A reader that keeps only the inputs says where the first weight was.
TEST(SomPakData, KnowsTheFirstLineWithAWeight) {
  struct Case { const char* input; long long line; };
  const Case cases[] = {{"2\n1 2 a\n3 4 a weight=1\n5 6 b weight=2\n7 8 weight=3\n", 4},
                        {"2\n1 2 a weight=1\n", 0},
                        {"1\n# c\n5 weight=0.5\n", 3}};
  for (const Case& c : cases) {
    TSomPakDataSource source(OpenTextInput(c.input), TMissing::Refuse);
    TableText(source);
    EXPECT_EQ(c.line, source.WeightLine()) << c.input;
    source.Rewind();
    EXPECT_EQ(0, source.WeightLine()) << "a new pass starts afresh";
  }
}

TEST(SomPakData, WritesWhatItReadsBack) {
  // Each item is followed by a blank, the last one too, so the blanks before the line ends are
  // part of the expected bytes.
  const std::string text = "3\n0.1 -2 1e+300 red \n1 2 3 \n4 5 6 a%20b weight=0.25 \n";
  TSomPakDataSource source(OpenTextInput(text), TMissing::Refuse);
  std::ostringstream out;
  WriteSomPakData(source, out);
  EXPECT_EQ(text, out.str());
}

}  // namespace
