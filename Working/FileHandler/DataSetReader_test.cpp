#include "DataSetReader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DataSetFixture.h"
#include "KQML.h"
#include "Sanitizer.h"
#include "TestFiles.h"

namespace {

// ---- The worked example --------------------------------------------------------

TEST_F(DataSetFileTest, ExampleReadsIntoOneLabelledTable) {
  Data* table = nullptr;
  ASSERT_EQ(SUCCESS, tools.LoadDataSet(TESSEL_TESTDATA "/example.dataset", &table));
  first.reset(table);
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(2, table->GetNumInputs());
  EXPECT_EQ(0, table->GetNumOutputs());
  EXPECT_TRUE(table->HasLabels());
  EXPECT_EQ("2 slots, 2 rows\n0 1 | | cat:1 dog:0.5\n1 0.25 | |\n", Dump(table));

  Data* second_table = reinterpret_cast<Data*>(1);
  ASSERT_EQ(SUCCESS, tools.ReadDataSets(TESSEL_TESTDATA "/example.dataset", &table, &second_table,
                                        new TKQstructure("taken")));
  first.reset(table);
  EXPECT_EQ(nullptr, second_table);
}

// ---- Header rules --------------------------------------------------------------

struct HeaderCase {
  const char* header;
  const char* rows;
  const char* outcome;  // "first / second" shapes, or the error message
};

std::string Shape(const Data* t) {
  if (t == nullptr) return "none";
  return std::to_string(t->GetNumRows()) + "x" + std::to_string(t->GetNumInputs()) + "+" +
         std::to_string(t->GetNumOutputs()) + (t->HasLabels() ? "L" : "");
}

TEST_F(DataSetFileTest, HeaderRules) {
  const HeaderCase cases[] = {
      {"[Rows = 1][Inputs = 2]", "1 2", "1x2+0 / none"},
      {"[Rows = 1][Inputs = 1][ExpectedOutputs = Labels]", "1 [a]", "1x1+0L / none"},
      {"[Rows = 1][Inputs = 1][ExpectedOutputs = labels]", "1 [a]", "1x1+0L / none"},
      {"[Rows = 1][Inputs = 1][ExpectedOutputs = -1]", "1 [a]", "1x1+0L / none"},
      {"[Rows = 1][Inputs = 1][ExpectedOutputs = -4]", "1", "1x1+0 / none"},
      {"[Rows = 1][ExpectedOutputs = -4]", "", "none / none"},
      {"[Rows = 1][GeneratedOutputs = -4][Error = 1]", "5", "none / 1x0+1"},
      {"[Inputs = 1][Rows = 5][ExpectedOutputs = 1][Rows = 2][Error = 1][Rows = 1]", "1 2 3",
       "1x1+1 / 1x0+1"},
      {"[rows = 1][inputs = 1][expectedoutputs = 1][generatedoutputs = 1][error = 1]", "1 2 3 4",
       "1x1+1 / 1x1+1"},
      {"[Rows = 1][GeneratedOutputs = Labels]", "[x]", "none / 1x0+0L"},
      {"[Rows = 1][Inputs = 1][ExpectedOutputs = Labels][GeneratedOutputs = Labels]", "7 [a] [b]",
       "1x1+0L / 1x0+0L"},
      {"[Rows = 1][Inputs = 1][ExpectedOutputs = 1][GeneratedOutputs = Labels]", "1 2 [b]",
       "1x1+1 / 1x0+0L"},
      {"[Rows = 0][Inputs = 3]", "", "0x3+0 / none"},
      {"[FormatVersion = 1.0][Rows = 1][FormatVersion = 0.9][Inputs = 1]", "1", "1x1+0 / none"},
      // No table at all: nothing to read per row, however many rows.
      {"[Rows = 2000000000]", "", "none / none"},
      // No rows: nothing to read, however wide the rows would be.
      {"[Rows = 0][Inputs = 2000000000][Error = 2000000000]", "",
       "0x2000000000+0 / 0x0+2000000000"},
      // Rejected headers leave their tag, which then is not «[Data]».
      {"[Rows = 3] [Inputs = 2] [Error = 1] [ExpectedOutputs = 1]", "", "[DATA] expected"},
      {"[Rows = 1][Inputs = 1][Inputs = 1]", "", "[DATA] expected"},
      {"[Rows = 1][Columns = 1]", "", "[DATA] expected"},
      {"[Rows = 1 Inputs = 1]", "", "[DATA] expected"},
      {"[Rows = 1][Inputs = Labels]", "", "No labels in inputs"},
      {"[Rows = 1][Error = Labels]", "", "No labels in inputs"},
      {"[Rows = -1][Inputs = 1]", "", "No labels in inputs"},
      {"[Rows = 1][Inputs = -2]", "", "No labels in inputs"},
      {"[Rows = 1][Inputs = many]", "", "integer-expected"},
      {"[Rows = 1][Unknown = many]", "", "integer-expected"},
      // Left open by the format, decided here:
      {"[Inputs = 1]", "1", "[Rows = <integer>] expected"},
      {"[Rows = 3000000000][Inputs = 1]", "1", "Rows out of range"},
      {"[Rows = 0][Inputs = 3000000000]", "", "Inputs out of range"},
      {"[Rows = 0][ExpectedOutputs = 3000000000]", "", "ExpectedOutputs out of range"},
      {"[Rows = 0][GeneratedOutputs = 3000000000]", "", "GeneratedOutputs out of range"},
      {"[Rows = 0][Error = 3000000000]", "", "Error out of range"},
      {"[Rows = 99999999999999999999][Inputs = 1]", "1", "integer out of range"},
      {"[Rows = 2000000000][Inputs = 2000000000]", "1", "More rows than the file holds"},
      {"[Rows = 100][Inputs = 1]", "1 2", "More rows than the file holds"},
      {"[Rows = 100000000][Inputs = 0][ExpectedOutputs = Labels]", "[]",
       "More rows than the file holds"},
      {"[Rows = 1][Inputs = 1][ExpectedOutputs = Labels][Error = 1]", "1 [a] 2",
       "Label lists must follow all number columns"},
      {"[Rows = 1][Inputs = 1][ExpectedOutputs = Labels][GeneratedOutputs = 1]", "1 [a] 2",
       "Label lists must follow all number columns"},
      {"[Rows = 1][GeneratedOutputs = Labels][Error = 1]", "[a] 2",
       "Label lists must follow all number columns"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.header);
    const std::string message = ReadError(DataSetFile(c.header, c.rows));
    if (message == "no error")
      EXPECT_EQ(c.outcome, Shape(first.get()) + " / " + Shape(second.get()));
    else
      EXPECT_EQ(c.outcome, message);
  }
}

TEST_F(DataSetFileTest, WrongBlocksAreNamedInTheError) {
  EXPECT_EQ("[DATASET] expected", ReadError("[Data]\n[Rows = 0]\n[Data]\n"));
  EXPECT_EQ("[DATASET] expected", ReadError("7"));
  EXPECT_EQ("[DATASET] expected", ReadError(""));
  EXPECT_EQ("[DATA] expected", ReadError("[DataSet]\n[Rows = 0]\n[Rows]\n"));
  EXPECT_EQ("[DATA] expected", ReadError("[DataSet]\n[Rows = 0]\n"));
  EXPECT_EQ("Unexpected End Tag", ReadError("[DataSet]\n[Rows = 0]\n[~DataSet]\n"));
}

// The header sits in a file of its own so GetFileInfo reports what the reader
// would be given.
TEST_F(DataSetFileTest, FileInfoDescribesTheFirstBlock) {
  struct Case {
    const char* text;
    const char* info;
  };
  const Case cases[] = {
      {"[DataSet]\n[Rows = 3]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n[Error = 1]\n",
       "(data :rows 3 :inputs 2 :actual-outputs -1 :calc-outputs 0 :errors 1)"},
      {"[FormatVersion = 1.0]\n[dataset]\n[Inputs = 4]\n[GeneratedOutputs = -4]\n[Data]\n",
       "(data :rows -1 :inputs 4 :actual-outputs 0 :calc-outputs -4 :errors 0)"},
      {"[DataSet]\n[Rows = 3] [Inputs = 2] [Error = 1] [ExpectedOutputs = 1]\n",
       "(error :type bad-header)"},
      {"[DataSet]\n[Rows = 3 Inputs = 2]\n", "(error :type bad-header)"},
      {"[NeuralNetwork]\n[NetworkType = Kohonen]\n",
       "(error :type unknown-header :header NeuralNetwork)"},
      {"[Network]\n", "network"},
      {"[network]\n", "network"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write(c.text);
    std::unique_ptr<TKQstructure> info(tools.GetFileInfo(path.c_str()));
    EXPECT_EQ(c.info, InfoText(info.get()));
  }
  std::unique_ptr<TKQstructure> missing(tools.GetFileInfo(TempPath("missing.dat").c_str()));
  EXPECT_EQ("(error :type file-read-error)", InfoText(missing.get()));

  const Case errors[] = {
      {"[Rows = 1]\n", "start of block expected"},
      {"[DataSet]\n[Inputs = Labels]\n", "No labels in inputs"},
      {"[DataSet]\n[Inputs = /* open", "Unexpected end of file during comment"},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.text);
    Write(c.text);
    try {
      delete tools.GetFileInfo(path.c_str());
      ADD_FAILURE() << "no error";
    } catch (const FileTools::Error& e) {
      EXPECT_EQ(c.info, e.message);
    }
  }
}

// ---- Rows and label lists ------------------------------------------------------

TEST_F(DataSetFileTest, RowsSpreadOverLinesCommentsAndVersionMarks) {
  ASSERT_EQ(SUCCESS, Read(DataSetFile("[Rows = 2][Inputs = 2]", "1 2 3 4")));
  EXPECT_EQ("2 slots, 2 rows\n1 2 |\n3 4 |\n", Dump(first.get()));

  ASSERT_EQ(SUCCESS, Read(DataSetFile("[Rows = 3][Inputs = 1][ExpectedOutputs = Labels]",
                                      "1\n/* c */ [a a=2 b]\n[FormatVersion = 1.0] 2 [] "
                                      "3,/*x*/[c=0.25 /* d */ c=-1e-1]")));
  EXPECT_EQ("3 slots, 3 rows\n1 | | a:3 b:1\n2 | |\n3 | | c:0.14999999999999999\n",
            Dump(first.get()));
}

// The reader finds repeated labels through an index rather than AddLabel's
// scan, which is quadratic in the length of the list; the list must come out
// as AddLabel builds it: first appearance order, weights summed in file order.
// Lists of a few texts, of some twenty (repeats before and after the reader
// starts indexing them) and of thousands.
// A label list read through readers of every buffer size, so that every
// item's word, separators and "]" fall on either side of a refill: the
// labels, the line and the byte after the list are the same each time.
TEST_F(DataSetFileTest, LabelListsReadTheSameAcrossEveryRefill) {
  struct Case {
    const char* text;
    const char* labels;  // text:weight ...
    int lines;           // line ends inside the list
  };
  const Case cases[] = {
      {"[a]", "a:1", 0},
      {"  [setosa ] ", "setosa:1", 0},
      {"[a b\n\n c]", "a:1 b:1 c:1", 2},
      {"[a b a]", "a:2 b:1", 0},
      {"[a=0.5 b a=2]", "a:2.5 b:1", 0},
      {"[a =\n0.5]", "a:0.5", 1},
      {"[a/*x\n*/ b]", "a:1 b:1", 1},
      {"[a /* [] */b]", "a:1 b:1", 0},
      {"/* c */[a]", "a:1", 0},
      {"[~x y]", "~x:1 y:1", 0},
      {"[a,b]", "a:1 b:1", 0},
      {"[a\tb\r\n]", "a:1 b:1", 1},
      {"[]", "", 0},
  };
  TBlockTokenizer tokens;
  TDataSetReader reader(tokens);
  for (const Case& c : cases) {
    const std::string text = c.text;
    Write(text + "%");
    for (std::size_t size = 2; size <= text.size() + 3; ++size) {
      SCOPED_TRACE(std::string(c.text) + " buffer " + std::to_string(size));
      const std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(path.c_str(), size);
      ASSERT_NE(nullptr, in);
      const TLabelList list = reader.ReadLabelList(*in);
      std::string got;
      for (const TLabel& label : list) {
        char weight[40];
        std::snprintf(weight, sizeof weight, ":%g", label.weight);
        got += (got.empty() ? "" : " ") + *label.text + weight;
      }
      EXPECT_EQ(c.labels, got);
      EXPECT_EQ(1 + c.lines, in->Line());
      EXPECT_EQ(static_cast<long long>(text.rfind(']') + 1), in->Tell());
    }
  }
}

TEST_F(DataSetFileTest, LongLabelListsReadAsAddLabelBuildsThem) {
  const struct {
    int labels;
    int texts;
    int expectedCount;
  } cases[] = {{7, 3, 5}, {60, 20, 22}, {6000, 2000, 2002}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.labels);
    std::string labels = "[";
    TLabelList expected;
    for (int i = 0; i < c.labels; ++i) {
      const std::string text = "t" + std::to_string(i * 7919 % c.texts);
      const std::string weight = "0." + std::to_string(i % 97);
      labels += text + "=" + weight + " ";
      expected.AddLabel(text.c_str(), std::strtod(weight.c_str(), nullptr));
    }
    labels += "T0 t0 T1]";  // texts compare case-sensitively
    expected.AddLabel("T0", 1.0);
    expected.AddLabel("t0", 1.0);
    expected.AddLabel("T1", 1.0);
    ASSERT_EQ(SUCCESS,
              Read(DataSetFile("[Rows = 1][Inputs = 1][ExpectedOutputs = Labels]", "1 " + labels)));
    const TLabelList* list = nullptr;
    first->GetLabels(0, list);
    ASSERT_EQ(c.expectedCount, list->count);
    ASSERT_EQ(expected.count, list->count);
    for (int i = 0; i < list->count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(*expected.labels[i].text, *list->labels[i].text);
      EXPECT_EQ(expected.labels[i].weight, list->labels[i].weight);
    }
  }
}

