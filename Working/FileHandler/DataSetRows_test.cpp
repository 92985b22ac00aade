#include "DataSetRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DataSetFixture.h"
#include "TestFiles.h"

// ---- Rows a block at a time --------------------------------------------------

namespace {

void AppendNumbers(std::string& out, const Data* table, int row) {
  if (table == nullptr) return;
  char text[40];
  for (int c = 0; c < table->GetNumInputs(); ++c) {
    double v;
    table->GetInputDatum(row, c, v);
    std::snprintf(text, sizeof text, "%.17g ", v);
    out += text;
  }
  for (int c = 0; c < table->GetNumOutputs(); ++c) {
    double v;
    table->GetOutputDatum(row, c, v);
    std::snprintf(text, sizeof text, "%.17g ", v);
    out += text;
  }
}

void AppendList(std::string& out, const TLabelList& list) {
  out += "[";
  char text[40];
  for (const TLabel& label : list) {
    std::snprintf(text, sizeof text, "=%.17g ", label.weight);
    out += label.text.value_or("-") + text;
  }
  out += "] ";
}

// What the whole-file reader makes of `path`: every row, numbers in file
// order and then the label lists, or its fault "message @line".
std::string WholeRead(const std::string& path) {
  Data* a = nullptr;
  Data* b = nullptr;
  std::string out;
  try {
    if (FileTools().ReadDataSets(path.c_str(), &a, &b) != SUCCESS) out = "not read";
  } catch (const FileTools::Error& e) {
    out = e.message + " @" + std::to_string(e.line);
  }
  const std::unique_ptr<Data> first(a), second(b);
  if (!out.empty()) return out;
  const int rows = a != nullptr ? a->GetNumRows() : b != nullptr ? b->GetNumRows() : 0;
  for (int r = 0; r < rows; ++r) {
    AppendNumbers(out, a, r);
    AppendNumbers(out, b, r);
    for (const Data* t : {a, b}) {
      const TLabelList* list = nullptr;
      if (t != nullptr && t->HasLabels()) {
        t->GetLabels(r, list);
        AppendList(out, list != nullptr ? *list : TLabelList());
      }
    }
    out += "\n";
  }
  return out;
}

// Every row `rows` hands out, as WholeRead writes them.
std::string DumpRows(TDataSetRows& rows) {
  std::string out;
  TDataSetRows::TBlock block;
  long long expected = 0;
  char text[40];
  while (rows.Next(block)) {
    if (block.first != expected) return "block starts at row " + std::to_string(block.first);
    expected += block.rows;
    for (int r = 0; r < block.rows; ++r) {
      for (int c = 0; c < rows.Width(); ++c) {
        std::snprintf(text, sizeof text, "%.17g ",
                      block.numbers[static_cast<std::size_t>(r) * rows.Width() + c]);
        out += text;
      }
      if (rows.Labels1()) AppendList(out, block.labels1.List(r));
      if (block.labels2.rowStarts.size() > 1) AppendList(out, block.labels2.List(r));
      out += "\n";
    }
  }
  return out;
}

std::string BlockRead(const std::string& path, int threads, std::size_t chunkBytes) {
  try {
    const auto rows = TDataSetRows::Open(path.c_str(), threads, chunkBytes);
    if (!rows) return "not read";
    return DumpRows(*rows);
  } catch (const FileTools::Error& e) {
    return e.message + " @" + std::to_string(e.line);
  }
}

// 150 rows of two numbers and a label list, with every way a row can be
// laid out: split over lines, CRLF line ends, nested comments over several
// lines between and inside rows, label lists over several lines.
std::string TangledRows() {
  std::string rows;
  std::uint32_t state = 5;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  const char* const gaps[] = {" ", "\n", "\r\n", " /* one\n/* two\n*/ three */ ", "\n\n  ", "\t"};
  for (int i = 0; i < 150; ++i) {
    rows += std::to_string(i) + gaps[next() % 6] + std::to_string(i * 0.25) + gaps[next() % 6];
    rows += next() % 3 == 0 ? "[l" + std::to_string(i % 4) + "\n x=2\r\n]"
                            : "[l" + std::to_string(i % 4) + "]";
    rows += gaps[next() % 6];
  }
  return rows;
}

// Rows read in chunks side by side are the whole-file reader's rows, and a
// fault is its fault on its line, wherever the splits fall.
TEST(DataSetRowsTest, ChunksGiveTheWholeReadersRowsAndFaults) {
  const std::string labels = "[Rows = 150][Inputs = 2][ExpectedOutputs = Labels]";
  const std::string two = "[Rows = 3][Inputs = 1][ExpectedOutputs = 1][GeneratedOutputs = Labels]";
  const std::string numbers = "[Rows = 2][Inputs = 2]";
  std::string tangled = TangledRows();
  std::string broken = tangled;
  broken.replace(broken.find("[l3", broken.size() / 2), 1, "]");
  const std::vector<std::string> files = {
      DataSetFile(labels, tangled),
      DataSetFile(labels, broken),
      DataSetFile("[Rows = 149][Inputs = 2][ExpectedOutputs = Labels]", tangled),
      DataSetFile("[Rows = 151][Inputs = 2][ExpectedOutputs = Labels]", tangled),
      "[DataSet] " + labels + " [Data] " +
          [&] {
            std::string flat = tangled;
            for (char& c : flat)
              if (c == '\n' || c == '\r') c = ' ';
            return flat;
          }() +
          " [~Data] [~DataSet]",
      DataSetFile(two, "1 2 [a]\n3 4 [b /* c\n */ d]\n5 6 /* [x] */ [c]"),
      DataSetFile(numbers, "1 2\n3 [x]"),
      DataSetFile(numbers, "1 2\n3 abc "),
      "[DataSet]\n" + numbers + "\n[Data]\n1 2 3 4 5 [~Data]",
      "[DataSet]\n" + numbers + "\n[Data]\n1 2 3 4 [~Data] [~DataSet] 5",
      "[DataSet]\n" + numbers + "\n[Data]\n1 2 3",
      "[DataSet]\n" + numbers + "\n[Data]\n1 2\n/* open\n3 4\n",
      "[DataSet]\n[Rows = 0][Inputs = 2]\n[Data]\n[~Data]\n[~DataSet]\n",
      "[DataSet]\n[Rows = 2]\n[Data]\n[~Data]\n[~DataSet]\n",
      // Rows far longer than a chunk and what a chunk's reader reads at once.
      DataSetFile("[Rows = 3][Inputs = 2][ExpectedOutputs = Labels]",
                  "1 /* " + std::string(20000, 'x') + " */ 2 [a]\n3 4 [" + std::string(9000, 'y') +
                      " z=2]\n5\n" + std::string(7000, '\n') + "6 [c]"),
  };
  const std::string path = TempPath("rows.dataset");
  for (const std::string& text : files) {
    SCOPED_TRACE(text);
    WriteFileText(path, text);
    const std::string expected = WholeRead(path);
    EXPECT_EQ(expected, BlockRead(path, 1, TDataSetRows::kDefaultChunkBytes));
    for (const int threads : {2, 3, 7})
      for (const std::size_t chunk : {7, 64, 1000})
        EXPECT_EQ(expected, BlockRead(path, threads, chunk))
            << threads << " threads, chunks of " << chunk;
  }
}

// A chunk of a file this size (64 KiB, the least) and the margin read after
// it are more than a chunk's reader reads at once, so each chunk is read in
// two pieces, rows that straddle them too.
TEST(DataSetRowsTest, LongChunksReadInPiecesGiveTheWholeReadersRows) {
  std::string rows;
  for (int r = 0; r < 30000; ++r)
    rows += std::to_string(r) + ".5 -" + std::to_string(r % 977) + " [l" + std::to_string(r % 7) +
            (r % 5 == 0 ? "\n x=2]\n" : "]\n");
  const std::string path = TempPath("pieces.dataset");
  WriteFileText(path, DataSetFile("[Rows = 30000][Inputs = 2][ExpectedOutputs = Labels]", rows));
  const std::string expected = WholeRead(path);
  ASSERT_GT(expected.size(), std::size_t{300000});
  for (const int threads : {2, 3})
    EXPECT_EQ(expected, BlockRead(path, threads, TDataSetRows::kDefaultChunkBytes)) << threads;
  std::remove(path.c_str());
}

// Rows read in chunks come from the file that was opened, even when another
// file takes its name before they are read (as a file written safely is
// put in place).
TEST(DataSetRowsTest, ChunksReadTheFileThatWasOpened) {
  const std::string path = TempPath("opened.dataset");
  const std::string other = TempPath("other.dataset");
  const std::string header = "[Rows = 150][Inputs = 2][ExpectedOutputs = Labels]";
  WriteFileText(path, DataSetFile(header, TangledRows()));
  const std::string expected = WholeRead(path);
  std::string replaced = TangledRows();
  for (char& c : replaced)
    if (c == '1') c = '7';
  WriteFileText(other, DataSetFile(header, replaced));
  ASSERT_NE(expected, WholeRead(other));
  for (const int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    WriteFileText(path, DataSetFile(header, TangledRows()));
    const auto rows = TDataSetRows::Open(path.c_str(), threads, 64);
    ASSERT_NE(nullptr, rows);
    ASSERT_EQ(0, std::rename(other.c_str(), path.c_str()));
    EXPECT_EQ(expected, DumpRows(*rows));
    WriteFileText(other, DataSetFile(header, replaced));
  }
  std::remove(path.c_str());
  std::remove(other.c_str());
}

// A nested comment that opens on `lines` lines and closes on as many, then
// `rows` rows: every chunk that starts in the opening half and guesses that it
// starts outside a comment reads on to where the comment closes.
std::string CraftedComment(int lines, int rows, const char* lineEnd = "\n") {
  std::string text;
  for (int i = 0; i < lines; ++i) text += std::string("/*") + lineEnd;
  for (int i = 0; i < lines; ++i) text += std::string("*/") + lineEnd;
  for (int r = 0; r < rows; ++r)
    text += std::to_string(r) + ".5 -" + std::to_string(r % 7) + " [l" + std::to_string(r % 3) +
            "]" + lineEnd;
  return text;
}

// The rows and what reading them cost, in bytes gone over per byte of rows.
struct TCostedRead {
  std::string rows;
  double cost = 0.0;
};

TCostedRead CostedRead(const std::string& path, int threads, std::size_t chunkBytes) {
  TCostedRead read;
  const auto rows = TDataSetRows::Open(path.c_str(), threads, chunkBytes);
  if (!rows) return read;
  try {
    read.rows = DumpRows(*rows);
  } catch (const FileTools::Error& e) {
    read.rows = e.message + " @" + std::to_string(e.line);
  }
  read.cost = static_cast<double>(rows->Scanned()) /
              static_cast<double>(std::max(rows->Size() - rows->DataStart(), 1LL));
  return read;
}

// However long the comment before, between or inside the rows, and wherever
// the splits fall, the chunks give the whole reader's rows (or its fault on
// its line) and all readers together go over each byte a few times at most:
// no chunk follows a comment far past its own end.
TEST(DataSetRowsTest, LongNestedCommentsAreReadInLinearTime) {
  const std::string header = "[Rows = 300][Inputs = 2][ExpectedOutputs = Labels]";
  const std::string rows = CraftedComment(0, 300);
  const std::string comment = CraftedComment(3000, 0);
  struct TCase {
    const char* name;
    std::string text;
  };
  const TCase cases[] = {
      {"before the rows", DataSetFile(header, CraftedComment(3000, 300))},
      {"CRLF", DataSetFile(header, CraftedComment(3000, 300, "\r\n"))},
      {"between rows", DataSetFile(header, rows.substr(0, rows.size() / 2) + comment +
                                               rows.substr(rows.size() / 2))},
      {"inside a row",
       DataSetFile(header, "0.5 " + comment + "1 [a]\n" + rows.substr(rows.find('\n') + 1))},
      {"inside a label list",
       DataSetFile(header, "0.5 1 [a " + comment + "b]\n" + rows.substr(rows.find('\n') + 1))},
      {"never closed", DataSetFile(header, rows.substr(0, rows.size() / 2) +
                                               CraftedComment(3000, 0).substr(0, 9000))},
      {"after the rows", DataSetFile(header, rows + comment)},
      {"after the rows, short of a row",
       DataSetFile("[Rows = 301][Inputs = 2][ExpectedOutputs = Labels]", rows + comment)},
      // Text that reads as rows inside the comment, opened again near its end.
      {"rows in a comment",
       DataSetFile(header, "0.5 1 /* " + rows + " /* " + comment + " */ */ [a]\n" +
                               rows.substr(rows.find('\n') + 1))},
  };
  const std::string path = TempPath("comment.dataset");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(path, c.text);
    const std::string expected = WholeRead(path);
    const TCostedRead one = CostedRead(path, 1, TDataSetRows::kDefaultChunkBytes);
    EXPECT_EQ(expected, one.rows);
    EXPECT_LE(one.cost, 1.01);
    for (const int threads : {2, 3, 5, 7})
      for (const std::size_t chunk : {1, 7, 64, 1000}) {
        const TCostedRead read = CostedRead(path, threads, chunk);
        EXPECT_EQ(expected, read.rows) << threads << " threads, chunks of " << chunk;
        EXPECT_LE(read.cost, 3.5) << threads << " threads, chunks of " << chunk;
      }
  }
  std::remove(path.c_str());
}

