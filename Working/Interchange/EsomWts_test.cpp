/*
 * Runs ReadEsomWts on short texts held in memory and WriteEsomWts into a string, comparing values,
 * topology, messages and exact output. Read wraps a text in a TBufferedReader; ErrorOf turns what
 * a call throws into "message @line:column", so one string checks both the wording and the place.
 */
#include "EsomWts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "MapGrid.h"
#include "TableText_test.h"

namespace {

std::unique_ptr<TKohonenNetwork> Read(const std::string& text, std::vector<std::string>* notes = nullptr) {
  TBufferedReader in(text);
  std::vector<std::string> own;
  return ReadEsomWts(in, notes != nullptr ? *notes : own);
}

TEST(EsomWts, ReadsRowByRowIntoOurUnitOrder) {
  std::vector<std::string> notes;
  // The "10 " and "11" lines end in a blank and a tab on purpose: trailing separators must not
  // count as a further value.
  const std::unique_ptr<TKohonenNetwork> map =
      Read("% 2 3 1\n% 1\n% extra header\n# comment\n0\n1\n2\n10 \n11\t\n12\n", &notes);
  ASSERT_EQ(2, map->numDimensions);
  EXPECT_EQ(2, map->dimensions[0]);
  EXPECT_EQ(3, map->dimensions[1]);
  // The weights spell out their place, ten times the row plus the column: unit 4 is row 1, column
  // 1, so 11.
  for (int unit = 0; unit < 6; ++unit) EXPECT_EQ(10 * (unit / 3) + unit % 3, UnitWeight(*map, unit, 0));
  EXPECT_TRUE(notes.empty());
}

// The third field of the first line, as some writers put it: 1 makes a
// toroidal map, which is written with it; anything else a flat one.
TEST(EsomWts, ToroidFlagMakesAToroidalMap) {
  const struct {
    const char* first;
    bool toroidal;
    const char* written;
  } cases[] = {
      {"% 2 3 1", true, "% 2 3 1"}, {"% 2 3 0", false, "% 2 3"}, {"% 2 3", false, "% 2 3"},
      {"% 2 3 yes", false, "% 2 3"},
  };
  const std::string units = "\n% 1\n0\n1\n2\n10\n11\n12\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const std::unique_ptr<TKohonenNetwork> map = Read(c.first + units);
    // Compares the whole topology, so a flag that also changed the grid's shape would fail here.
    EXPECT_TRUE((TTopology{TGridShape::Rectangular, c.toroidal}) == map->topology);
    std::ostringstream out;
    // A flat map is written without a flag, so "% 2 3 0" comes back as "% 2 3".
    WriteEsomWts(*map, out);
    EXPECT_EQ(c.written + units, out.str());
  }
}

TEST(EsomWts, RefusesAHexagonalMap) {
  const int grid[2] = {2, 2};
  TKohonenNetwork map(1, 2, grid);
  map.topology.shape = TGridShape::Hexagonal;
  std::ostringstream out;
  // The writer has no input line to point at, hence 0:0.
  EXPECT_EQ("a hexagonal map cannot be an ESOM .wts file, whose grids are rectangular @0:0",
            ErrorOf([&] { WriteEsomWts(map, out); }));
}

TEST(EsomWts, RefusesFaultsNamingLineAndColumn) {
  struct Case { const char* input; const char* error; };
  // The column counts values after the "%", not characters: in "% 1 x" the fault is at 2. It is 0
  // where the whole line or the file is at fault. A file that ends early is reported one past its
  // last line, so three lines give 4.
  const Case cases[] = {
      {"% 1 2\n% 2\n1 2\n3\n", "1 values where a unit has 2 @4:0"},
      {"% 1 2\n% 1\n1\n", "the file ends after 1 of 2 units @4:0"},
      {"% 1 1\n% 1\n1\n2\n", "more unit lines than rows x columns = 1 @4:0"},
      {"% 1\n% 1\n1\n", "the first line must be \"% rows columns\" @1:0"},
      {"% 1 x\n% 1\n1\n", "the columns must be a whole number of at least 1 @1:2"},
      {"% 1 1\n1\n", "the second line must be \"% dim\" @1:0"},
      {"% 1 1\n% 1\nNaN\n", "\"NaN\" is not a finite number @3:1"},
      {"% 30000 30000\n% 1\n1\n", "the header asks for 900000000 units, more than the file holds @2:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, ErrorOf([&] { Read(c.input); })) << c.input;
}

TEST(EsomWts, WritesWhatItReadsBack) {
  // Values that a shorter or rounded form would lose: the smallest subnormal double, a very large
  // one, and the neighbour of 0.3 that needs 17 digits.
  const std::string ours = "% 1 2\n% 2\n0.1\t-5e-324\n1e+300\t0.30000000000000004\n";
  std::ostringstream out;
  WriteEsomWts(*Read(ours), out);
  EXPECT_EQ(ours, out.str());
}

}  // namespace
