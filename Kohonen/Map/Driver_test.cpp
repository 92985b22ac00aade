// The one-line reports for the faults that the mapping finds in its input,
// from the records BuildMap really throws. Tessel_test.cpp runs them through
// the tool; the damaged map has no file that the reader would accept, so it
// is built here by hand.

#include "Driver.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "Data.h"
#include "Exception.h"
#include "KohonenNetwork.h"
#include "Label.h"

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
  EXPECT_EQ("labels.dat: Data Inputs Do Not Match Network: its rows have 3 inputs, the map in "
            "map.wts takes 2",
            Report(table));
}

TEST_F(MapFaultTest, TableWithoutLabels) {
  Data table(1, 2, 0, false);
  Append(table, 0.0, 0.0);
  EXPECT_EQ("labels.dat: Data Has No Labels: its header does not say [ExpectedOutputs = Labels]",
            Report(table));
}

TEST_F(MapFaultTest, RowWithoutWinnerCountsFromOne) {
  Data table(3, 2, 0, true);
  Append(table, 0.0, 0.0);
  Append(table, std::numeric_limits<double>::quiet_NaN(), 0.0);
  Append(table, 1.0, 1.0);
  EXPECT_EQ("labels.dat: No Winning Unit for data row 2 of 3: it holds a value that is not a "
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

}  // namespace
