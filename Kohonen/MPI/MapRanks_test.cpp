// Run under mpirun with any number of ranks: every rank runs every test and
// takes part in each run over the ranks; rank 0 compares the outcome with
// Tessel's, run in the same process.

#include "MapRanks.h"

#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Driver.h"
#include "Ranks.h"
#include "TestFiles.h"

namespace {

bool First() { return RankOf(MPI_COMM_WORLD) == 0; }

// A name that every rank agrees on: rank 0's temporary path.
std::string SharedPath(const std::string& name) {
  std::string path = First() ? TempPath(name) : std::string();
  int size = static_cast<int>(path.size());
  MPI_Bcast(&size, 1, MPI_INT, 0, MPI_COMM_WORLD);
  path.resize(static_cast<std::size_t>(size));
  MPI_Bcast(&path[0], size, MPI_CHAR, 0, MPI_COMM_WORLD);
  return path;
}

// Written by rank 0; the others wait until it is there.
std::string SharedFile(const std::string& name, const std::string& text) {
  const std::string path = SharedPath(name);
  if (First()) WriteFileText(path, text);
  MPI_Barrier(MPI_COMM_WORLD);
  return path;
}

struct TOutcome {
  int status = -1;
  std::string out;
  std::string err;
  std::string map;  // "(none)" when no map file was written
  TRanksReport report;
};

TOutcome Outcome(int status, const std::ostringstream& out, const std::ostringstream& err,
                 const std::string& mapFile) {
  TOutcome o;
  o.status = status;
  o.out = out.str();
  o.err = err.str();
  std::FILE* f = std::fopen(mapFile.c_str(), "rb");
  o.map = f != nullptr ? ReadFileText(mapFile) : "(none)";
  if (f != nullptr) std::fclose(f);
  return o;
}

// TesselMPI's run on every rank, and, on rank 0, Tessel's.
void RunBoth(const std::string& weights, const std::string& labels, std::size_t chunkBytes,
             TOutcome& ranks, TOutcome& tessel) {
  const std::string mapFile = SharedPath("out.map");
  std::remove(mapFile.c_str());
  const char* argv[] = {"TesselMPI", weights.c_str(), labels.c_str(), mapFile.c_str()};
  std::ostringstream out, err;
  TRanksReport report;
  const int status = RunMapRanks(4, argv, out, err, MPI_COMM_WORLD, chunkBytes, &report);
  MPI_Barrier(MPI_COMM_WORLD);
  if (!First()) return;
  ranks = Outcome(status, out, err, mapFile);
  ranks.report = report;
  std::remove(mapFile.c_str());
  std::ostringstream out1, err1;
  const int status1 = RunTessel(4, argv, out1, err1, chunkBytes);
  tessel = Outcome(status1, out1, err1, mapFile);
  std::remove(mapFile.c_str());
}

// Rows of iris's four inputs laid out every way a row can be: over several
// lines, with nested comments over lines between and inside rows, label
// lists over lines, CRLF line ends, weights whose sums depend on their
// order. Most line starts lie inside a row, a comment or a label list.
std::string TangledFile(int rows) {
  std::string text = "[DataSet]\n[Rows = " + std::to_string(rows) +
                     "]\n[Inputs = 4]\n[ExpectedOutputs = Labels]\n[Data]\n";
  std::uint32_t state = 11;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  const char* const gaps[] = {" ", "\n", "\r\n", " /* one\n/* two\n*/ three\n */ ", "\n\n  "};
  const char* const lists[] = {"[setosa]", "[versicolor\n x=0.1]", "[virginica = 0.7\r\n]",
                               "[setosa=3\n]", "[/* a\n*/ versicolor=1e-3]"};
  for (int r = 0; r < rows; ++r) {
    for (int j = 0; j < 4; ++j) {
      const double v = j == 0 ? 4.3 + (next() % 36) * 0.1 : (next() % 70) * 0.1;
      char number[32];
      std::snprintf(number, sizeof number, "%.1f", v);
      text += number;
      text += gaps[next() % 5];
    }
    text += lists[next() % 5];
    text += gaps[next() % 5];
    text += "\n";
  }
  return text + "[~Data]\n[~DataSet]\n";
}

// Every row with a label of its own, as people label samples to see where
// each one lands.
std::string OwnLabelsFile(int rows) {
  std::string text = "[DataSet]\n[Rows = " + std::to_string(rows) +
                     "]\n[Inputs = 4]\n[ExpectedOutputs = Labels]\n[Data]\n";
  for (int r = 0; r < rows; ++r)
    text += std::to_string(4 + r % 40 * 0.1) + " 3.1 " + std::to_string(1 + r % 60 * 0.1) + " " +
            std::to_string(r % 25 * 0.1) + " [sample" + std::to_string(r) + "]\n";
  return text + "[~Data]\n[~DataSet]\n";
}

// The map files of every layout, chunk and number of ranks are Tessel's, and
// with chunks as large as the ranges no file needs the whole file's run.
TEST(MapRanksTest, WritesTesselsMapFile) {
  const std::string ex = TESSEL_EXAMPLES;
  const std::string tangled = SharedFile("tangled.dat", TangledFile(400));
  const std::string own = SharedFile("own.dat", OwnLabelsFile(3000));
  struct TCase {
    std::string weights;
    std::string labels;
  };
  const std::vector<TCase> cases = {{ex + "/map.wts", ex + "/labels.dat"},
                                    {ex + "/iris/iris.wts", ex + "/iris/iris.dat"},
                                    {ex + "/iris/iris.wts", tangled},
                                    {ex + "/iris/iris.wts", own}};
  int stitched = 0;
  for (const TCase& c : cases)
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{97}, std::size_t{7}}) {
      SCOPED_TRACE(c.labels + ", chunks of " + std::to_string(chunk));
      TOutcome ranks, tessel;
      RunBoth(c.weights, c.labels, chunk, ranks, tessel);
      if (!First()) continue;
      EXPECT_EQ(0, tessel.status);
      EXPECT_EQ(tessel.status, ranks.status);
      EXPECT_EQ(tessel.err, ranks.err);
      EXPECT_EQ(tessel.out, ranks.out);
      EXPECT_EQ(tessel.map, ranks.map);
      if (chunk == std::size_t{1} << 20) {
        EXPECT_FALSE(ranks.report.wholeFile);
      }
      if (c.labels == tangled && chunk == std::size_t{1} << 20) stitched = ranks.report.stitched;
    }
  // Splits inside rows, comments and label lists were met, and stitched.
  if (First() && RanksOf(MPI_COMM_WORLD) > 1) {
    EXPECT_GT(stitched, 0);
  }
}

