/*
 * Checks that the cluster of each unit of a map survives being written and read back, and that a
 * table which does not fit the map is refused with the expected message and place. Small grid maps
 * are turned into codebooks first. The writer's output is compared as text, while text for the
 * reader is saved in a scratch folder, because ReadClusterFile takes a file name. Several expected
 * messages are matched word for word, and some of them come from the CSV source rather than the
 * cluster reader, so rewording either one means changing the strings here.
 */
#include "ClusterFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "DataSetStream.h"
#include "GzipWriter.h"
#include "MapGrid.h"
#include "TestFolder.h"

namespace {

// The map is destroyed on return, so the tests use the codebook after its map is gone.
TCodebook GridCodebook(int rows, int columns) {
  const std::unique_ptr<TKohonenNetwork> map = NewGridMap(rows, columns, 1, 0);
  return TCodebook::Read(*map, "test");
}

// A 1-D map of `units` units.
TCodebook LineCodebook(int units) {
  const std::unique_ptr<TKohonenNetwork> map = NewGridMap(1, units, 1, 0);
  // NewGridMap gives a grid of two dimensions, here 1 x units. Setting a single dimension leaves
  // each unit one coordinate; without it the rows would carry a row coordinate as well.
  map->SetDimensions(1, &units);
  return TCodebook::Read(*map, "test");
}

std::string Written(const TCodebook& codebook, const std::vector<int>& clusters, TFormat format) {
  std::ostringstream out;
  WriteClusterFile(codebook, clusters, format, out);
  return out.str();
}

// The layout of Tessel's map files: their header, then a unit's coordinates
// and its one label per line.
TEST(ClusterFile, WritesADataSetLaidOutAsAMapFile) {
  // The last coordinate varies fastest: in a 2 x 3 grid unit 3 has column 3 % 3 = 0 and row 3 / 3
  // = 1, hence "1 0" with cluster 2.
  EXPECT_EQ(
      "[FormatVersion = 1.0]\n\n[DataSet]\n[Rows = 6]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n"
      "[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n"
      "0 0   [0 ] \n0 1   [0 ] \n0 2   [1 ] \n1 0   [2 ] \n1 1   [1 ] \n1 2   [1 ] \n"
      "[~Data]\n\n[~DataSet]\n",
      Written(GridCodebook(2, 3), {0, 0, 1, 2, 1, 1}, TFormat::DataSet));
}

TEST(ClusterFile, WritesCsvWithTheGridCoordinateNames) {
  EXPECT_EQ("unit_row,unit_column,cluster\n0,0,0\n0,1,1\n1,0,0\n1,1,1\n",
            Written(GridCodebook(2, 2), {0, 1, 0, 1}, TFormat::Csv));
  // The header follows the number of dimensions, so a 1-D map has no unit_row column.
  EXPECT_EQ("unit_column,cluster\n0,0\n1,0\n2,1\n", Written(LineCodebook(3), {0, 0, 1}, TFormat::Csv));
}

TEST(ClusterFile, RefusesToWriteClustersThatAreNotTheMapsUnits) {
  // For a map of 4 units: one cluster too few, a number one past the highest allowed (3), and a
  // negative number.
  for (const std::vector<int>& clusters : {std::vector<int>{0, 0, 0}, std::vector<int>{0, 0, 0, 4},
                                           std::vector<int>{0, -1, 0, 0}}) {
    std::ostringstream out;
    EXPECT_THROW(WriteClusterFile(GridCodebook(2, 2), clusters, TFormat::Csv, out), TInterchangeError);
  }
  std::ostringstream out;
  // The clusters are valid here, so they pass the check that comes first and the format alone
  // causes the refusal.
  EXPECT_THROW(WriteClusterFile(GridCodebook(2, 2), {0, 0, 0, 0}, TFormat::EsomLrn, out), TInterchangeError);
}

class ClusterFileTest : public TScratchFolderTest {
 protected:
  std::string Save(const std::string& name, const std::string& text) {
    const std::string path = folder_ + name;
    // Binary mode keeps line ends and gzip bytes as given. The temporary stream closes at the end
    // of the statement, so the file is complete before its path is returned, and saving under a
    // used name replaces the old text.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(ClusterFileTest, ReadsBackWhatItWroteInEitherFormat) {
  const TCodebook codebook = GridCodebook(3, 4);
  // The numbers 0 to 3 all occur, since the reader refuses a gap. Both formats are saved under one
  // name without an extension, so the name cannot tell them apart.
  const std::vector<int> clusters = {0, 0, 1, 1, 0, 2, 2, 1, 3, 3, 2, 1};
  for (const TFormat format : {TFormat::DataSet, TFormat::Csv}) {
    SCOPED_TRACE(FormatName(format));
    EXPECT_EQ(clusters, ReadClusterFile(Save("clusters", Written(codebook, clusters, format)), codebook));
  }
}

TEST_F(ClusterFileTest, ReadsAnyTableFormatAndGzipData) {
  const TCodebook codebook = LineCodebook(3);
  const std::vector<int> expected = {0, 1, 1};
  // CSV without a header, a labelled CSV, SOM_PAK data whose cluster is a
  // value past the coordinates.
  EXPECT_EQ(expected, ReadClusterFile(Save("a.csv", "0,0\n1,1\n2,1\n"), codebook));
  // A column named label becomes the row's label, leaving one input; in the file above both
  // columns are inputs and the last one is the cluster.
  EXPECT_EQ(expected, ReadClusterFile(Save("b.csv", "unit_column,label\n0,0\n1,1\n2,1\n"), codebook));
  EXPECT_EQ(expected, ReadClusterFile(Save("c.dat", "1\n0 0\n1 1\n2 1\n"), codebook));
  std::ostringstream gzip;
  {
    TGzipBuffer buffer(*gzip.rdbuf());
    std::ostream out(&buffer);
    out << Written(codebook, expected, TFormat::DataSet);
    out.flush();
    // Finish completes the gzip data, so it has to come before gzip.str() is read below.
    ASSERT_TRUE(buffer.Finish());
  }
  EXPECT_EQ(expected, ReadClusterFile(Save("d.dat.gz", gzip.str()), codebook));
}

TEST_F(ClusterFileTest, RefusesWhatIsNotAClusterFileOfThisMap) {
  const TCodebook codebook = GridCodebook(2, 2);
  const std::string csv = "unit_row,unit_column,cluster\n";
  struct Case {
    const char* name;
    std::string text;
    std::string message;
    // Zero means that no place is expected: the fault concerns the whole table, or a data set row,
    // whose number stands in the message instead.
    long long line = 0;
    int column = 0;
  };
  const Case cases[] = {
      {"another map's, more rows", Written(GridCodebook(2, 3), {0, 0, 0, 1, 1, 1}, TFormat::DataSet),
       "it has 6 rows, the map 4 units"},
      {"another map's, fewer rows", Written(GridCodebook(1, 3), {0, 0, 0}, TFormat::Csv),
       "it has 3 rows, the map 4 units"},
      {"a 1-D map's", "unit_column,cluster\n0,0\n1,0\n2,0\n3,0\n",
       "its rows hold 2 numbers and no label; a cluster file of this map has 2 coordinates and the cluster"},
      {"too few rows", csv + "0,0,0\n0,1,0\n1,0,0\n", "it has 3 rows, the map 4 units"},
      {"no rows", csv, "the file holds a header and no rows"},
      {"empty", "", "the file holds no rows"},
      {"a row at another unit", csv + "0,0,0\n0,1,0\n1,1,0\n1,0,0\n",
       "unit 2 of the map lies at 1 0, the row says 1 1", 4},
      {"three coordinates, labelled", "a,b,c,label\n0,0,0,0\n", "its rows hold 3 coordinates, the map's grid has 2 dimensions"},
      {"a cluster not a whole number", csv + "0,0,0\n0,1,0.5\n1,0,0\n1,1,0\n",
       "its cluster 0.5 is not a whole number from 0 to 3", 3, 3},
      {"a cluster beyond the units", csv + "0,0,0\n0,1,4\n1,0,0\n1,1,0\n",
       "its cluster 4 is not a whole number from 0 to 3", 3, 3},
      {"a negative cluster", csv + "0,0,-1\n0,1,0\n1,0,0\n1,1,0\n",
       "its cluster -1 is not a whole number from 0 to 3", 2, 3},
      // Past a blank line the row still names its own line.
      {"a CSV row's line", csv + "0,0,0\n\n0,1,0.5\n1,0,0\n1,1,0\n",
       "its cluster 0.5 is not a whole number from 0 to 3", 4, 3},
      {"a headless CSV", "0,0,0\n0,1,0\n1,0,0\n1,2,0\n", "unit 3 of the map lies at 1 1, the row says 1 2", 4},
      {"a row at another unit of a data set",
       "[DataSet]\n[Rows = 4]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n[Data]\n"
       "0 0 [0]\n0 1 [0]\n1 1 [0]\n1 0 [0]\n[~Data]\n[~DataSet]\n",
       "row 3: unit 2 of the map lies at 1 0, the row says 1 1"},
      {"a skipped cluster", csv + "0,0,0\n0,1,2\n1,0,0\n1,1,2\n",
       "its clusters run up to 2 but no unit is in cluster 1"},
      {"a map file's label", "[DataSet]\n[Rows = 4]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n[Data]\n"
                             "0 0 [setosa]\n0 1 [0]\n1 0 [0]\n1 1 [0]\n[~Data]\n[~DataSet]\n",
       "row 1: its cluster \"setosa\" is not a whole number from 0 to 3"},
      {"an empty label list", "[DataSet]\n[Rows = 4]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n[Data]\n"
                              "0 0 [0]\n0 1 []\n1 0 [0]\n1 1 [0]\n[~Data]\n[~DataSet]\n",
       "row 2: it has no cluster number"},
      {"two labels", "[DataSet]\n[Rows = 4]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n[Data]\n"
                     "0 0 [0]\n0 1 [0 1]\n1 0 [0]\n1 1 [0]\n[~Data]\n[~DataSet]\n",
       "row 2: it has 2 labels; a cluster file gives each unit one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Save("bad", c.text);
    try {
      ReadClusterFile(path, codebook);
      // Reached only if nothing was thrown. ADD_FAILURE does not leave the test as FAIL would, so
      // the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const TInterchangeError& e) {
      EXPECT_EQ(c.message, e.message);
      EXPECT_EQ(c.line, e.line);
      EXPECT_EQ(c.column, e.column);
      // ReadClusterFile fills in the name where the thrower left it empty.
      EXPECT_EQ(path, e.file);
    }
  }
}

TEST_F(ClusterFileTest, NamesTheFileAndPlaceOfAFaultInTheTable) {
  const TCodebook codebook = GridCodebook(2, 2);
  // The first data row is all numbers, so all three columns are inputs, and the CSV source itself
  // refuses the x before the row reaches the cluster checks.
  const std::string path = Save("bad.csv", "unit_row,unit_column,cluster\n0,0,0\n0,1,x\n1,0,0\n1,1,0\n");
  try {
    ReadClusterFile(path, codebook);
    ADD_FAILURE() << "no error";
  } catch (const TInterchangeError& e) {
    EXPECT_EQ(path, e.file);
    EXPECT_EQ(3, e.line);
    EXPECT_EQ(3, e.column);
  }
  // A file that does not exist, then the folder itself in place of a file.
  for (const std::string& missing : {folder_ + "none.csv", folder_}) {
    try {
      ReadClusterFile(missing, codebook);
      ADD_FAILURE() << "no error";
    } catch (const TInterchangeError& e) {
      EXPECT_EQ(missing, e.file);
      EXPECT_FALSE(e.message.empty());
    }
  }
}

TEST_F(ClusterFileTest, RefusesAMap) {
  try {
    // The map is refused while the table is being opened, before the codebook is compared with
    // anything. ReadClusterFile wraps that error's message in its own words.
    ReadClusterFile(TESSEL_EXAMPLES "/iris/iris.wts", GridCodebook(2, 2));
    ADD_FAILURE() << "no error";
  } catch (const TInterchangeError& e) {
    EXPECT_EQ("it holds a map (network), not rows of data: a cluster file is a table of the map's units", e.message);
    EXPECT_EQ(TESSEL_EXAMPLES "/iris/iris.wts", e.file);
  }
}

}  // namespace
