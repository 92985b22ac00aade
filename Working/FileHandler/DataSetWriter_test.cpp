/*
 * Checks the bytes that data set writing puts on disk, and the codes it returns when it cannot
 * finish. Tables built in memory are saved through `tools` or TDataSetWriter, then the file is
 * compared with a golden file, with printf's own text, with a second way of writing it, or with
 * the tables it reads back to. Rows are appended while a header or a whole save replaces the
 * target, so tests of rows alone depend on what `path` held before. Failure tests also look at
 * what became of the earlier file.
 */
#include "DataSetWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataSetFixture.h"
#include "KQML.h"
#include "TestFiles.h"

namespace {

// ---- The worked example --------------------------------------------------------

TEST_F(DataSetFileTest, ExampleWritesBackByteForByte) {
  Data* table = nullptr;
  ASSERT_EQ(SUCCESS, tools.LoadDataSet(TESSEL_TESTDATA "/example.dataset", &table));
  // `first` takes the table over before the next ASSERT, which leaves the test on failure and
  // would otherwise leak it.
  first.reset(table);
  ASSERT_EQ(SUCCESS, tools.SaveDataSets(path.c_str(), table, nullptr, new TKQstructure()));
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/example.dataset"), ReadFileText(path));

  std::unique_ptr<TKQstructure> info(tools.GetFileInfo(path.c_str()));
  // The -1 stands for a label column: the header writer turns that count into the word "Labels"
  // instead of a number.
  EXPECT_EQ("(data :rows 2 :inputs 2 :actual-outputs -1 :calc-outputs 0 :errors 0)",
            InfoText(info.get()));
}

// Numbers in "%.15g": exponent forms, negative zero, a subnormal, both tables.
TEST_F(DataSetFileTest, TwoTablesWriteTheGoldenFile) {
  // The arguments are rows, inputs, outputs and whether rows carry labels, so the arrays below
  // must match them: two inputs and one output for `a`, one and two for `b`.
  Data a(2, 2, 1, false), b(2, 1, 2, false);
  const double in1[] = {1.0 / 3, -0.0}, out1[] = {1e21}, in2[] = {0.1}, out2[] = {2.0 / 3, 100};
  const double in3[] = {5e-324, 1e-5}, out3[] = {123456789012345678.0}, in4[] = {-1.5},
               out4[] = {1e15, 1e16};
  a.AppendRow(in1, out1, nullptr);
  a.AppendRow(in3, out3, nullptr);
  b.AppendRow(in2, out2, nullptr);
  b.AppendRow(in4, out4, nullptr);
  // Column groups are set apart by two blanks on top of the blank after each value. The first row
  // becomes "0.333333333333333 -0   1e+21   0.1   0.666666666666667 100 ".
  ASSERT_EQ(SUCCESS, tools.SaveDataSets(path.c_str(), &a, &b));
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/two_tables.golden"), ReadFileText(path));
}

// The fast writer and "%.15g" must agree on every number, in every form.
TEST_F(DataSetFileTest, WrittenNumbersMatchPrintfG15) {
  // Several values sit where "%.15g" changes form: 1e-4 gives 0.0001 but 1e-5 gives 1e-05, and
  // 1e14 is written out while 1e15 gives 1e+15. 999999999999999.4 keeps its fifteen nines, but
  // 999999999999999.5 rounds up to 1e+15.
  std::vector<double> values = {1.0 / 3,  0.1,     1e21,     1e-5,    1e-4,   123456789012345678.0,
                                -0.0,     5e-324,  1.7976931348623157e308, 0.5, 100, 1e15,
                                1e14,     999999999999999.4, 999999999999999.5, 2.0 / 3,
                                2.2250738585072014e-308, -1e-300, 0.000123456789012345678,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // Raw 64-bit patterns reach exponents of every size, which random decimal values would rarely
  // do. The start is fixed, so a number that fails once fails on every run.
  std::uint64_t bits = 0x243F6A8885A308D3u;
  for (int i = 0; i < 500; ++i) {
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    values.push_back(d);
  }
  Data table(1, static_cast<int>(values.size()), 0, false);
  table.AppendRow(values.data(), nullptr, nullptr);
  // Rows are appended without a header, so the comparison below needs `path` to hold nothing
  // beforehand.
  ASSERT_EQ(SUCCESS, tools.WriteDataRows(path.c_str(), &table, nullptr));

  std::string expected;
  char text[64];
  for (const double v : values) {
    std::snprintf(text, sizeof text, "%.15g ", v);
    expected += text;
  }
  // The two blanks come before the outputs even when a table has none, so they end this row.
  EXPECT_EQ(expected + "  \n", ReadFileText(path));
}

// ---- Writing -------------------------------------------------------------------

TEST_F(DataSetFileTest, TablesThatCannotFormAFileAreRefusedWithoutTouchingIt) {
  Write("keep");
  // Row counts come from the constructor, so these two disagree without a single row being
  // appended.
  Data three(3, 1, 0, false), four(4, 1, 0, false);
  Data labels(3, 1, 0, true), numbers(3, 0, 1, false), secondLabels(3, 0, 1, true);
  EXPECT_EQ(BAD_TABLES, tools.SaveDataSets(path.c_str(), nullptr, nullptr));
  EXPECT_EQ(BAD_TABLES, tools.SaveDataSets(path.c_str(), &three, &four));
  EXPECT_EQ(BAD_TABLES, tools.WriteDataRows(path.c_str(), &three, &four));
  // The last argument is the row count. It is checked before a file is opened, which keeps the
  // target untouched.
  EXPECT_EQ(BAD_TABLES, tools.WriteDataSetHeader(path.c_str(), 1, 0, 0, 0, -1));
  // Label lists before numbers of the other table would not read back.
  EXPECT_EQ(BAD_TABLES, tools.SaveDataSets(path.c_str(), &labels, &numbers));
  // A second table's labels are written in the place of its inputs, here ahead of its own output
  // column.
  EXPECT_EQ(BAD_TABLES, tools.SaveDataSets(path.c_str(), nullptr, &secondLabels));
  EXPECT_EQ("keep", ReadFileText(path));
}

// A labelled table written a row at a time is the file Save writes for it:
// labels with and without text, weights of 1 and others, rows with no
// labels, enough rows to go out in several pieces, and no rows at all.
TEST_F(DataSetFileTest, LabelledRowsWriteWhatSaveWrites) {
  // 5000 rows take well over 100 KB, so the 64 KB piece limit is passed more than once and a
  // remainder is left for the final write.
  for (const int rows : {0, 1, 5000}) {
    SCOPED_TRACE(rows);
    Data table(rows, 2, 0, true);
    std::vector<std::vector<TLabel>> lists(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      std::vector<TLabel>& list = lists[static_cast<std::size_t>(r)];
      // Row r gets r % 4 labels. Row 3 is written as "[id30 id31=3.250000000 =3.500000000 ] ", the
      // last label having no text.
      for (int k = 0; k < r % 4; ++k) {
        TLabel label;
        if (k != 2) label.text = "id" + std::to_string(r * 10 + k);
        label.weight = k == 0 ? 1.0 : 0.25 * k + r;
        list.push_back(label);
      }
      const double row[] = {r * 0.5, -1.0 / (r + 1)};
      // The table consumes a copy, because the callback below reads `lists` again.
      std::vector<TLabel> copy = list;
      table.AppendRow(row, nullptr, TLabelList(std::move(copy)));
    }
    ASSERT_EQ(SUCCESS, tools.SaveDataSets(path.c_str(), &table, nullptr));
    const std::string saved = ReadFileText(path);
    // Without this, a SaveLabelledRows that wrote nothing would still pass by finding Save's file.
    std::remove(path.c_str());
    const int code = TDataSetWriter(tools).SaveLabelledRows(
        path.c_str(), 2, rows, [&](long r, std::string& text) {
          // These must stay the same expressions as in the table's rows above, or the two files
          // differ.
          const double row[] = {r * 0.5, -1.0 / (r + 1)};
          const std::vector<TLabel>& list = lists[static_cast<std::size_t>(r)];
          TDataSetWriter::AppendRow(text, row, 2, list.data(), static_cast<int>(list.size()));
        });
    ASSERT_EQ(SUCCESS, code);
    EXPECT_EQ(saved, ReadFileText(path));
  }
  // Neither call below gets as far as asking for a row.
  const auto none = [](long, std::string&) {};
  const std::string noFolder = TempPath("no-such-folder") + "/set.dat";
  EXPECT_EQ(FILE_OPEN_ERROR, TDataSetWriter(tools).SaveLabelledRows(noFolder.c_str(), 1, 0, none));
  EXPECT_EQ(BAD_TABLES, TDataSetWriter(tools).SaveLabelledRows(path.c_str(), 1, -1, none));
}

TEST_F(DataSetFileTest, WriteFailuresAreReported) {
  Data table(2, 1, 0, true);
  const std::string noFolder = TempPath("no-such-folder") + "/set.dat";
  EXPECT_EQ(FILE_OPEN_ERROR, tools.SaveDataSets(noFolder.c_str(), &table, nullptr));
  EXPECT_EQ(FILE_OPEN_ERROR, tools.WriteDataSetHeader(noFolder.c_str(), 1, 0, 0, 0, 1));
  EXPECT_EQ(FILE_OPEN_ERROR, tools.WriteDataRows(noFolder.c_str(), &table, nullptr));
  EXPECT_EQ(FILE_OPEN_ERROR, tools.WriteDataSetTrailer(noFolder.c_str()));
  // Where this device does not exist the open fails and the two checks are skipped.
  if (std::FILE* full = std::fopen("/dev/full", "w")) {
    std::fclose(full);  // a device that takes no byte: the disk is full
    // Opening succeeds here and the error appears once bytes are flushed, so the writer has to
    // close the stream before it judges the result.
    EXPECT_EQ(FILE_OPEN_ERROR, tools.SaveDataSets("/dev/full", &table, nullptr));
    EXPECT_EQ(FILE_OPEN_ERROR, tools.WriteDataRows("/dev/full", &table, nullptr));
  }
}

// A save or a header that fails partway (files may grow to 64 bytes, the
// table takes more) reports it and leaves the earlier file as it was, with no
// partial file beside it; one that succeeds replaces it.
TEST_F(DataSetFileTest, AFailedWriteKeepsTheEarlierFile) {
  Data table(50, 3, 0, true);
  const double row[] = {0.125, 1e-300, 12345.678901234};
  for (int r = 0; r < 50; ++r) table.AppendRow(row, nullptr, nullptr);
  // If `path` had no slash, npos + 1 would wrap to 0 and the whole path would be the name.
  const std::string name = path.substr(path.rfind('/') + 1);
  // The header needs its large counts to pass the limit by itself: its tag names come to 57
  // characters and its numbers to 27, already 84 of the 64 bytes allowed.
  const std::function<int()> writes[] = {
      [&] { return tools.SaveDataSets(path.c_str(), &table, nullptr); },
      [&] { return tools.WriteDataSetHeader(path.c_str(), 123456789, 1234567, 0, 0, 987654321); },
      [&] {
        return TDataSetWriter(tools).SaveLabelledRows(
            path.c_str(), 3, 50, [&](long, std::string& text) {
              // With a count of 0 the null pointer is never read, and the row ends in an empty
              // list, "[] ".
              TDataSetWriter::AppendRow(text, row, 3, static_cast<const TLabel*>(nullptr), 0);
            });
      },
  };
  for (const auto& write : writes) {
    WriteFileText(path, "the earlier file");
    // The code comes back as a process exit status, which keeps the low eight bits, so the
    // expected code is masked the same way.
    EXPECT_EQ(FILE_OPEN_ERROR & 0xff, StatusUnderFileSizeLimit(64, write));
    EXPECT_EQ("the earlier file", ReadFileText(path));
    EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), "." + name));
    // The same write without the limit must succeed, which shows that the limit caused the failure
    // above.
    EXPECT_EQ(SUCCESS, write());
    EXPECT_NE("the earlier file", ReadFileText(path));
  }
}

