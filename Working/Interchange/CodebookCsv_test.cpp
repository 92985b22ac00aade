/*
 * Checks the whole CSV text of a 2 x 3 map with two inputs, using a semicolon to show that the
 * delimiter reaches header and rows alike.
 */
#include "CodebookCsv.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "MapGrid.h"

namespace {

TEST(CodebookCsv, WritesTheWeightsThenTheGridCoordinatesOfEveryUnit) {
  std::unique_ptr<TKohonenNetwork> map = NewGridMap(2, 3, 2, 0);
  for (int unit = 0; unit < 6; ++unit)
    for (int i = 0; i < 2; ++i) SetUnitWeight(*map, unit, i, unit + 0.1 * i);
  std::ostringstream out;
  WriteCodebookCsv(*map, out, ';');
  EXPECT_EQ("x1;x2;grid1;grid2\n0;0.1;0;0\n1;1.1;0;1\n2;2.1;0;2\n3;3.1;1;0\n4;4.1;1;1\n5;5.1;1;2\n", out.str());
}

}  // namespace
