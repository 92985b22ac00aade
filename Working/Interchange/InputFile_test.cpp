/*
 * Checks that the same bytes give the same map or rows, notes and messages whether they arrive as
 * a regular file or through a FIFO, plain or gzip-compressed. The comparing tests write a text to
 * a temporary path, open it, then push the same text through a TFifo, whose thread feeds it to the
 * reader once. Opened flattens a table or its error to one string, so table results compare as
 * text, while maps are compared weight by weight. The remaining tests cover the wrong kind of
 * input, unreadable names, damaged gzip data and the removal of the copy.
 */
#include "InputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "GzipText_test.h"
#include "MapGrid.h"
#include "TableText_test.h"
#include "TestFiles.h"

namespace {

// A FIFO that a thread fills with `text` once a reader opens it: the input
// a tool gets from a pipe, which can be read only once.
class TFifo {
 public:
  // Clears a leftover at the path first, because mkfifo fails when the name exists. The thread
  // takes its own copy of the text, since the argument may be a temporary such as GzipText's
  // result, gone before a reader opens the FIFO.
  explicit TFifo(const std::string& text) : path_(TempPath("input_fifo")) {
    std::remove(path_.c_str());
    if (mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "cannot make a FIFO";
    writer_ = std::thread([this, text] {
      std::ofstream out(path_, std::ios::binary);  // blocks until the reader opens
      out << text;
    });
  }
  // The join comes first, as destroying a thread that is still joinable ends the program. It
  // returns only after some reader has opened the FIFO, so a test must open every TFifo it makes
  // or it hangs here.
  ~TFifo() {
    writer_.join();
    std::remove(path_.c_str());
  }
  // The writer thread holds this object's address, so the object must stay where it is; deleting
  // the copy operations also leaves it without moves.
  TFifo(const TFifo&) = delete;
  TFifo& operator=(const TFifo&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::thread writer_;
};

// The same two rows as the other table texts below; the 0.5 after the second label comes out as
// "b=0.5".
const char* const kDataSet =
    "[FormatVersion = 1.0]\n[DataSet]\n[Rows = 2]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n"
    "[GeneratedOutputs = 0]\n[Error = 0]\n[Data]\n1 2  [a ]\n3 4  [b=0.5 ]\n[~Data]\n[~DataSet]\n";
// Two inputs on a grid 3 wide and 2 high, with weight 2 * unit + input throughout: unit 4 holds 8
// and 9. The ESOM text below holds the same numbers.
const char* const kCodebook = "2 hexa 3 2 gaussian\n0 1\n2 3\n4 5\n6 7\n8 9\n10 11\n";
const char* const kEsomWts = "% 2 3 1\n% 2\n0 1\n2 3\n4 5\n6 7\n8 9\n10 11\n";

// "format | rows" of a table, or "error: message @line:column in file".
std::string Opened(const std::string& path) {
  // Reading the rows stays inside the try as well, because a fault past the head of the file is
  // thrown by the rows and not by OpenTable.
  try {
    const TOpenedTable table = OpenTable(path, TTableOptions());
    return std::string(FormatName(table.input.Format())) + " | " + TableText(*table.rows);
  } catch (const TInterchangeError& e) {
    // The file is named only when it is not the one opened, so an error from a file and the same
    // error from a FIFO compare equal although their paths differ.
    return "error: " + e.message + " @" + std::to_string(e.line) + ":" + std::to_string(e.column) +
           (e.file.empty() || e.file == path ? "" : " in " + e.file);
  }
}

TEST(InputFile, ReadsEveryTableFormatFromAFileAndFromAPipeAlike) {
  struct Case { const char* text; const char* table; };
  const Case cases[] = {
      {kDataSet, "dataset | 1 2 [a] | 3 4 [b=0.5]"},
      {"x,y,label\n1,2,a\n3,4,b\n", "csv | 1 2 [a] | 3 4 [b]"},
      {"2\n1 2 a\n3 4 weight=0.5 b\n", "sompak-data | 1 2 [a] | 3 4 [b=0.5]"},
      {"% 2\n% 3\n% 9 1 1\n% Key x y\n1\t1\t2\n2\t3\t4\n", "esom-lrn | 1 2 [] | 3 4 []"},
      {"x,y\n1,\n", "error: a missing value (\"\"); a data set has no missing values, so fill it in or leave "
                    "the row out @2:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = TempPath("table_input");
    WriteFileText(path, c.text);
    const std::string fromFile = Opened(path);
    std::remove(path.c_str());
    TFifo fifo(c.text);
    EXPECT_EQ(c.table, fromFile);
    EXPECT_EQ(fromFile, Opened(fifo.Path()));
    // Compressed, told by its bytes: the same rows, from a file and a pipe.
    WriteFileText(path, GzipText(c.text));
    EXPECT_EQ(fromFile, Opened(path));
    std::remove(path.c_str());
    // A FIFO is used up by one reading, so the compressed bytes need one of their own.
    TFifo gzipFifo(GzipText(c.text));
    EXPECT_EQ(fromFile, Opened(gzipFifo.Path()));
  }
}

TEST(InputFile, ReadsEveryMapFormatFromAFileAndFromAPipeAlike) {
  const std::string network = TempPath("map_network");
  {
    // The network text is made by saving the codebook's map, so it holds the same weights as the
    // other cases. Taking the hexagonal grid as rectangular costs one note.
    const std::string cod = TempPath("map_cod");
    WriteFileText(cod, kCodebook);
    TMapOptions options;
    options.hexagonalAsRect = true;
    const TOpenedMap opened = OpenMap(cod, options);
    ASSERT_EQ(1u, opened.notes.size());
    EXPECT_EQ("the hexagonal grid becomes a rectangular one of the same units in the same order", opened.notes[0]);
    FileTools().SaveNetwork(network.c_str(), opened.map.get());
    std::remove(cod.c_str());
  }
  const std::string text = ReadFileText(network);
  struct Case { std::string text; TMapOptions options; std::size_t notes; TTopology topology; };
  // The codebook appears twice: converted, it has the default topology and one note; left alone,
  // it stays hexagonal and has none.
  const Case cases[] = {{text, {}, 0, {}},
                        {kCodebook, {true}, 1, {}},
                        {kCodebook, {}, 0, {TGridShape::Hexagonal, false}},
                        {kEsomWts, {}, 0, {TGridShape::Rectangular, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    const std::string path = TempPath("map_input");
    WriteFileText(path, c.text);
    const TOpenedMap fromFile = OpenMap(path, c.options);
    std::remove(path.c_str());
    TFifo fifo(c.text);
    const TOpenedMap fromPipe = OpenMap(fifo.Path(), c.options);
    WriteFileText(path, GzipText(c.text));
    const TOpenedMap fromGzip = OpenMap(path, c.options);
    std::remove(path.c_str());
    TFifo gzipFifo(GzipText(c.text));
    const TOpenedMap fromGzipPipe = OpenMap(gzipFifo.Path(), c.options);
    EXPECT_EQ(c.notes, fromFile.notes.size());
    EXPECT_EQ(fromFile.notes, fromPipe.notes);
    EXPECT_EQ(fromFile.notes, fromGzip.notes);
    EXPECT_EQ(fromFile.notes, fromGzipPipe.notes);
    // Every format holds the same 2 x 3 map of the same weights.
    for (const TOpenedMap* map : {&fromFile, &fromPipe, &fromGzip, &fromGzipPipe}) {
      // An assertion stops the test here, before the loops below index units that a smaller map
      // would not have.
      ASSERT_EQ(6, MapUnits(*map->map));
      EXPECT_TRUE(c.topology == map->map->topology);
      ASSERT_EQ(2, MapInputs(*map->map));
      for (int unit = 0; unit < 6; ++unit)
        for (int i = 0; i < 2; ++i) EXPECT_EQ(2 * unit + i, UnitWeight(*map->map, unit, i));
    }
  }
  std::remove(network.c_str());
}

TEST(InputFile, NamesTheKindAFileHoldsWhenTheOtherIsWanted) {
  const std::string table = TempPath("kind_table"), map = TempPath("kind_map");
  WriteFileText(table, kDataSet);
  WriteFileText(map, kEsomWts);
  try {
    OpenMap(table);
    ADD_FAILURE() << "a table opened as a map";
  } catch (const TKindError& e) {
    EXPECT_EQ("holds a table (dataset), not a map", e.message);
    EXPECT_EQ(table, e.file);
    EXPECT_EQ(TFormat::DataSet, e.format);
  }
  try {
    OpenTable(map, TTableOptions());
    ADD_FAILURE() << "a map opened as a table";
  } catch (const TKindError& e) {
    EXPECT_EQ("holds a map (esom-wts), not rows of data", e.message);
    EXPECT_EQ(map, e.file);
  }
  // A format given is taken as it stands, without a look at the content.
  EXPECT_EQ(TFormat::Csv, TInputFile(map, TFormat::Csv).Format());
  std::remove(table.c_str());
  std::remove(map.c_str());
}

TEST(InputFile, RefusesWhatCannotBeRead) {
  const std::string folder = TempPath("input_folder");
  mkdir(folder.c_str(), 0700);
  const std::string unreadable = TempPath("input_unreadable");
  WriteFileText(unreadable, "1,2\n");
  // With no permission bits left the open fails, yet the file can still be removed at the end,
  // since that depends on the folder's permissions.
  chmod(unreadable.c_str(), 0);
  std::vector<std::string> names = {TempPath("input_missing"), folder};
  if (geteuid() != 0) names.push_back(unreadable);  // root reads it anyway
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Each name is tried as a table and as a map; both must fail on opening, before the kind of
    // content matters.
    for (int asMap = 0; asMap < 2; ++asMap) {
      try {
        if (asMap != 0)
          OpenMap(name);
        else
          OpenTable(name, TTableOptions());
        ADD_FAILURE() << "opened";
      } catch (const TOpenError& e) {
        EXPECT_EQ("cannot open the file", e.message);
        EXPECT_EQ(name, e.file);
      }
    }
  }
  rmdir(folder.c_str());
  std::remove(unreadable.c_str());
}

TEST(InputFile, ReadsTheGzipClassFileBesideAGzipLrnAndNamesDamagedGzipData) {
  const std::string lrn = TempPath("data.lrn.gz"), cls = TempPath("data.cls");
  WriteFileText(lrn, GzipText("% 2\n% 2\n% 9 1\n% Key x\n1\t5\n2\t6\n"));
  WriteFileText(cls, GzipText("% 2\n1\t7\n2\t8\n"));
  EXPECT_EQ("esom-lrn | 5 [7] | 6 [8]", Opened(lrn));
  // Only the class file is cut short, so the error has to name it and not the .lrn that was asked
  // for.
  WriteFileText(cls, GzipText("% 2\n1\t7\n2\t8\n").substr(0, 15));
  EXPECT_EQ("error: not a complete gzip file @0:0 in " + cls, Opened(lrn));
  const std::string gz = GzipText("1,2\n");
  struct Case { std::string bytes; const char* message; };
  // Two bytes are enough to be told as gzip but not to decompress. The second case keeps the
  // compressed data and overwrites the eight-byte trailer, so only the final check fails.
  const Case cases[] = {{gz.substr(0, 2), "error: not a complete gzip file @0:0"},
                        {gz.substr(0, gz.size() - 8) + std::string(8, 'x'), "error: incorrect data check @0:0"}};
  for (const Case& c : cases) {
    WriteFileText(lrn, c.bytes);
    EXPECT_EQ(c.message, Opened(lrn));
    TFifo fifo(c.bytes);
    try {
      OpenMap(fifo.Path());
      ADD_FAILURE() << "opened";
    } catch (const TOpenError& e) {
      EXPECT_EQ(fifo.Path(), e.file);  // the name given, never the copy's
      EXPECT_EQ(c.message, "error: " + e.message + " @0:0");
    }
  }
  std::remove(lrn.c_str());
  std::remove(cls.c_str());
}

// A pipe's copy is gone once the input is: nothing is left in the temporary
// folder, also when the input moves from one owner to the next.
TEST(InputFile, RemovesTheCopyOfAPipe) {
  // Declared outside the block, so that the path can still be examined after both inputs are gone.
  std::string copy;
  {
    TFifo fifo(kEsomWts);
    TInputFile input(fifo.Path());
    EXPECT_EQ(TFormat::EsomWts, input.Format());
    EXPECT_NE(fifo.Path(), input.Path());
    // Reading through the new owner shows that the move handed the copy over without removing it.
    TInputFile moved(std::move(input));
    copy = moved.Path();
    EXPECT_EQ(kEsomWts, ReadFileText(copy));
    EXPECT_EQ(fifo.Path(), moved.Name());
  }
  struct stat info {};
  EXPECT_NE(0, stat(copy.c_str(), &info));
}

}  // namespace