TEST_F(DataSetFileTest, RoundTripsEveryLayoutThatReadsBack) {
  struct Layout {
    int inputs, outputs;
    bool labels;
    int inputs2, outputs2;
    bool labels2;
    bool hasSecond;
  };
  // Labels appear only where no numbers follow them on the line, since other orders are refused.
  // The last layout has an empty first table.
  const Layout layouts[] = {
      {2, 1, false, 1, 2, false, true},  {3, 0, true, 0, 0, true, true},
      {1, 2, false, 0, 0, true, true},   {2, 0, false, 0, 0, false, false},
      {0, 0, true, 0, 0, false, false},  {4, 0, true, 0, 0, false, false},
      {0, 0, false, 1, 1, false, true},
  };
  std::uint32_t seed = 12345;
  // Unsigned wrap-around keeps `seed` in 32 bits, and the result lies between about -7158 and
  // 7158. The state is captured by reference, so each layout gets new numbers.
  const auto draw = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<double>(seed) - 2147483648.0) / 3.0e5;
  };
  const char* words[] = {"cat", "dog", "Cat", "x_1", "~tilde"};
  for (const Layout& l : layouts) {
    // The trace number names the layout by its column counts: the first one shows as 2112.
    SCOPED_TRACE(l.inputs * 1000 + l.outputs * 100 + l.inputs2 * 10 + l.outputs2);
    const int rows = 5;
    Data a(rows, l.inputs, l.outputs, l.labels);
    std::unique_ptr<Data> b(l.hasSecond ? new Data(rows, l.inputs2, l.outputs2, l.labels2)
                                        : nullptr);
    // Both buffers must be at least as long as the widest layout, which has four columns.
    std::vector<double> in(8), out(8);
    for (int r = 0; r < rows; ++r) {
      for (double& v : in) v = draw();
      for (double& v : out) v = draw();
      TLabelList list;
      // Row r gets r labels, so row 0 tests an empty list. The weights are multiples of 0.125,
      // which "%.9f" keeps exactly, so labels can be compared without the conversion that numbers
      // need.
      for (int k = 0; k < r; ++k) list.AddLabel(words[(r + k) % 5], k == 1 ? 1.0 : 0.125 * k);
      a.AppendRow(in.data(), out.data(), &list);
      if (b) b->AppendRow(out.data(), in.data(), &list);
    }
    ASSERT_EQ(SUCCESS, tools.SaveDataSets(path.c_str(), &a, b.get()));
    ASSERT_EQ(SUCCESS, Read(ReadFileText(path)));

    // What the file holds: every value as "%.15g" read back by strtod.
    const auto written = [](const Data& t) {
      // The clone brings the labels and dimensions along; the loops then replace just the numbers.
      std::unique_ptr<Data> copy(t.Clone());
      char text[40];
      for (int r = 0; r < t.GetNumRows(); ++r) {
        for (int c = 0; c < t.GetNumInputs(); ++c) {
          double v;
          t.GetInputDatum(r, c, v);
          std::snprintf(text, sizeof text, "%.15g", v);
          copy->SetInputDatum(r, c, std::strtod(text, nullptr));
        }
        for (int c = 0; c < t.GetNumOutputs(); ++c) {
          double v;
          t.GetOutputDatum(r, c, v);
          std::snprintf(text, sizeof text, "%.15g", v);
          copy->SetOutputDatum(r, c, std::strtod(text, nullptr));
        }
      }
      return copy;
    };
    // A first table with neither columns nor labels leaves nothing on the line to read back, so no
    // first table is expected.
    const bool firstWritten = l.inputs != 0 || l.outputs != 0 || l.labels;
    EXPECT_EQ(firstWritten ? Dump(written(a).get()) : "none", Dump(first.get()));
    EXPECT_EQ(b ? Dump(written(*b).get()) : "none", Dump(second.get()));
  }
}