TEST_F(DataSetFileTest, LoadDataSetRefusesASecondTableButKeepsTheFirst) {
  const std::string text =
      DataSetFile("[Rows = 2][Inputs = 1][ExpectedOutputs = 1][Error = 1]", "1 2 3\n4 5 6");
  ASSERT_EQ(SUCCESS, Read(text));
  EXPECT_EQ("2 slots, 2 rows\n1 | 2\n4 | 5\n", Dump(first.get()));
  EXPECT_EQ("2 slots, 2 rows\n| 3\n| 6\n", Dump(second.get()));

  Data* table = nullptr;
  EXPECT_EQ(BAD_HEADER, tools.LoadDataSet(path.c_str(), &table));
  first.reset(table);
  EXPECT_EQ("2 slots, 2 rows\n1 | 2\n4 | 5\n", Dump(table));

  // A file that describes no first table loads as nothing, successfully.
  Write(DataSetFile("[Rows = 0]", ""));
  table = reinterpret_cast<Data*>(1);
  EXPECT_EQ(SUCCESS, tools.LoadDataSet(path.c_str(), &table));
  EXPECT_EQ(nullptr, table);
}

TEST_F(DataSetFileTest, MissingFileLeavesTheSlotsUntouched) {
  Data* a = reinterpret_cast<Data*>(1);
  Data* b = reinterpret_cast<Data*>(2);
  EXPECT_EQ(FILE_OPEN_ERROR, tools.ReadDataSets(path.c_str(), &a, &b));
  EXPECT_EQ(FILE_OPEN_ERROR, tools.LoadDataSet(path.c_str(), &a));
  int offset = 0;
  EXPECT_EQ(FILE_OPEN_ERROR, tools.ReadDataSetChunk(path.c_str(), offset, 1, &a, &b));
  EXPECT_EQ(reinterpret_cast<Data*>(1), a);
  EXPECT_EQ(reinterpret_cast<Data*>(2), b);
}

