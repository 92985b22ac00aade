#include "SomPakCodebook.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "MapGrid.h"
#include "TableText_test.h"

namespace {

// Drops the notes; a test that needs them calls ReadSomPakCodebook itself.
std::unique_ptr<TKohonenNetwork> Read(const std::string& text, bool hexAsRect = false) {
  TBufferedReader in(text);
  std::vector<std::string> notes;
  return ReadSomPakCodebook(in, hexAsRect, notes);
}

std::string Write(const TKohonenNetwork& map) {
  std::ostringstream out;
  WriteSomPakCodebook(map, out);
  return out.str();
}

// Unit (x, y) on line y * xdim + x must be our unit (y, x) of the same index.
TEST(SomPakCodebook, KeepsTheUnitOrderOnDimensionsYdimXdim) {
  // The weights encode their place as 10 * y + x, so swapped axes would show: x = 2, y = 1 is the
  // sixth unit line and holds 12. The comment line and the label must not shift the count.
  const std::unique_ptr<TKohonenNetwork> map =
      Read("1 rect 3 2 gaussian\n#n value\n0\n1 label\n2\n10\n11\n12\n");
  ASSERT_EQ(2, map->numDimensions);
  EXPECT_EQ(2, map->dimensions[0]);
  EXPECT_EQ(3, map->dimensions[1]);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const int coordinates[2] = {y, x};
      EXPECT_EQ(10.0 * y + x, UnitWeight(*map, map->UnitIndex(coordinates), 0));
    }
}

// A hexagonal codebook is a hexagonal map of the same units in the same
// order; --hexagonal-as-rect still takes its units alone, rectangular.
TEST(SomPakCodebook, HexagonalGridsReadAsHexagonalMapsUnlessTakenAsRect) {
  const std::string hexa = "1 hexa 2 2 bubble\n0\n1\n10\n11\n";
  const std::unique_ptr<TKohonenNetwork> map = Read(hexa);
  EXPECT_TRUE((TTopology{TGridShape::Hexagonal, false}) == map->topology);
  EXPECT_EQ(TKohonenNetwork::TTrainedWith::Bubble, map->trainedWith);
  EXPECT_EQ(10.0, UnitWeight(*map, 2, 0));
  // SOM_PAK shifts its odd rows (y = 1) half a unit along x: (x 0, y 1)
  // touches both units of row 0, (x 1, y 1) only (x 1, y 0).
  const std::vector<int> grid = {2, 2};
  EXPECT_TRUE(AreGridNeighbours(map->topology, grid, 2, 0));
  EXPECT_TRUE(AreGridNeighbours(map->topology, grid, 2, 1));
  EXPECT_FALSE(AreGridNeighbours(map->topology, grid, 3, 0));
  EXPECT_EQ(hexa, Write(*map));

  TBufferedReader in(hexa);
  std::vector<std::string> notes;
  const std::unique_ptr<TKohonenNetwork> rect = ReadSomPakCodebook(in, true, notes);
  EXPECT_TRUE(rect->topology.Plain());
  EXPECT_EQ(TKohonenNetwork::TTrainedWith::Unknown, rect->trainedWith);
  EXPECT_EQ(1.0, UnitWeight(*rect, 1, 0));
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ("the hexagonal grid becomes a rectangular one of the same units in the same order", notes[0]);
  EXPECT_EQ("1 rect 2 2 gaussian\n0\n1\n10\n11\n", Write(*rect));
}

