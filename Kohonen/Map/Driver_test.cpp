// The one-line reports for the faults that the mapping finds in its input,
// from the records BuildMap really throws. Tessel_test.cpp runs them through
// the tool; the damaged map has no file that the reader would accept, so it
// is built here by hand.

#include "Driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "Data.h"
#include "Exception.h"
#include "Filer.h"
#include "KohonenNetwork.h"
#include "Label.h"
#include "ParseTools.h"
#include "TestFiles.h"

namespace {

// A map of 2 inputs on a 2 x 2 grid.
class MapFaultTest : public testing::Test {
 protected:
  const int dims[2] = {2, 2};
  TKohonenNetwork map{2, 2, dims};

  std::string Report(Data& table) {
    try {
      std::unique_ptr<Data> result(map.BuildMap(&table, nullptr));
      ADD_FAILURE() << "no fault";
      return {};
    } catch (const TException& e) {
      return DescribeMapFault(e, "map.wts", "labels.dat", map, table);
    }
  }

  static void Append(Data& table, double a, double b) {
    const double row[] = {a, b};
    TLabelList list("x", 1.0);
    table.AppendRow(row, nullptr, table.HasLabels() ? &list : nullptr);
  }
};

TEST_F(MapFaultTest, WrongNumberOfInputsNamesBothCounts) {
  Data table(1, 3, 0, true);
  EXPECT_EQ(
      "labels.dat: Data Inputs Do Not Match Network: its rows have 3 inputs, the map in "
      "map.wts takes 2",
      Report(table));
}

TEST_F(MapFaultTest, TableWithoutLabels) {
  Data table(1, 2, 0, false);
  Append(table, 0.0, 0.0);
  EXPECT_EQ("labels.dat: Data Has No Labels: its header does not say [ExpectedOutputs = Labels]; "
            "for each row's unit without labels: TesselClassify map.wts labels.dat rows.csv",
            Report(table));
}

TEST_F(MapFaultTest, RowWithoutWinnerCountsFromOne) {
  Data table(3, 2, 0, true);
  Append(table, 0.0, 0.0);
  Append(table, std::numeric_limits<double>::quiet_NaN(), 0.0);
  Append(table, 1.0, 1.0);
  EXPECT_EQ(
      "labels.dat: No Winning Unit for data row 2 of 3: it holds a value that is not a "
      "finite number, or is too far from every unit",
      Report(table));
}

TEST_F(MapFaultTest, DamagedGridNamesTheWeightFile) {
  const int wrong[] = {5};
  map.SetDimensions(1, wrong);
  Data table(1, 2, 0, true);
  Append(table, 0.0, 0.0);
  EXPECT_EQ("map.wts: Invalid Map: its grid does not cover the map layer, or it has no map weights",
            Report(table));
}

TEST_F(MapFaultTest, OtherRecordsAreLeftToTheGeneralReport) {
  Data table(1, 2, 0, true);
  const TException other("Invalid Data Row", "Bad Parameter", "Data::GetLabels");
  EXPECT_EQ("", DescribeMapFault(other, "map.wts", "labels.dat", map, table));
  EXPECT_EQ("", DescribeMapFault(TException(), "map.wts", "labels.dat", map, table));
}

// ---- The run on every number of threads ------------------------------------

// Rows of the example's three inputs laid out every way the syntax allows,
// so that chunk splits fall inside a nested comment, a label list over
// several lines, a row over several lines, after CRLF line ends; and the
// same rows with no line end at all.
std::string TangledLabelFile(bool lineEnds) {
  std::string rows;
  std::uint32_t state = 11;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  const char* const gaps[] = {" ", "\n", "\r\n", " /* a\n/* b\n*/ c */ ", "\n\n  "};
  const char* const names[] = {"red", "blue", "green", "grey"};
  for (int i = 0; i < 400; ++i) {
    for (int j = 0; j < 3; ++j)
      rows += std::to_string(static_cast<double>(next() % 11) / 10.0) + gaps[next() % 5];
    const char* name = names[next() % 4];
    rows += next() % 3 == 0 ? std::string("[") + name + "\n w=2\r\n]"
                            : std::string("[") + name + "=0.5]";
    rows += gaps[next() % 5];
  }
  std::string text = "[DataSet]\n[Rows = 400]\n[Inputs = 3]\n[ExpectedOutputs = Labels]\n[Data]\n" +
                     rows + "\n[~Data]\n[~DataSet]\n";
  if (!lineEnds)
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string MapRun(const std::string& labels, const std::string& map, std::size_t chunkBytes) {
  const char* argv[] = {"Tessel", TESSEL_EXAMPLES "/map.wts", labels.c_str(), map.c_str()};
  std::ostringstream out, err;
  const int status = RunTessel(4, argv, out, err, chunkBytes);
  return std::to_string(status) + out.str() + err.str() + ReadFileText(map);
}

TEST(TesselThreadsTest, MapFilesAreTheSameForEveryThreadCountAndChunkSize) {
  for (const bool lineEnds : {true, false}) {
    SCOPED_TRACE(lineEnds ? "with line ends" : "without line ends");
    const std::string labels = TempPath("tangled.dat"), map = TempPath("tangled.map");
    WriteFileText(labels, TangledLabelFile(lineEnds));
    setenv("TESSEL_THREADS", "1", 1);
    const std::string single = MapRun(labels, map, std::size_t{4} << 20);
    ASSERT_EQ('0', single[0]) << single;
    // The whole table through BuildMap, as the library's callers map it.
    Data* table = nullptr;
    ASSERT_EQ(SUCCESS, FileTools().LoadDataSet(labels.c_str(), &table));
    const std::unique_ptr<Data> input(table);
    std::unique_ptr<TBasicNetwork> net(FileTools().LoadNetwork(TESSEL_EXAMPLES "/map.wts"));
    const std::unique_ptr<Data> whole(
        dynamic_cast<TKohonenNetwork&>(*net).BuildMap(table, nullptr));
    const std::string reference = TempPath("reference.map");
    ASSERT_EQ(SUCCESS, FileTools().SaveDataSets(reference.c_str(), whole.get(), nullptr));
    EXPECT_EQ("0" + ReadFileText(reference), single);
    for (const char* threads : {"2", "3", "7"})
      for (const std::size_t chunk : {9, 100, 1000}) {
        setenv("TESSEL_THREADS", threads, 1);
        EXPECT_EQ(single, MapRun(labels, map, chunk)) << threads << " threads, chunks of " << chunk;
      }
    unsetenv("TESSEL_THREADS");
  }
}

}  // namespace