// All the rows on one line: every chunk bound but the first lies at the end
// of the file, and the rows are read once, in order.
TEST(DataSetRowsTest, RowsOnOneLineAreReadOnce) {
  std::string line;
  for (int r = 0; r < 2000; ++r) line += std::to_string(r) + " " + std::to_string(r % 9) + " [x] ";
  const std::string path = TempPath("oneline.dataset");
  WriteFileText(path, "[DataSet] [Rows = 2000][Inputs = 2][ExpectedOutputs = Labels] [Data] " +
                          line + "[~Data] [~DataSet]");
  const std::string expected = WholeRead(path);
  for (const int threads : {2, 7})
    for (const std::size_t chunk : {64, 4096}) {
      const TCostedRead read = CostedRead(path, threads, chunk);
      EXPECT_EQ(expected, read.rows) << threads << " threads, chunks of " << chunk;
      EXPECT_LE(read.cost, 3.5) << threads << " threads, chunks of " << chunk;
    }
  std::remove(path.c_str());
}

// A range that starts inside a long comment gives up its head after twice
// the chunk size instead of following the comment; told that its start
// starts a row, it reads as the whole reader reads.
TEST(DataSetRowsTest, RangeInsideALongCommentGivesUpItsHead) {
  const std::string path = TempPath("range.dataset");
  WriteFileText(path, DataSetFile("[Rows = 300][Inputs = 2][ExpectedOutputs = Labels]",
                                  CraftedComment(3000, 300)));
  const std::string expected = WholeRead(path);
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    auto rows = TDataSetRows::Open(path.c_str(), threads, 64);
    ASSERT_NE(nullptr, rows);
    const long long from = rows->LineStartFrom(rows->DataStart() + 600);
    rows->Restrict(from, rows->Size());
    TDataSetRows::TBlock block;
    while (rows->Next(block)) {
    }
    const TDataSetRows::TRangeEnd end = rows->RangeEnd();
    EXPECT_TRUE(end.gaveUp);
    EXPECT_TRUE(end.failed);
    EXPECT_TRUE(end.failedInHead);
    EXPECT_EQ(0, end.rows);
    EXPECT_LE(rows->Scanned(), 2 * 64 + 16);

    rows = TDataSetRows::Open(path.c_str(), threads, 64);
    rows->Restrict(rows->DataStart(), rows->Size(), true);
    const std::string all = DumpRows(*rows);
    EXPECT_EQ(expected, all);
    EXPECT_EQ(300, rows->RangeEnd().rows);
    EXPECT_TRUE(rows->EndsAt(rows->RangeEnd().lastRowEnd));
  }
  std::remove(path.c_str());
}

}  // namespace
