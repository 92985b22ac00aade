/*
 * Holds ClassifyRows against a plain loop over single rows, comparing the bytes written and the
 * confusion counts for several thread counts and piece sizes. Further tests plant faults in chosen
 * rows and expect the earliest one, compare a data set file's chunks with the rows that were
 * written to it, and run a million made rows under an address space cap. Sources held in memory
 * let keys, labels and read faults be set row by row.
 */
#include "RowClassifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataSetStream.h"
#include "MapGrid.h"
#include "Random.h"
#include "TestFolder.h"
#include "TestThreads.h"

namespace {

// Rows held in memory, with keys and labels, handed out by Next only: the
// slow twin of a source's TakeRows.
class TMemorySource : public TRowSource {
 public:
  // `faultAt`: the row (from 0) whose reading throws "broken"; -1: none.
  TMemorySource(int inputs, std::vector<TRow> rows, bool keyed, int faultAt = -1)
      : inputs_(inputs), rows_(std::move(rows)), keyed_(keyed), faultAt_(faultAt) {}
  int Inputs() const override { return inputs_; }
  bool Labelled() const override { return true; }
  bool Keyed() const override { return keyed_; }
  bool Next(TRow& row) override {
    if (next_ >= rows_.size()) return false;
    if (static_cast<int>(next_) == faultAt_) ThrowInterchange("broken", faultAt_ + 1);
    row.values = rows_[next_].values;
    row.labels = rows_[next_].labels;
    row.key = rows_[next_].key;
    ++next_;
    return true;
  }
  void Rewind() override { next_ = 0; }