// Faults in the body, with the line; rows read before the fault stay in the
// table, which the caller owns.
TEST_F(DataSetFileTest, MalformedBodyThrowsWithLine) {
  const std::string numbers = "[Rows = 2][Inputs = 2]";
  const std::string labels = "[Rows = 2][Inputs = 1][ExpectedOutputs = Labels]";
  struct Case {
    std::string text;
    const char* message;
    int line;
    int rowsRead;
  };
  const Case cases[] = {
      {DataSetFile(numbers, "1 2\n3 [x]"), "Token (number) expected", 5, 1},
      {DataSetFile(numbers, "1 2\n3 abc "), "number-expected", 5, 1},
      {DataSetFile(numbers, "1 2\n3 ]"), "Unexpected ']'", 5, 1},
      {DataSetFile(numbers, "1 2\n3 [FormatVersion = 7]"), "Illegal Format Version", 5, 1},
      {"[DataSet]\n" + numbers + "\n[Data]\n1 2 3", "Unexpected end of file", 4, 1},
      {"[DataSet]\n" + numbers + "\n[Data]\n1 2 3 [~Data]", "Token (number) expected", 4, 1},
      {"[DataSet]\n" + numbers + "\n[Data]\n1 2 3 4 5 [~Data]", "End Tag expected", 4, 2},
      {"[DataSet]\n" + numbers + "\n[Data]\n1 2 3 4 [~Data] [~DataSet] 5", "End Tag expected", 4,
       2},
      {"[DataSet]\n" + numbers + "\n[Data]\n1 2 3 4 [~Data] [~Data]", "Unexpected End Tag", 4, 2},
      {"[DataSet]\n" + numbers + "\n[Data]\n1 2 3 4 [~Data] [~DataSet] [~DataSet]",
       "Unexpected End Tag", 4, 2},
      // Label lists: left open by the format, decided here.
      {DataSetFile(labels, "1 [a]\n2 b]"), "Label list expected", 5, 2},
      {DataSetFile(labels, "1 [a]\n2 /c"), "Label list expected", 5, 2},
      // A list may start with a label "~x", so a missing list reads the end tag
      // as one, and the block then ends at the wrong tag.
      {"[DataSet]\n" + labels + "\n[Data]\n1 [a]\n2 [~Data]\n[~DataSet]\n", "Unexpected End Tag", 6,
       2},
      {"[DataSet]\n" + labels + "\n[Data]\n1 [a]\n2\n", "Unexpected end of file", 6, 2},
      {"[DataSet]\n" + labels + "\n[Data]\n1 [a]\n2 [b c\n", "Unexpected end of file", 6, 2},
      {"[DataSet]\n" + labels + "\n[Data]\n1 [a]\n2 [\n", "Unexpected end of file", 6, 2},
      {"[DataSet]\n" + labels + "\n[Data]\n1 [a]\n2 [b=\n", "Unexpected end of file", 6, 2},
      {DataSetFile(labels, "1 [a]\n2 [b=x]"), "number-expected", 5, 2},
      {DataSetFile(labels, "1 [a]\n2 [b [c]]"), "Unexpected special character", 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int line = 0;
    EXPECT_EQ(c.message, ReadError(c.text, &line));
    EXPECT_EQ(c.line, line);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(c.rowsRead, first->GetNumDataRows());
    const TLabelList* list = nullptr;
    if (first->HasLabels()) {
      first->GetLabels(0, list);
      EXPECT_EQ("a", *list->labels[0].text);
    }
  }
}

// A file bigger than the reader's buffer streams through it unchanged.
TEST_F(DataSetFileTest, LargeFileStreamsThroughTheBuffer) {
  const int rows = 20000, inputs = 8;
  Data table(rows, inputs, 0, true);
  std::vector<double> values(inputs);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < inputs; ++c) values[c] = (r * 131 + c * 7919) % 100003 / 1000.0;
    const std::string label = "u" + std::to_string(r % 37);
    const TLabelList list(label.c_str(), r % 3 == 0 ? 1.0 : 0.5);
    table.AppendRow(values.data(), nullptr, &list);
  }
  ASSERT_EQ(SUCCESS, tools.SaveDataSets(path.c_str(), &table, nullptr));
  ASSERT_GT(ReadFileText(path).size(), std::size_t{1} << 20);  // the reader's buffer
  Data* loaded = nullptr;
  ASSERT_EQ(SUCCESS, tools.LoadDataSet(path.c_str(), &loaded));
  first.reset(loaded);
  // Values of at most 15 digits read back exactly.
  EXPECT_EQ(Dump(&table), Dump(loaded));
}