// Files in which most line starts lie inside one kind of thing that reaches
// over lines, so that every split between ranks falls in one: the rank after
// it is stitched, and the map file is Tessel's all the same.
TEST(MapRanksTest, StitchesSplitsInsideCommentsLabelListsAndRows) {
  const std::string ex = TESSEL_EXAMPLES;
  const auto file = [](const char* name, const std::string& row) {
    std::string text =
        "[DataSet]\n[Rows = 600]\n[Inputs = 4]\n[ExpectedOutputs = Labels]\n[Data]\n";
    for (int r = 0; r < 600; ++r) {
      std::string line = row;
      const std::string value = std::to_string(4 + r % 37 * 0.1);
      for (std::size_t at = line.find('v'); at != std::string::npos; at = line.find('v'))
        line.replace(at, 1, value);
      text += line;
    }
    return SharedFile(name, text + "[~Data]\n[~DataSet]\n");
  };
  const std::string comments =
      file("comments.dat", "v 3.1 /* a\n/* b\nc */\nd */ 1.5 0.2 [setosa]\n");
  const std::string lists = file("lists.dat", "v 2.9 4.5 1.5 [versicolor\n=\n0.5\n]\n");
  const std::string rows = file("rows.dat", "v\n3.0\n5.5\n2.1 [virginica]\n");
  for (const std::string& labels : {comments, lists, rows}) {
    SCOPED_TRACE(labels);
    TOutcome ranks, tessel;
    RunBoth(ex + "/iris/iris.wts", labels, std::size_t{1} << 20, ranks, tessel);
    if (!First()) continue;
    EXPECT_EQ(0, tessel.status);
    EXPECT_EQ(tessel.err, ranks.err);
    EXPECT_EQ(tessel.map, ranks.map);
    EXPECT_FALSE(ranks.report.wholeFile);
    if (RanksOf(MPI_COMM_WORLD) > 1) {
      EXPECT_GT(ranks.report.stitched, 0);
    }
  }
}