// Weights other than 1 in "%.9f" however long it gets, a label without text as
// an empty word; the rows write the list exactly as WriteLabelList does.
TEST_F(DataSetFileTest, LabelListsWriteEveryWeightInFullFixedForm) {
  TLabelList list("plain", 1.0);
  list.AddLabel("half", 0.5);
  list.AddLabel("huge", -1e300);
  list.AddLabel(nullptr, 2.0);
  // -1e300 takes 312 characters in this form: a sign, 301 digits, the point and nine decimals.
  std::vector<char> huge(400);
  std::snprintf(huge.data(), huge.size(), "%.9f", -1e300);
  const std::string expected =
      "[plain half=0.500000000 huge=" + std::string(huge.data()) + " =2.000000000 ] ";
  std::ostringstream out;
  tools.WriteLabelList(out, list);
  EXPECT_EQ(expected, out.str());

  Data table(1, 1, 0, true);
  const double in = 0.5;
  table.AppendRow(&in, nullptr, &list);
  ASSERT_EQ(SUCCESS, tools.WriteDataRows(path.c_str(), &table, nullptr));
  // The value's own blank and the two separator blanks make the three before the list.
  EXPECT_EQ("0.5   " + expected + "\n", ReadFileText(path));
}

// ---- Assertions ----------------------------------------------------------------

TEST(DataSetWriterDeathTest, LabelledTablesWithColumnsInTheirPlaceAssert) {
  FileTools tools;
  const std::string path = TempPath("death.dat");
  Data labelsAndOutputs(1, 1, 2, true);
  // EXPECT_EXIT runs the save in a child process, so the exit does not end the test program.
  EXPECT_EXIT(tools.SaveDataSets(path.c_str(), &labelsAndOutputs, nullptr),
              testing::ExitedWithCode(3),
              "Assertion failed: LngExpectedOutputs == 0, file Filer\\.cpp, line ");
  // As the second table its label list takes the place of its inputs, so the two input columns
  // would have nowhere to go.
  Data labelsAndInputs(1, 2, 0, true);
  EXPECT_EXIT(tools.SaveDataSets(path.c_str(), nullptr, &labelsAndInputs),
              testing::ExitedWithCode(3),
              "Assertion failed: LngCalculatedOutputs == 0, file Filer\\.cpp, line ");
  std::remove(path.c_str());
}

}  // namespace