// ---- Chunks --------------------------------------------------------------------

TEST_F(DataSetFileTest, ExampleReadsRowByRow) {
  int offset = 0;
  Data* a = nullptr;
  ASSERT_EQ(SUCCESS, tools.ReadDataSetChunk(TESSEL_TESTDATA "/example.dataset", offset, 1, &a));
  first.reset(a);
  EXPECT_EQ("1 slots, 1 rows\n0 1 | | cat:1 dog:0.5\n", Dump(a));
  EXPECT_EQ(static_cast<int>(std::string("\n0 1   [cat dog=0.500000000 ]").size()), offset);
  ASSERT_EQ(SUCCESS, tools.ReadDataSetChunk(TESSEL_TESTDATA "/example.dataset", offset, 1, &a));
  first.reset(a);
  EXPECT_EQ("1 slots, 1 rows\n1 0.25 | |\n", Dump(a));
}

// Chunks of any size, laid end to end, give the rows of one whole read.
TEST_F(DataSetFileTest, ChunksAddUpToTheWholeRead) {
  const std::string texts[] = {
      DataSetFile("[Rows = 7][Inputs = 2][ExpectedOutputs = Labels][GeneratedOutputs = Labels]",
                  "1 2 [a] [b=2]\n3 4 [] [c]\n5 6 /* c */ [d e] []\n7 8 [f] [g]\n"
                  "9 10 [h] [i]\n11 12 [j] [k]\n13 14 [l] [m]"),
      DataSetFile("[Rows = 7][Inputs = 1][ExpectedOutputs = 1][GeneratedOutputs = 1][Error = 1]",
                  "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28"),
      // Only labels: these tables are made in chunks too.
      DataSetFile("[Rows = 7][ExpectedOutputs = Labels]", "[a] [b] [c] [d] [e] [f] [g]"),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ASSERT_EQ(SUCCESS, Read(text));
    for (const int size : {1, 2, 3, 7}) {
      SCOPED_TRACE(size);
      std::string firstRows, secondRows;
      int offset = 0;
      for (int done = 0; done < 7; done += size) {
        const int count = std::min(size, 7 - done);
        Data* a = nullptr;
        Data* b = nullptr;
        ASSERT_EQ(SUCCESS, tools.ReadDataSetChunk(path.c_str(), offset, count, &a, &b));
        std::unique_ptr<Data> ownA(a), ownB(b);
        ASSERT_NE(nullptr, a);
        ASSERT_EQ(count, a->GetNumDataRows());
        const std::string dumpA = Dump(a), dumpB = b ? Dump(b) : "";
        firstRows += dumpA.substr(dumpA.find('\n') + 1);
        if (b) secondRows += dumpB.substr(dumpB.find('\n') + 1);
      }
      const std::string wholeA = Dump(first.get()), wholeB = second ? Dump(second.get()) : "";
      EXPECT_EQ(wholeA.substr(wholeA.find('\n') + 1), firstRows);
      if (second) {
        EXPECT_EQ(wholeB.substr(wholeB.find('\n') + 1), secondRows);
      }
    }
  }
}

