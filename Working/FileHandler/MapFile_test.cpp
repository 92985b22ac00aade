// The map table that BuildMap makes, written by the data set writer: the map
// file of the tool.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KohonenNetwork.h"
#include "ParseTools.h"
#include "TestFiles.h"

namespace {

TEST(MapFileTest, TwoByThreeMapWritesTheDocumentedFile) {
  const int dims[] = {2, 3};
  TKohonenNetwork map(1, 2, dims);
  for (int unit = 0; unit < 6; ++unit)
    *map.priv_conns_index[2][1]->GetWeightPtr(0, unit) = 10.0 * unit;
  // Unit 0 wins rows labelled a, b, a; unit 3 wins one row labelled c.
  Data table(4, 1, 0, true);
  const double rows[] = {0.0, 1.0, 31.0, -2.0};
  const char* labels[] = {"a", "b", "c", "a"};
  for (int r = 0; r < 4; ++r) {
    TLabelList list(labels[r], 1.0);
    table.AppendRow(&rows[r], nullptr, &list);
  }
  std::unique_ptr<Data> result(map.BuildMap(&table, nullptr));
  const std::string out = TempPath("map.dat");
  FileTools tools;
  ASSERT_EQ(0, tools.SaveDataSets(out.c_str(), result.get(), nullptr));
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/map_2x3.golden"), ReadFileText(out));

  // It reads back as a labelled table with the grid recoverable.
  Data* loaded = nullptr;
  ASSERT_EQ(0, tools.LoadDataSet(out.c_str(), &loaded));
  std::unique_ptr<Data> owned(loaded);
  int got[2] = {0, 0};
  GetMapDimensions(owned.get(), got);
  EXPECT_EQ(2, got[0]);
  EXPECT_EQ(3, got[1]);
}

}  // namespace
