/*
 * Checks that making a grid map refuses impossible sizes and that loading a missing file fails,
 * both as TInterchangeError, that an example map gives back its grid and inputs, and that
 * coordinates are named by the number of dimensions.
 */
#include "MapGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RowSource.h"
#include "TestFiles.h"

namespace {

TEST(MapGrid, RefusesGridsBeyondTheNetworkLimitBeforeAllocating) {
  // No rows, no inputs, a grid of 2^20 by 2^20 or 2^40 units, and 2^40 inputs.
  const long long cases[][3] = {{0, 1, 1}, {1, 1, 0}, {1LL << 20, 1LL << 20, 1}, {1, 1, 1LL << 40}};
  for (const auto& c : cases) {
    try {
      NewGridMap(c[0], c[1], c[2], 7);
      ADD_FAILURE() << "no error";
    } catch (const TInterchangeError& e) {
      // The 7 handed to NewGridMap comes back as the error's line.
      EXPECT_EQ(7, e.line);
      EXPECT_NE(std::string::npos, e.message.find("is out of range")) << e.message;
    }
  }
}

TEST(MapGrid, LoadsKohonenMapsOnly) {
  const std::unique_ptr<TKohonenNetwork> map = LoadMapFile(TESSEL_EXAMPLES "/map.wts");
  int rows = 0, columns = 0;
  GridOf(*map, "test", rows, columns);
  EXPECT_EQ(3, rows);
  EXPECT_EQ(4, columns);
  EXPECT_EQ(3, MapInputs(*map));
  try {
    LoadMapFile(TempPath("missing.wts"));
    ADD_FAILURE() << "no error";
  } catch (const TInterchangeError& e) {
    EXPECT_EQ("Error on File Open", e.message);
  }
}

}  // namespace

TEST(MapGrid, NamesCoordinatesByTheGridsDimensions) {
  EXPECT_EQ(GridCoordinateNames(1), std::vector<std::string>({"unit_column"}));
  EXPECT_EQ(GridCoordinateNames(2), std::vector<std::string>({"unit_row", "unit_column"}));
  EXPECT_EQ(GridCoordinateNames(3),
            std::vector<std::string>({"unit_coordinate1", "unit_coordinate2", "unit_coordinate3"}));
}