TEST_F(DataSetFileTest, ChunkArgumentsOutOfRangeThrow) {
  Write(DataSetFile("[Rows = 2][Inputs = 1]", "1 2"));
  struct Case {
    int offset, count;
    const char* message;
  };
  const Case cases[] = {{-1, 1, "Chunk offset out of range"},
                        {1000, 1, "Chunk offset out of range"},
                        {0, -1, "Chunk rows out of range"},
                        {0, 2000000000, "More rows than the file holds"},
                        {4, 1, "Token (number) expected"}};  // past the last row
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    int offset = c.offset;
    Data* a = nullptr;
    try {
      tools.ReadDataSetChunk(path.c_str(), offset, c.count, &a);
      ADD_FAILURE() << "no error";
    } catch (const FileTools::Error& e) {
      EXPECT_EQ(c.message, e.message);
    }
    delete a;
  }
}

// ---- Inputs of unknown size ----------------------------------------------------

// A pipe that a child process fills with `text`, so that a reader opening
// Path() gets an input of unknown size arriving while it reads. Should the
// reader stop early, the writer ends on SIGPIPE, alone.
class TPipeFeed {
 public:
  explicit TPipeFeed(const std::string& text) {
    int ends[2];
    if (pipe(ends) != 0) {
      ADD_FAILURE() << "cannot make a pipe";
      return;
    }
    writer_ = fork();
    if (writer_ == 0) {
      close(ends[0]);
      for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(ends[1], text.data() + done, text.size() - done);
        if (n <= 0) _exit(1);
        done += static_cast<std::size_t>(n);
      }
      _exit(0);
    }
    close(ends[1]);
    if (writer_ < 0) ADD_FAILURE() << "cannot start the writer";
    read_ = ends[0];
  }
  TPipeFeed(const TPipeFeed&) = delete;
  TPipeFeed& operator=(const TPipeFeed&) = delete;
  ~TPipeFeed() {
    if (read_ >= 0) close(read_);
    if (writer_ > 0) waitpid(writer_, nullptr, 0);
  }

  std::string Path() const { return "/dev/fd/" + std::to_string(read_); }

 private:
  int read_ = -1;
  pid_t writer_ = -1;
};