 private:
  int inputs_;
  std::vector<TRow> rows_;
  bool keyed_;
  int faultAt_;
  std::size_t next_ = 0;
};

TCodebook RandomCodebook(TRandom& random, int rows, int columns, int inputs) {
  const std::unique_ptr<TKohonenNetwork> map = NewGridMap(rows, columns, inputs, 0);
  // Weights are eighths from 0 to 7.875, the same values the rows draw from.
  for (int u = 0; u < rows * columns; ++u)
    for (int j = 0; j < inputs; ++j) SetUnitWeight(*map, u, j, static_cast<double>(random.Next() % 64) / 8.0);
  return TCodebook::Read(*map, "test");
}

// Rows on a grid of eighths, so that ties between units are common.
std::vector<TRow> RandomRows(TRandom& random, int count, int inputs) {
  std::vector<TRow> rows(static_cast<std::size_t>(count));
  for (int r = 0; r < count; ++r) {
    TRow& row = rows[static_cast<std::size_t>(r)];
    // Squares of eighths are multiples of 1/64 and add up exactly here, so equal distances compare
    // equal whatever the order of the sum.
    for (int j = 0; j < inputs; ++j) row.values.push_back(static_cast<double>(random.Next() % 64) / 8.0);
    if (r % 5 != 0) row.labels = TLabelList(("l" + std::to_string(random.Next() % 4)).c_str(), 1.0);
    row.key = std::to_string(1000 + r);
  }
  return rows;
}

// The plain loop of RowClassifier.h, with the plain winner and second of
// TCodebook's rule worked out here.
std::string PlainAnswers(const TCodebook& codebook, const TAnswerLines& lines, const std::vector<TRow>& rows,
                         bool keyed, bool second, const TUnitPredictions* predictions, TConfusionTable* table) {
  std::string text = lines.Head(static_cast<long long>(rows.size()));
  const int inputs = codebook.Inputs();
  const auto distance = [&](const TRow& row, int unit) {
    double sum = 0.0;
    for (int j = 0; j < inputs; ++j) {
      const double d = row.values[static_cast<std::size_t>(j)] - codebook.Unit(unit)[j];
      sum += d * d;
    }
    return sum;
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    TRowAnswer answer;
    answer.unit = codebook.Winner(rows[r].values.data());
    answer.distance = std::sqrt(distance(rows[r], answer.unit));
    if (second) {
      // Starts at the 1e30 bound that a winner must stay under too. With the strict <, the
      // lowest-numbered of equally near units becomes the second.
      double best = 1e30;
      for (int u = 0; u < codebook.Units(); ++u)
        if (u != answer.unit && distance(rows[r], u) < best) {
          best = distance(rows[r], u);
          answer.second = u;
        }
      answer.secondDistance = std::sqrt(best);
      answer.neighbours = AreGridNeighbours(codebook.Topology(), codebook.Grid(), answer.unit, answer.second);
    }
    // ClassifyRows hands labels over also when only the confusion table wants them, so equal bytes
    // show that this makes no difference to the lines.
    lines.Append(text, static_cast<long long>(r) + 1, keyed ? rows[r].key : "", answer,
                 lines.NeedsLabels() ? &rows[r].labels : nullptr);
    if (table) table->Add(rows[r].labels, predictions->ForUnit(answer.unit).label);
  }
  return text;
}

std::vector<TLabelList> SomeUnitLabels(int units) {
  // Units 1, 4, 7 and so on keep an empty list, which gives TEmptyUnits::Nearest something to
  // fill. Unit 5 gets "l0" with weight 2; "l4" is a unit label that no random row carries.
  std::vector<TLabelList> labels(static_cast<std::size_t>(units));
  for (int u = 0; u < units; ++u)
    if (u % 3 != 1)
      labels[static_cast<std::size_t>(u)] = TLabelList(("l" + std::to_string(u % 5)).c_str(), 1.0 + u % 2);
  return labels;
}

TEST(RowClassifierTest, WritesThePlainLoopsBytesOnAnyThreadsAndPieces) {
  TRandom random(ProcessRandom().State());
  const TCodebook codebook = RandomCodebook(random, 4, 5, 3);
  // 3001 rows leave a short last piece for 37 (4 rows) and for 1024 (953 rows). Pieces of 1 row
  // with 1 thread make chunks of 4 rows, while 7 threads with pieces of 1024 have room for all
  // rows in one chunk of up to 28672.
  const std::vector<TRow> rows = RandomRows(random, 3001, 3);
  const TUnitPredictions predictions(codebook, SomeUnitLabels(20), TEmptyUnits::Nearest);
  struct Case {
    const char* name;
    TAnswerFormat format;
    bool keyed, second, predict;
  };
  const Case cases[] = {
      {"csv", TAnswerFormat::Csv, false, false, false},
      {"csv, keys, second, predictions", TAnswerFormat::Csv, true, true, true},
      {"vis", TAnswerFormat::Vis, false, false, true},
      {"bm, keys", TAnswerFormat::Bm, true, false, false},
  };
  for (const Case& c : cases) {
    TAnswerColumns columns;
    columns.keyed = c.keyed;
    columns.second = c.second;
    columns.predictions = c.predict ? &predictions : nullptr;
    const TAnswerLines lines(codebook, c.format, columns);
    // Left empty where the case has no predictions; the run's table then stays empty as well, so
    // the counts still compare.
    TConfusionTable plainTable(predictions.Labels());
    const std::string expected =
        PlainAnswers(codebook, lines, rows, c.keyed, c.second, &predictions, c.predict ? &plainTable : nullptr);
    std::ostringstream plainCounts;
    plainTable.Write(plainCounts);
    for (const int threads : {1, 2, 7})
      for (const int pieceRows : {1, 37, 1024}) {
        SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads) + ", piece " +
                     std::to_string(pieceRows));
        TMemorySource source(3, rows, c.keyed);
        TWorkerPool pool(threads);
        TConfusionTable table(predictions.Labels());
        TClassifyRun run;
        run.second = c.second;
        run.predictions = &predictions;
        run.confusion = c.predict ? &table : nullptr;
        run.pieceRows = pieceRows;
        std::ostringstream out;
        EXPECT_EQ(3001, ClassifyRows(codebook, lines, source, pool, run, out));
        EXPECT_EQ(expected, out.str());
        std::ostringstream counts;
        table.Write(counts);
        EXPECT_EQ(plainCounts.str(), counts.str());
      }
  }
}

