/*
 * Writes small map files as text and reads them through ReadMapLabels against a 2 by 2 grid, first
 * a matching file, then ones that are refused. The refusals are compared by their whole message
 * and by the file name in the error; for a file that does not exist only the name is checked. The
 * refused texts overwrite one path in turn, so each is written just before it is read.
 */
#include "MapLabels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KohonenNetwork.h"
#include "RowSource.h"
#include "TestFiles.h"

namespace {

TCodebook GridOf(const std::vector<int>& grid) {
  // The weights are left as they come, since ReadMapLabels uses only the grid and the number of
  // units.
  TKohonenNetwork map(1, static_cast<int>(grid.size()), grid.data());
  return TCodebook::Read(map, "here");
}

std::string MapFileOf(const std::string& rows, int count, int inputs = 2,
                      const char* outputs = "[ExpectedOutputs = Labels]\n") {
  return "[DataSet]\n[Rows = " + std::to_string(count) + "]\n[Inputs = " + std::to_string(inputs) +
         "]\n" + outputs + "\n[Data]\n" + rows + "[~Data]\n[~DataSet]\n";
}

// "text=weight ..." of each unit, "|" between units.
std::string Lists(const std::vector<TLabelList>& lists) {
  std::string text;
  for (const TLabelList& list : lists) {
    // No bar goes in while the text is empty, so units without labels at the start leave no mark;
    // a later one shows as "||".
    if (!text.empty()) text += "|";
    for (const TLabel& label : list) text += *label.text + "=" + std::to_string(int(label.weight)) + " ";
  }
  return text;
}

TEST(MapLabels, ReadsEachUnitsLabelsInUnitOrder) {
  const std::string path = TempPath("good.map");
  WriteFileText(path, MapFileOf("0 0 [a b=2]\n0 1 []\n1 0 [c=3]\n1 1 [a=4 d]\n", 4));
  // A label without a weight counts 1, and unit 1, with its empty brackets, keeps its place as an
  // empty list.
  EXPECT_EQ(Lists(ReadMapLabels(path, GridOf({2, 2}))), "a=1 b=2 ||c=3 |a=4 d=1 ");
}

TEST(MapLabels, RefusesAMapFileOfAnotherMap) {
  const std::string path = TempPath("bad.map");
  // The fifth row of the second file repeats 0 0, yet only the count is reported, as rows past the
  // last unit are not compared.
  struct TCase {
    std::string text;
    std::string message;
  } cases[] = {
      {MapFileOf("0 0 [a]\n0 1 [b]\n1 0 [c]\n", 3), "it has 3 rows, the map 4 units"},
      {MapFileOf("0 0 [a]\n0 1 [b]\n1 0 [c]\n1 1 []\n0 0 []\n", 5), "it has 5 rows, the map 4 units"},
      {MapFileOf("0 [a]\n1 [b]\n2 [c]\n3 []\n", 4, 1),
       "its rows hold 1 coordinates, the map's grid has 2 dimensions"},
      {MapFileOf("0 0 [a]\n1 0 [b]\n0 1 [c]\n1 1 []\n", 4),
       "row 2 is at 1 0, where unit 1 of the map lies at 0 1"},
      {MapFileOf("0 0\n0 1\n1 0\n1 1\n", 4, 2, ""),
       "it keeps no labels: its header does not say [ExpectedOutputs = Labels]"},
      {"a,b\n1,2\n", "not a map file that Tessel wrote: it holds csv, not a data set"},
  };
  for (const TCase& c : cases) {
    WriteFileText(path, c.text);
    try {
      ReadMapLabels(path, GridOf({2, 2}));
      ADD_FAILURE() << c.message;
    } catch (const TInterchangeError& e) {
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(e.file, path);
    }
  }
  try {
    ReadMapLabels(TempPath("missing.map"), GridOf({2, 2}));
    ADD_FAILURE();
  } catch (const TInterchangeError& e) {
    EXPECT_EQ(e.file, TempPath("missing.map"));
  }
}

}  // namespace
