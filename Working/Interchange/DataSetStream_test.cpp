#include "DataSetStream.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "CsvFile.h"
#include "Filer.h"
#include "TableText_test.h"
#include "TestFiles.h"
#include "TestThreads.h"

namespace {

// A CSV of n rows, "i,i/4,l<i%3>", with a row without label every 5th row.
std::string Csv(int n) {
  std::string text = "a,b,l\n";
  for (int i = 0; i < n; ++i) {
    text += std::to_string(i) + "," + std::to_string(i / 4.0) + ",";
    if (i % 5 != 4) text += "l" + std::to_string(i % 3);
    text += "\n";
  }
  return text;
}

// The streamed file equals, byte for byte, what SaveDataSets writes for the
// same table held in memory: the plain twin the chunks must reproduce. The
// row counts cross the chunk size.
TEST(DataSetStream, WritesWhatSaveDataSetsWrites) {
  for (const int rows : {1, kChunkRows, kChunkRows + 1, 2 * kChunkRows + 7}) {
    for (const bool labelled : {true, false}) {
      SCOPED_TRACE(std::to_string(rows) + (labelled ? " labelled" : " plain"));
      TCsvOptions options;
      options.label = labelled ? "l" : "none";
      TCsvSource source(OpenTextInput(Csv(rows)), options);
      Data whole(rows, 2, 0, labelled);
      TRow row;
      while (source.Next(row)) whole.AppendRow(row.values.data(), nullptr, &row.labels);
      const std::string streamed = TempPath("streamed.dat"), saved = TempPath("saved.dat");
      WriteDataSetFile(source, streamed);
      ASSERT_EQ(SUCCESS, FileTools().SaveDataSets(saved.c_str(), &whole, nullptr));
      EXPECT_EQ(ReadFileText(saved), ReadFileText(streamed));
      std::ostringstream text;  // the same bytes through a stream the caller holds
      WriteDataSetFile(source, text);
      EXPECT_EQ(ReadFileText(saved), text.str());

      TDataSetSource back(streamed);
      EXPECT_EQ(2, back.Inputs());
      EXPECT_EQ(labelled, back.Labelled());
      EXPECT_EQ(TableText(source), TableText(back));
    }
  }
}

// Taking the inputs block by block on threads gives the rows Next gives one
// at a time, from wherever Next left off; dropping the outputs takes a
// table with outputs (and a second table) that is refused otherwise.
TEST(DataSetStream, TakesTheInputsAsNextGivesThem) {
  const std::string file = TempPath("take.dat");
  const int rows = 3 * kChunkRows + 5;
  Data first(rows, 2, 1, false), second(rows, 1, 0, false);
  for (int r = 0; r < rows; ++r) {
    const double in[2] = {static_cast<double>(r), r / 8.0}, out[1] = {-r / 2.0};
    first.AppendRow(in, out, nullptr);
    second.AppendRow(out, nullptr, nullptr);
  }
  ASSERT_EQ(SUCCESS, FileTools().SaveDataSets(file.c_str(), &first, &second));
  EXPECT_EQ("a data set with output columns or a second table cannot be converted @10:0",
            ErrorOf([&] { TDataSetSource refused(file); }));
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    TDataSetSource source(file, threads, true);
    ASSERT_EQ(2, source.Inputs());
    TRow row;
    ASSERT_TRUE(source.Next(row));
    std::vector<double> values = row.values;
    EXPECT_EQ(rows - 1, source.TakeInputs(values, rows));
    ASSERT_EQ(static_cast<std::size_t>(2 * rows), values.size());
    for (int r = 0; r < rows; ++r) {
      EXPECT_EQ(r, values[static_cast<std::size_t>(2 * r)]);
      EXPECT_EQ(r / 8.0, values[static_cast<std::size_t>(2 * r + 1)]);
    }
    source.Rewind();
    values.clear();
    EXPECT_EQ(11, source.TakeInputs(values, 10));  // stops once past the limit
  }
  std::remove(file.c_str());
}