// The header's neighbourhood comes back as it was; where it is none of the
// two, or missing, the map does not know it and "gaussian" is written.
TEST(SomPakCodebook, KeepsTheNeighbourhoodOfTheHeader) {
  const struct {
    const char* header;
    TKohonenNetwork::TTrainedWith trainedWith;
    const char* written;
  } cases[] = {
      {"1 rect 2 1 bubble", TKohonenNetwork::TTrainedWith::Bubble, "1 rect 2 1 bubble"},
      {"1 rect 2 1 gaussian", TKohonenNetwork::TTrainedWith::Gaussian, "1 rect 2 1 gaussian"},
      {"1 rect 2 1", TKohonenNetwork::TTrainedWith::Unknown, "1 rect 2 1 gaussian"},
      {"1 rect 2 1 cutgauss", TKohonenNetwork::TTrainedWith::Unknown, "1 rect 2 1 gaussian"},
      {"1 hexa 2 1 gaussian", TKohonenNetwork::TTrainedWith::Gaussian, "1 hexa 2 1 gaussian"},
      {"1 hexa 2 1", TKohonenNetwork::TTrainedWith::Unknown, "1 hexa 2 1 gaussian"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    const std::unique_ptr<TKohonenNetwork> map = Read(std::string(c.header) + "\n0\n1\n");
    EXPECT_EQ(c.trainedWith, map->trainedWith);
    EXPECT_EQ(std::string(c.written) + "\n0\n1\n", Write(*map));
  }
}

// vcal writes a label after a unit's values; a map cannot hold it, so one
// note counts what is left out, and a codebook without labels has none.
TEST(SomPakCodebook, CountsTheUnitLabelsLeftOutInOneNote) {
  struct Case { const char* input; const char* notes; };
  const Case cases[] = {
      {"1 rect 3 1 gaussian\n0 cat\n1\n2 dog big\n", "note: 3 unit labels (as vcal writes them) left out: a map "
                                                    "holds no labels of its units"},
      {"1 rect 2 1\n0\n1 cat\n", "note: 1 unit label (as vcal writes them) left out: a map holds no labels of its "
                                 "units"},
      {"1 rect 2 1\n0\n1\n", ""},
  };
  for (const Case& c : cases) {
    TBufferedReader in(c.input);
    std::vector<std::string> notes;
    ReadSomPakCodebook(in, false, notes);
    std::string joined;
    for (const std::string& note : notes) joined += note;
    EXPECT_EQ(c.notes, joined) << c.input;
  }
}

TEST(SomPakCodebook, RefusesFaultsNamingLineAndColumn) {
  struct Case { const char* input; const char* error; };
  const Case cases[] = {
      {"2 rect 2 1\n1 2\n3\n", "1 items where a unit needs 2 values @3:0"},
      {"2 rect 2 1\n1 2\n", "the file ends after 1 of 2 units @3:0"},
      {"1 rect 1 1\n1\n2\n", "more unit lines than xdim x ydim = 1 @3:0"},
      {"1 ring 1 1\n1\n", "the topology must be \"rect\" or \"hexa\" @1:2"},
      {"1 rect 0 1\n", "xdim must be a whole number of at least 1 @1:3"},
      {"1 rect 1\n", "the header must be \"dim topology xdim ydim neighbourhood\" @1:0"},
      {"1 rect 1 1\nnan\n", "\"nan\" is not a finite number @2:1"},
      {"1 rect 100000 100000\n1\n", "the header asks for 10000000000 units, more than the file holds @1:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, ErrorOf([&] { Read(c.input); })) << c.input;
}

// Our own files come back byte for byte; hand-written ones as the same doubles.
TEST(SomPakCodebook, WritesWhatItReadsBack) {
  const std::string ours = "2 rect 2 1 gaussian\n0.1 -0\n1e-300 0.30000000000000004\n";
  EXPECT_EQ(ours, Write(*Read(ours)));
  // The surplus digits round to the double 0.1, and the blanks around the value are skipped.
  const std::unique_ptr<TKohonenNetwork> hand = Read("1 rect 1 1 bubble\n  0.10000000000000000555 \n");
  EXPECT_EQ(0.1, UnitWeight(*hand, 0, 0));
}

TEST(SomPakCodebook, WritesOneAndTwoDimensionsOnly) {
  const int line[1] = {3};
  const TKohonenNetwork oneD(1, 1, line);
  EXPECT_EQ("1 rect 3 1 gaussian\n0\n0\n0\n", Write(oneD));
  const int cube[3] = {2, 2, 2};
  const TKohonenNetwork threeD(1, 3, cube);
  EXPECT_EQ("a map of 3 dimensions cannot be a SOM_PAK codebook file, which holds 1-D and 2-D maps only @0:0",
            ErrorOf([&] { Write(threeD); }));
  const int flat[2] = {2, 2};
  TKohonenNetwork torus(1, 2, flat);
  torus.topology.toroidal = true;
  EXPECT_EQ("a toroidal map cannot be a SOM_PAK codebook file, whose grids do not wrap @0:0",
            ErrorOf([&] { Write(torus); }));
}

}  // namespace
