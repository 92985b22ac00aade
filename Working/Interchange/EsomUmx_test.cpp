/*
 * Checks the text WriteEsomUmx writes for a 2 x 2 map whose distances are worked out by hand, and
 * that a map of one dimension is refused with nothing written.
 */
#include "EsomUmx.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "MapGrid.h"
#include "RowSource.h"

namespace {

// One input per unit, so each distance is a difference written out here.
std::unique_ptr<TKohonenNetwork> Map2x2(const double (&weights)[4]) {
  std::unique_ptr<TKohonenNetwork> map = NewGridMap(2, 2, 1, 0);
  for (int unit = 0; unit < 4; ++unit) SetUnitWeight(*map, unit, 0, weights[unit]);
  return map;
}

TEST(EsomUmx, WritesEachUnitsMeanDistanceToItsGridNeighboursRowByRow) {
  // (0,0)=0 (0,1)=1 / (1,0)=3 (1,1)=7: (0,0) is (1 + 3) / 2, (0,1) (1 + 6) / 2,
  // (1,0) (3 + 4) / 2, (1,1) (6 + 4) / 2.
  std::ostringstream out;
  WriteEsomUmx(*Map2x2({0, 1, 3, 7}), out);
  EXPECT_EQ("% 2 2\n2\t3.5\n3.5\t5\n", out.str());
}

TEST(EsomUmx, RefusesAMapThatIsNot2D) {
  std::unique_ptr<TKohonenNetwork> map = NewGridMap(1, 3, 1, 0);
  // NewGridMap gives even a single row two dimensions, so the 1-D map is made by hand; its one
  // dimension of 3 still matches the 3 units allocated.
  map->numDimensions = 1;
  map->dimensions[0] = 3;
  std::ostringstream out;
  try {
    WriteEsomUmx(*map, out);
    ADD_FAILURE() << "written";
  } catch (const TInterchangeError& e) {
    EXPECT_EQ("a map of 1 dimension cannot be an ESOM .umx file, which holds 2-D maps only", e.message);
  }
  EXPECT_EQ("", out.str());
}

}  // namespace