TEST(RowClassifierTest, TheFirstFaultInRowOrderIsThrown) {
  TRandom random(ProcessRandom().State());
  const TCodebook codebook = RandomCodebook(random, 2, 2, 2);
  struct Case {
    const char* name;
    std::vector<int> far, nan, badKey;  // rows (from 0) given each fault
    int broken;                         // the row whose reading throws; -1: none
    long long noWinner;                 // the row expected, from 1; 0: another fault
    const char* key;                    // that fault: a key, or null for "broken"
  };
  const Case cases[] = {
      {"a far row", {900}, {}, {}, -1, 901, nullptr},
      {"a row that is not finite", {}, {40}, {}, -1, 41, nullptr},
      {"the earlier of two", {2000}, {1500}, {}, -1, 1501, nullptr},
      {"a key before a far row", {700}, {}, {600, 650}, -1, 0, "k600"},
      {"a far row before a key", {10}, {}, {600}, -1, 11, nullptr},
      // Whatever the chunk, the rows before a fault in reading come first
      // (in CSV: a .bm counts the rows first, and so meets it first).
      {"a far row before a broken row", {999}, {}, {}, 1000, 1000, nullptr},
      {"a broken row before a far row", {1500}, {}, {}, 1000, 0, nullptr},
      {"a broken row met when counting", {}, {}, {100}, 1000, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TRow> rows = RandomRows(random, 2500, 2);
    // Finite, but its squared distance overflows to infinity, so no unit is within 1e30 and the
    // reported input is 0.
    for (const int r : c.far) rows[static_cast<std::size_t>(r)].values = {1e200, 0};
    // The infinity stands in the second input, so the fault must name input 2.
    for (const int r : c.nan) rows[static_cast<std::size_t>(r)].values = {0, std::numeric_limits<double>::infinity()};
    for (const int r : c.badKey) rows[static_cast<std::size_t>(r)].key = "k" + std::to_string(r);
    TAnswerColumns columns;
    columns.keyed = true;
    // Bad keys are a fault of the .bm layout, while the order of reading faults and far rows shows
    // only in a layout that does not count first. The case with both uses .bm, where counting
    // meets row 1000 before a line for the bad key is formed.
    const bool csv = c.broken >= 0 && c.badKey.empty();
    const TAnswerLines lines(codebook, csv ? TAnswerFormat::Csv : TAnswerFormat::Bm, columns);
    for (const int threads : {1, 2, 7}) {
      TMemorySource source(2, rows, true, c.broken);
      TWorkerPool pool(threads);
      TClassifyRun run;
      // Gives chunks of 64, 128 and 448 rows for 1, 2 and 7 threads. With 448, rows 600, 650 and
      // 700 lie in one chunk but in three pieces, so the order has to come from the search through
      // the pieces; with 64, row 600 is in an earlier chunk than the others.
      run.pieceRows = 16;
      std::ostringstream out;
      try {
        ClassifyRows(codebook, lines, source, pool, run, out);
        ADD_FAILURE() << "no error";
      } catch (const TNoWinnerRow& e) {
        // Rows count from 1 here, so a case that expects another fault, with `noWinner` 0, fails
        // on this line.
        EXPECT_EQ(c.noWinner, e.row);
        const bool infinite = std::find(c.nan.begin(), c.nan.end(), e.row - 1) != c.nan.end();
        EXPECT_EQ(infinite ? 2 : 0, e.input);
      } catch (const TInterchangeError& e) {
        EXPECT_EQ(0, c.noWinner);
        EXPECT_EQ(c.key ? "the key \"" + std::string(c.key) + "\" is not a whole number, as the keys of a .bm file are"
                        : std::string("broken"),
                  e.message);
      }
    }
  }
}

using RowClassifierFileTest = TScratchFolderTest;

// A data set file's rows taken a chunk at a time are the rows Next gives.
TEST_F(RowClassifierFileTest, DataSetRowsTakenInChunksAreTheRowsOneByOne) {
  TRandom random(ProcessRandom().State());
  std::vector<TRow> rows = RandomRows(random, 5000, 3);
  {
    TMemorySource memory(3, rows, false);
    WriteDataSetFile(memory, folder_ + "rows.dat");
  }
  for (const bool labels : {false, true})
    for (const int limit : {1, 999, 4096, 6000}) {
      // The limits cover single rows, a remainder (5000 is 5 times 999 and 5 more), and 6000,
      // which is more than the file has.
      SCOPED_TRACE(std::to_string(limit) + (labels ? ", labels" : ""));
      TDataSetSource chunked(folder_ + "rows.dat", 3);
      TRowChunk chunk;
      std::size_t next = 0;
      while (const int taken = chunked.TakeRows(chunk, limit, labels)) {
        ASSERT_LE(taken, limit);
        for (int i = 0; i < taken; ++i, ++next) {
          ASSERT_LT(next, rows.size());
          for (int j = 0; j < 3; ++j)
            EXPECT_EQ(rows[next].values[static_cast<std::size_t>(j)],
                      chunk.values[static_cast<std::size_t>(i) * 3 + static_cast<std::size_t>(j)]);
          if (labels) {
            const TLabelList& got = chunk.labels[static_cast<std::size_t>(i)];
            ASSERT_EQ(rows[next].labels.count, got.count);
            if (got.count > 0) {
              EXPECT_EQ(*rows[next].labels.labels[0].text, *got.labels[0].text);
            }
          }
        }
      }
      EXPECT_EQ(rows.size(), next);
    }
}

#ifndef TESSEL_NO_ADDRESS_CAP
// Rows made as they are asked for, none held, with labels and keys.
class TMadeSource : public TRowSource {
 public:
  explicit TMadeSource(long long rows) : rows_(rows) {}
  int Inputs() const override { return 2; }
  bool Labelled() const override { return true; }
  bool Keyed() const override { return true; }
  bool Next(TRow& row) override {
    if (next_ >= rows_) return false;
    // Cycles of 7 and 5 repeat the values every 35 rows, and all of them are small and finite, so
    // each row has a winner.
    row.values.assign({static_cast<double>(next_ % 7), static_cast<double>(next_ % 5)});
    row.labels = TLabelList(next_ % 2 == 0 ? "even" : "odd", 1.0);
    row.key = std::to_string(next_);
    ++next_;
    return true;
  }
  void Rewind() override { next_ = 0; }

 private:
  long long rows_;
  long long next_ = 0;
};

// Counts what is written and keeps none of it.
class TCountingBuffer : public std::streambuf {
 public:
  long long bytes = 0;

 protected:
  // No buffer area is set, so single characters come here one by one; returning `c` tells the
  // stream it was taken.
  int_type overflow(int_type c) override {
    ++bytes;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += n;
    return n;
  }
};

// A million rows through an address space capped a few megabytes above
// what a short run left in use: nothing grows with the rows.
void ClassifyAMillionRowsInACappedSpace() {
  TRandom random(ProcessRandom().State());
  const TCodebook codebook = RandomCodebook(random, 3, 4, 2);
  std::vector<TLabelList> unitLabels(12);
  for (int u = 0; u < 12; ++u)
    unitLabels[static_cast<std::size_t>(u)] = TLabelList(u % 2 ? "odd" : "even", 1.0);
  const TUnitPredictions predictions(codebook, unitLabels, TEmptyUnits::None);
  TAnswerColumns columns;
  columns.keyed = true;
  columns.second = true;
  columns.predictions = &predictions;
  const TAnswerLines lines(codebook, TAnswerFormat::Csv, columns);
  TWorkerPool pool(3);
  TConfusionTable table(predictions.Labels());
  TClassifyRun run;
  run.second = true;
  run.predictions = &predictions;
  run.confusion = &table;
  TCountingBuffer counted;
  std::ostream out(&counted);
  // With 3 threads a chunk is 12 pieces of 1024, or 12288 rows, so 50000 rows fill four whole
  // chunks and bring the memory for a chunk into use before the cap.
  TMadeSource warmUp(50000);
  ClassifyRows(codebook, lines, warmUp, pool, run, out);
  // The values alone of a million rows would take 16 MB, two doubles each, well over the 8 MB
  // given here.
  CapAddressSpace(8u << 20);
  TMadeSource many(1000000);
  // The same table served the warm-up, and each made row has a label, hence the 1050000 labelled
  // in the expected text.
  const long long rows = ClassifyRows(codebook, lines, many, pool, run, out);
  // A failed allocation in the stream's buffer turns the stream bad.
  std::fprintf(stderr, "%lld rows, %lld labelled%s", rows, table.Labelled(), out ? "" : ", output lost");
  std::fflush(stderr);
  // Leaves without running destructors or exit handlers under the cap.
  _exit(0);
}

TEST(RowClassifierDeathTest, MemoryDoesNotGrowWithTheRows) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // "threadsafe" starts the test program anew for the child, so threads and memory of earlier
  // tests do not count. The flag holds for the whole program, which is why the old style is put
  // back below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The closing $ makes ", output lost" fail the match.
  EXPECT_EXIT(ClassifyAMillionRowsInACappedSpace(), testing::ExitedWithCode(0),
              "^1000000 rows, 1050000 labelled$");
  GTEST_FLAG_SET(death_test_style, style);
}
#endif

}  // namespace
