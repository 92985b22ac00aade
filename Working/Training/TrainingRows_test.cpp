/*
 * Small files written to temporary paths are read back through ReadTrainingRows, and either the
 * rows or the exact TUsageError text is compared. The accepted case covers two formats holding the
 * same numbers, and the refused cases take one path through bad content and then a missing file.
 */
#include "TrainingRows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "NewMap.h"
#include "TestFiles.h"

namespace {

// Copies the whole set through the pointer to its first row, which works because the rows lie end
// to end in one block.
std::vector<double> Values(const TTrainingSet& set) {
  return std::vector<double>(set.Row(0), set.Row(0) + static_cast<std::size_t>(set.Rows()) * set.Inputs());
}

// A data set file and a CSV of the same rows give the same training rows, on
// any number of threads; a data set's outputs and labels are left out.
TEST(TrainingRowsTest, EveryTableFormatGivesTheSameRows) {
  const std::string dataSet = TempPath("rows.dat"), csv = TempPath("rows.csv");
  WriteFileText(dataSet,
                "[DataSet]\n[Rows = 3]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n[Data]\n"
                "1 2 9\n3 4 9\n5 6.5 9\n[~Data]\n[~DataSet]\n");
  WriteFileText(csv, "x,y,name\n1,2,a\n3,4,b\n5,6.5,c\n");
  // The trailing 9 of each data set row is its expected output, so it must not appear here.
  const std::vector<double> expected{1, 2, 3, 4, 5, 6.5};
  for (int threads : {1, 3}) {
    const TTrainingSet fromDataSet = ReadTrainingRows(dataSet, {}, threads);
    EXPECT_EQ(2, fromDataSet.Inputs());
    EXPECT_EQ(expected, Values(fromDataSet));
  }
  TTableOptions options;
  // Naming the text column as the label keeps it out of the inputs, leaving x and y.
  options.csv.label = "name";
  EXPECT_EQ(expected, Values(ReadTrainingRows(csv, options, 1)));
  std::remove(dataSet.c_str());
  std::remove(csv.c_str());
}

TEST(TrainingRowsTest, RefusesRowsThatCannotBeTrainedOn) {
  const std::string file = TempPath("bad.dat");
  const auto refusal = [&](const std::string& text) -> std::string {
    WriteFileText(file, text);
    try {
      ReadTrainingRows(file, {}, 1);
    } catch (const TUsageError& e) {
      return e.message;
    }
    // Reached only when nothing was thrown; an empty text then fails the comparison with the
    // expected message.
    return "";
  };
  const auto table = [](const std::string& rows, const std::string& body) {
    return "[DataSet]\n[Rows = " + rows + "]\n[Inputs = 1]\n[Data]\n" + body + "[~Data]\n[~DataSet]\n";
  };
  EXPECT_EQ("data file '" + file + "' has no rows", refusal(table("0", "")));
  // 1e999 is beyond the range of a double; the message counts rows from 1.
  EXPECT_EQ("data file '" + file + "': row 2 holds a value too large for a double",
            refusal(table("2", "1\n1e999\n")));
  // Both values are finite, so this passes the row check and is refused for its squared span,
  // (2e15)^2 = 4e30.
  EXPECT_EQ("data file '" + file + "': the values lie too far apart to measure distances between them; "
            "scale the data",
            refusal(table("2", "-1e15\n1e15\n")));
  // Removing the file turns the same path into the missing file tried next.
  std::remove(file.c_str());
  try {
    ReadTrainingRows(file, {}, 1);
    ADD_FAILURE() << "read a missing file";
  } catch (const TUsageError& e) {
    EXPECT_EQ("cannot open data file '" + file + "'", e.message);
  }
}

}  // namespace