// Everything of a table a reader decides: slots, rows, values, lists, ring
// positions and the change counter.
std::string Whole(const Data* t) {
  if (t == nullptr) return "none";
  return Dump(t) + "first " + std::to_string(t->GetFirst()) + " last " +
         std::to_string(t->GetLast()) + " cursor " + std::to_string(t->GetCursor()) + " changes " +
         std::to_string(t->GetNumChanges()) + "\n";
}

// Well-formed files give the same tables through a pipe as from the disk,
// whole and in chunks, also when they are far bigger than the pipe's buffer.
TEST_F(DataSetFileTest, PipeGivesTheTablesOfTheFile) {
  std::string labelled, numbers;
  for (int r = 0; r < 5000; ++r) {
    const std::string i = std::to_string(r);
    labelled += i + ".5 -" + i + " [l" + std::to_string(r % 7) + " w=0.25] [g" +
                std::to_string(r % 3) + "]\n";
    numbers +=
        i + " " + std::to_string(r % 11) + " 1e-" + std::to_string(r % 300) + " -" + i + "\n";
  }
  const std::string texts[] = {
      DataSetFile("[Rows = 5000][Inputs = 2][ExpectedOutputs = Labels][GeneratedOutputs = Labels]",
                  labelled),
      DataSetFile("[Rows = 5000][Inputs = 1][ExpectedOutputs = 1][GeneratedOutputs = 1][Error = 1]",
                  numbers),
      DataSetFile("[Rows = 3][ExpectedOutputs = Labels]", "[a] [] [b=2 c]"),
      DataSetFile("[Rows = 0][Inputs = 4]", ""),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    ASSERT_EQ(SUCCESS, Read(text));
    Data* a = nullptr;
    Data* b = nullptr;
    {
      TPipeFeed feed(text);
      ASSERT_EQ(SUCCESS, tools.ReadDataSets(feed.Path().c_str(), &a, &b));
    }
    std::unique_ptr<Data> ownA(a), ownB(b);
    EXPECT_EQ(Whole(first.get()), Whole(a));
    EXPECT_EQ(Whole(second.get()), Whole(b));

    if (first == nullptr || first->GetNumRows() < 3) continue;
    int fileOffset = 0, pipeOffset = 0;
    Data *fileChunk = nullptr, *pipeChunk = nullptr;
    ASSERT_EQ(SUCCESS, tools.ReadDataSetChunk(path.c_str(), fileOffset, 3, &fileChunk));
    const std::unique_ptr<Data> ownFileChunk(fileChunk);
    {
      TPipeFeed feed(text);
      ASSERT_EQ(SUCCESS, tools.ReadDataSetChunk(feed.Path().c_str(), pipeOffset, 3, &pipeChunk));
    }
    const std::unique_ptr<Data> ownPipeChunk(pipeChunk);
    EXPECT_EQ(Whole(fileChunk), Whole(pipeChunk));
    EXPECT_EQ(fileOffset, pipeOffset);
  }
}