// A source whose quick count is off by `error` rows, as a file that grows or
// shrinks between the count and the rows would be.
class TMiscountedSource : public TCsvSource {
 public:
  TMiscountedSource(const std::string& text, long long error)
      : TCsvSource(OpenTextInput(text), {}), error_(error) {}
  long long Count() override { return TCsvSource::Count() + error_; }

 private:
  long long error_;
};

TEST(DataSetStream, RefusesRowsThatDoNotMatchTheCount) {
  for (const long long error : {-1LL, 1LL, static_cast<long long>(-kChunkRows)}) {
    TMiscountedSource source(Csv(kChunkRows + 3), error);
    EXPECT_EQ("the input changed while it was read @0:0",
              ErrorOf([&] { WriteDataSetFile(source, TempPath("miscounted.dat")); }))
        << error;
  }
}

// A full disk halfway through the rows is an error, never a short file
// reported as written.
TEST(DataSetStream, ReportsAFailedWrite) {
  const std::string text = Csv(3 * kChunkRows);
  const int status = StatusUnderFileSizeLimit(20000, [&] {
    TCsvSource source(OpenTextInput(text), {});
    const std::string error = ErrorOf([&] { WriteDataSetFile(source, TempPath("full.dat")); });
    return error == "cannot write the file @0:0" ? 0 : 1;
  });
  EXPECT_EQ(0, status);
}

TEST(DataSetStream, NamesTheFileLineOfAFaultInALaterChunk) {
  const std::string path = TempPath("bad.dat");
  TCsvSource source(OpenTextInput(Csv(kChunkRows + 10)), {});
  WriteDataSetFile(source, path);
  std::string text = ReadFileText(path);
  // Row kChunkRows + 3 (1-based) stands on line 11 + kChunkRows + 2.
  const std::string row = "\n" + std::to_string(kChunkRows + 2) + " ";
  const std::size_t at = text.find(row);
  ASSERT_NE(std::string::npos, at);
  text.replace(at + 1, row.size() - 2, "]");
  WriteFileText(path, text);
  TDataSetSource back(path);
  const std::string error = ErrorOf([&] { TableText(back); });
  EXPECT_NE(std::string::npos, error.find("@" + std::to_string(11 + kChunkRows + 2) + ":0")) << error;
}

TEST(DataSetStream, RefusesWhatNoOtherFormatCanCarry) {
  struct Case { const char* text; const char* error; };
  const Case cases[] = {
      {"[DataSet]\n[Rows = 1]\n[Inputs = 1]\n[ExpectedOutputs = 1]\n[GeneratedOutputs = 0]\n[Error = 0]\n"
       "[Data]\n1 2\n[~Data]\n[~DataSet]\n",
       "a data set with output columns or a second table cannot be converted @7:0"},
      {"[Network]\n", "[DATASET] expected @1:0"},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath("refused.dat");
    WriteFileText(path, c.text);
    EXPECT_EQ(c.error, ErrorOf([&] { TDataSetSource source(path); })) << c.text;
  }
  EXPECT_EQ("cannot open the file @0:0", ErrorOf([&] { TDataSetSource source(TempPath("missing")); }));
}

// Where the writer can have no thread, each block is written in the
// caller's thread as it is handed over, and the file is the same.
TEST(DataSetStreamDeathTest, WritesInTheCallersThreadWhereNoThreadCanBeStarted) {
  const int rows = 2 * kChunkRows + 7;
  TCsvOptions options;
  options.label = "l";
  const std::string threaded = TempPath("threaded.dat"), alone = TempPath("alone.dat");
  TCsvSource source(OpenTextInput(Csv(rows)), options);
  WriteDataSetFile(source, threaded);
  const std::string expected = ReadFileText(threaded);
  EXPECT_EXIT(
      {
        if (!StartNoThreads()) std::_Exit(2);
        TCsvSource again(OpenTextInput(Csv(rows)), options);
        WriteDataSetFile(again, alone);
        std::_Exit(ReadFileText(alone) == expected ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  std::remove(threaded.c_str());
  std::remove(alone.c_str());
}

}  // namespace