// Every failure is Tessel's: the same status and lines, no map file.
TEST(MapRanksTest, FailsAsTesselFails) {
  const std::string data = TESSEL_TESTDATA;
  const std::string ex = TESSEL_EXAMPLES;
  const std::string broken = SharedFile("broken.dat", [] {
    std::string text = TangledFile(300);
    text.replace(text.find("[setosa", text.size() / 2), 1, "]");
    return text;
  }());
  const std::string shortOfRows = SharedFile("short.dat", [] {
    std::string text = TangledFile(300);
    text.replace(text.find("300"), 3, "301");
    return text;
  }());
  const std::string extraRows = SharedFile("extra.dat", [] {
    std::string text = TangledFile(300);
    text.replace(text.find("300"), 3, "299");
    return text;
  }());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {data + "/missing.wts", ex + "/labels.dat"},
      {data + "/truncated.wts", ex + "/labels.dat"},
      {data + "/basic.wts", ex + "/labels.dat"},
      {ex + "/map.wts", data + "/missing.dat"},
      {ex + "/map.wts", data + "/two_tables.dat"},
      {ex + "/map.wts", data + "/malformed.dat"},
      {ex + "/map.wts", data + "/no_table.dat"},
      {ex + "/map.wts", data + "/two_inputs.dat"},
      {ex + "/map.wts", data + "/unlabelled.dat"},
      {ex + "/map.wts", data + "/infinite.dat"},
      {ex + "/map.wts", data + "/infinite_then_malformed.dat"},
      {ex + "/map.wts", data + "/wrong_inputs_bad_end.dat"},
      {ex + "/map.wts", data + "/huge_label.dat"},
      {ex + "/map.wts", data + "/overflowing_labels.dat"},
      {ex + "/iris/iris.wts", broken},
      {ex + "/iris/iris.wts", shortOfRows},
      {ex + "/iris/iris.wts", extraRows},
  };
  for (const auto& [weights, labels] : cases)
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{7}}) {
      SCOPED_TRACE(weights + " " + labels + ", chunks of " + std::to_string(chunk));
      TOutcome ranks, tessel;
      RunBoth(weights, labels, chunk, ranks, tessel);
      if (!First()) continue;
      EXPECT_EQ(1, tessel.status);
      EXPECT_EQ(tessel.status, ranks.status);
      EXPECT_EQ(tessel.out, ranks.out);
      EXPECT_EQ(tessel.err, ranks.err);
      EXPECT_EQ("(none)", ranks.map);
    }
  // A bad TESSEL_THREADS, on every rank.
  setenv("TESSEL_THREADS", "two", 1);
  TOutcome ranks, tessel;
  RunBoth(ex + "/map.wts", ex + "/labels.dat", std::size_t{1} << 20, ranks, tessel);
  unsetenv("TESSEL_THREADS");
  if (First()) {
    EXPECT_EQ(1, ranks.status);
    EXPECT_EQ(tessel.err, ranks.err);
    EXPECT_EQ("(none)", ranks.map);
  }
}

// Rows of iris's four inputs after a nested comment that opens on `lines`
// lines and closes on as many: a range that starts in the opening half and
// guessed that it starts outside a comment would follow it to its end.
std::string CraftedCommentFile(int lines, int rows, const std::string& inComment = "") {
  std::string text = "[DataSet]\n[Rows = " + std::to_string(rows) +
                     "]\n[Inputs = 4]\n[ExpectedOutputs = Labels]\n[Data]\n";
  for (int i = 0; i < lines; ++i) text += "/*\n";
  text += inComment;
  for (int i = 0; i < lines; ++i) text += "*/\n";
  const char* const names[] = {"setosa", "versicolor", "virginica"};
  for (int r = 0; r < rows; ++r)
    text += std::to_string(4.3 + r % 36 * 0.1) + " " + std::to_string(r % 44 * 0.1) + " " +
            std::to_string(1 + r % 60 * 0.1) + " " + std::to_string(r % 25 * 0.1) + " [" +
            names[r % 3] + "]\n";
  return text + "[~Data]\n[~DataSet]\n";
}

// Long comments over the splits between ranks: the map file is Tessel's,
// without the whole file's run, and the ranks and rank 0 together go over
// each byte of the file a few times at most, on any number of ranks.
TEST(MapRanksTest, LongNestedCommentsCostLinearWork) {
  const std::string ex = TESSEL_EXAMPLES;
  std::string fakeRows;
  for (int r = 0; r < 2000; ++r) fakeRows += "5.1 3.5 1.4 0.2 [fake]\n";
  const std::string before = CraftedCommentFile(4000, 500);
  const std::string fake = CraftedCommentFile(30, 500, fakeRows);
  struct TCase {
    std::string path;
    long long size;
  };
  const TCase cases[] = {
      {SharedFile("crafted.dat", before), static_cast<long long>(before.size())},
      // Rows inside a comment over whole ranges, which those ranks read as
      // rows on their guess.
      {SharedFile("fake.dat", fake), static_cast<long long>(fake.size())},
  };
  for (const TCase& c : cases)
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{97}, std::size_t{7}}) {
      SCOPED_TRACE(c.path + ", chunks of " + std::to_string(chunk));
      TOutcome ranks, tessel;
      RunBoth(ex + "/iris/iris.wts", c.path, chunk, ranks, tessel);
      if (!First()) continue;
      EXPECT_EQ(0, tessel.status);
      EXPECT_EQ(tessel.err, ranks.err);
      EXPECT_EQ(tessel.out, ranks.out);
      EXPECT_EQ(tessel.map, ranks.map);
      EXPECT_FALSE(ranks.report.wholeFile);
      EXPECT_LE(ranks.report.scanned, 5 * c.size);
    }
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  if (!First()) {
    // One report, rank 0's; the other ranks' checks are not made.
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
  }
  int failed = RUN_ALL_TESTS();
  MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Finalize();
  return failed;
}