struct ClaimCase {
  const char* name;
  std::string text;
  std::string outcome;  // message, line and rows read, as ReadClaim reports them
};

void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

// Reads `text` through a pipe in a child process, with the address space
// capped at 1 GiB where the sanitizer leaves it alone, and ends the child
// with its report on standard error: "<message> at line <n>, <r> rows", and
// the slots of a table that holds more than twice the rows read.
[[noreturn]] void ReadClaim(const std::string& text) {
#ifndef TESSEL_UNDER_ASAN
  const rlimit limit{1ul << 30, 1ul << 30};
  setrlimit(RLIMIT_AS, &limit);
#endif
  std::string report;
  Data* a = nullptr;
  Data* b = nullptr;
  try {
    TPipeFeed feed(text);
    FileTools().ReadDataSets(feed.Path().c_str(), &a, &b);
    report = "no error";
  } catch (const FileTools::Error& e) {
    report = e.message + " at line " + std::to_string(e.line);
  }
  for (const Data* t : {a, b}) {
    if (t == nullptr) continue;
    report += ", " + std::to_string(t->GetNumDataRows()) + " rows";
    if (t->GetNumRows() > std::max(1, 2 * t->GetNumDataRows()))
      report += " in " + std::to_string(t->GetNumRows()) + " slots";
  }
  delete a;
  delete b;
  std::fputs(report.c_str(), stderr);
  std::fflush(stderr);
  _exit(0);
}

std::string Escaped(const std::string& text) {
  std::string pattern = "^";
  for (const char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

class DataSetClaimDeathTest : public testing::TestWithParam<ClaimCase> {};

// A header whose counts the input does not back costs only what was read:
// the read fails at the end of the input with the message it gets today,
// within the memory cap, however much the header claims.
TEST_P(DataSetClaimDeathTest, FailsAtTheEndOfTheInputWithinBoundedMemory) {
  EXPECT_EXIT(ReadClaim(GetParam().text), testing::ExitedWithCode(0), Escaped(GetParam().outcome));
}

INSTANTIATE_TEST_SUITE_P(
    ThroughAPipe, DataSetClaimDeathTest,
    testing::Values(
        ClaimCase{"HundredsOfMillionsOfRows",
                  DataSetFile("[Rows = 200000000][Inputs = 4]", "1 2 3 4\n5 6 7 8"),
                  "Token (number) expected at line 6, 2 rows"},
        ClaimCase{"BillionsOfRowsBothTables",
                  DataSetFile("[Rows = 2000000000][Inputs = 1][ExpectedOutputs = 1]"
                              "[GeneratedOutputs = Labels]",
                              "1 2 [a]\n3 4 [b c]"),
                  "Token (number) expected at line 6, 2 rows, 2 rows"},
        ClaimCase{"BillionsOfColumns", DataSetFile("[Rows = 1][Inputs = 2000000000]", "1 2 3"),
                  "Token (number) expected at line 5, 0 rows"},
        ClaimCase{"BillionsOfLabelLists",
                  DataSetFile("[Rows = 2000000000][ExpectedOutputs = Labels]", "[a] [b]"),
                  "Unexpected end of file at line 7, 5 rows"},
        ClaimCase{"CutOff", "[DataSet]\n[Rows = 2000000000][Inputs = 4]\n[Data]\n1 2 3 4 5",
                  "Unexpected end of file at line 4, 1 rows"}),
    [](const testing::TestParamInfo<ClaimCase>& p) { return p.param.name; });

// A file long enough for its header's rows, that holds only a few of them,
// also costs only the rows read.
TEST_F(DataSetFileTest, RowsBackedOnlyBySpaceCostOnlyTheRowsRead) {
  int line = 0;
  EXPECT_EQ("Token (number) expected",
            ReadError(DataSetFile("[Rows = 100000][Inputs = 2]",
                                  "1 2\n3 4\n5 6" + std::string(300000, ' ')),
                      &line));
  EXPECT_EQ(7, line);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(3, first->GetNumDataRows());
  EXPECT_LE(first->GetNumRows(), 6);
}

}  // namespace
