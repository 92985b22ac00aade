// The built program started by mpirun, as a user starts it, against Tessel
// on the same files.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GzipText_test.h"
#include "TestFiles.h"

namespace {

// TESSEL_MPIRUN must expand to a braced list with at least one string: the launcher first, then
// options of its own.
const std::vector<std::string> kMpirun = TESSEL_MPIRUN;

// Puts the launcher's own options first, then the number of ranks, the program and its arguments.
// With 2 ranks and {"--help"} the line ends in "-n 2", the program and "--help".
TRun RunRanks(int ranks, const std::vector<std::string>& args) {
  std::vector<std::string> line(kMpirun.begin() + 1, kMpirun.end());
  line.insert(line.end(), {"-n", std::to_string(ranks), TESSEL_MPI_EXE});
  line.insert(line.end(), args.begin(), args.end());
  return RunProgram(kMpirun.front().c_str(), line);
}

// Tests by opening for reading, so a file that is there but cannot be read counts as missing.
bool Exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f != nullptr) std::fclose(f);
  return f != nullptr;
}

// Tessel's map is made once for each pair of files and serves as the reference for both one rank
// and three, so a difference that comes only from sharing the rows shows up.
TEST(TesselMPITest, MapsTheExamplesAsTesselDoes) {
  const std::string ex = TESSEL_EXAMPLES;
  const std::string expected = TempPath("tessel.map");
  const std::string map = TempPath("ranks.map");
  for (const auto& [weights, labels] : std::vector<std::pair<std::string, std::string>>{
           {ex + "/map.wts", ex + "/labels.dat"}, {ex + "/iris/iris.wts", ex + "/iris/iris.dat"}}) {
    // An assertion that ends the test, because without Tessel's map there is nothing to compare
    // with.
    ASSERT_EQ(0, RunProgram(TESSEL_EXE, {weights, labels, expected}).status);
    for (const int ranks : {1, 3}) {
      // Otherwise the map left by the run before could pass for this run's.
      std::remove(map.c_str());
      const TRun run = RunRanks(ranks, {weights, labels, map});
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ("", run.out);
      EXPECT_EQ("", run.err);
      EXPECT_EQ(ReadFileText(expected), ReadFileText(map)) << labels << " on " << ranks;
    }
  }
}

// Past a file size limit on the ranks (a shell's ulimit -f, 512 bytes; the map
// takes more) the run fails as Tessel does, status 1 and its line, with the
// earlier map file whole and nothing left beside it.
TEST(TesselMPITest, AFileSizeLimitKeepsTheEarlierMapFile) {
  const std::string ex = TESSEL_EXAMPLES;
  const std::string map = TempPath("limited.map");
  // Written by the test itself, outside the limit, so that the failing run has a file it could
  // damage.
  WriteFileText(map, "the earlier map");
  std::vector<std::string> line(kMpirun.begin() + 1, kMpirun.end());
  // The limit is set in the shell that mpirun starts for each rank, so neither mpirun nor the test
  // is under it. After the -c text the program becomes $0 and the three files $1 to $3, and exec
  // replaces the shell with the program, which keeps the limit.
  line.insert(line.end(), {"-n", "2", "/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\"",
                           TESSEL_MPI_EXE, ex + "/iris/iris.wts", ex + "/iris/iris.dat", map});
  const TRun run = RunProgram(kMpirun.front().c_str(), line);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  // The whole of stderr is compared, so the line must come once although two ranks run.
  EXPECT_EQ("cannot save to data file " + map + "\n", run.err);
  EXPECT_EQ("the earlier map", ReadFileText(map));
  const std::string name = map.substr(map.rfind('/') + 1);
  // Looks for hidden files named after the map: for a path ending in /limited.map, names that
  // begin with ".limited.map".
  EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), "." + name));
  std::remove(map.c_str());
}

// A label file from a pipe, and gzip files, are read by rank 0 alone, as
// Tessel reads them: the same map, and nothing on the streams.
TEST(TesselMPITest, ReadsAPipeAndGzipFilesAsTesselDoes) {
  const std::string ex = TESSEL_EXAMPLES;
  const std::string expected = TempPath("tessel.map"), map = TempPath("ranks.map");
  ASSERT_EQ(0, RunProgram(TESSEL_EXE, {ex + "/map.wts", ex + "/labels.dat", expected}).status);
  const std::string weights = TempPath("map.wts"), labels = TempPath("labels.dat");
  // Gzip bytes go under names without a .gz ending, so the reader has only the content to tell it
  // that the file is packed.
  WriteFileText(weights, GzipText(ReadFileText(ex + "/map.wts")));
  WriteFileText(labels, GzipText(ReadFileText(ex + "/labels.dat")));
  std::string mpirun;
  // Quotes each word for the shell and joins them with spaces: {"mpirun", "-x"} becomes 'mpirun'
  // '-x'. This holds as long as no word contains a single quote itself.
  for (std::size_t i = 0; i < kMpirun.size(); ++i) mpirun += (i ? " '" : "'") + kMpirun[i] + "'";
  // The first run pipes the label file into mpirun and names /dev/stdin as the label file; the
  // second gives both files packed, under their paths.
  const std::vector<std::vector<std::string>> runs = {
      {"/bin/sh", "-c", "cat '" + ex + "/labels.dat' | " + mpirun + " -n 3 '" + TESSEL_MPI_EXE + "' '" + ex +
                            "/map.wts' /dev/stdin '" + map + "'"},
      {"/bin/sh", "-c", mpirun + " -n 3 '" + TESSEL_MPI_EXE + "' '" + weights + "' '" + labels + "' '" + map + "'"},
  };
  for (const auto& line : runs) {
    SCOPED_TRACE(line.back());
    std::remove(map.c_str());
    // The first word is the program and the rest are its arguments, so the shell gets -c and the
    // command text.
    const TRun run = RunProgram(line[0].c_str(), {line.begin() + 1, line.end()});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(ReadFileText(expected), ReadFileText(map));
  }
  for (const std::string& f : {expected, map, weights, labels}) std::remove(f.c_str());
}

// Every failure of Tessel's table on three ranks: Tessel's status and lines,
// once, and no map file.
TEST(TesselMPITest, FailsOnceAsTesselFails) {
  const std::string data = TESSEL_TESTDATA;
  const std::string ex = TESSEL_EXAMPLES;
  const std::string map = TempPath("out.map");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {data + "/missing.wts", ex + "/labels.dat"},
      {data + "/unknown_type.wts", ex + "/labels.dat"},
      {data + "/truncated.wts", ex + "/labels.dat"},
      {data + "/bad_grid.wts", ex + "/labels.dat"},
      {data + "/unknown_function.wts", ex + "/labels.dat"},
      {data + "/pruneable_map.wts", ex + "/labels.dat"},
      {data + "/weightlist_item.wts", ex + "/labels.dat"},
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
      {
          ex + "/map.wts",
          ex + "/labels.dat",
      },
  };
  // Goes by index because the last entry is treated differently: with 20 cases, i = 19 makes i + 1
  // < 20 false and picks the folder that is not there. A new case therefore belongs before the
  // last entry, whose weights and labels are both good.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [weights, labels] = cases[i];
    // The last case fails on its map file, in a folder that is not there.
    const std::string out = i + 1 < cases.size() ? map : TempPath("no-such-folder") + "/out.map";
    SCOPED_TRACE(weights + " " + labels);
    // Clears any earlier map, so that finding one after the runs means that one of them wrote it.
    std::remove(map.c_str());
    const TRun tessel = RunProgram(TESSEL_EXE, {weights, labels, out});
    // Both programs get the same output path, since a message may name it and the two texts must
    // match exactly.
    const TRun ranks = RunRanks(3, {weights, labels, out});
    EXPECT_EQ(1, tessel.status);
    EXPECT_EQ(tessel.status, ranks.status);
    EXPECT_EQ(tessel.out, ranks.out);
    // Equality also shows that the message came once: three ranks each printing it would give
    // three copies.
    EXPECT_EQ(tessel.err, ranks.err);
    EXPECT_FALSE(Exists(map));
  }
}

// Two ranks are enough to show a repeated answer, as each text would then appear twice.
TEST(TesselMPITest, AnswersHelpVersionAndUsageOnce) {
  const TRun help = RunRanks(2, {"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0u, help.out.find("Usage: mpirun -n K TesselMPI WeightFile LabelFile MapFile\n"));
  // Counts each "Usage:" by searching on from one past the last match. The help text holds the
  // word once, so a count of 2 would mean that both ranks printed it.
  EXPECT_EQ(1u, [&] {
    std::size_t n = 0;
    for (std::size_t at = help.out.find("Usage:"); at != std::string::npos;
         at = help.out.find("Usage:", at + 1))
      ++n;
    return n;
  }());
  // The expected line spells out the version number, so it has to change together with
  // kTesselVersion.
  const TRun version = RunRanks(2, {"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ("TesselMPI (Tessel) 0.1.0\n", version.out);
  // One argument that is no known option falls through to the mapping run, which refuses it with
  // status 1 and the short usage text, not the full help.
  const TRun usage = RunRanks(2, {"only-one"});
  EXPECT_EQ(1, usage.status);
  EXPECT_EQ(
      "Usage: TesselMPI WeightFile LabelFile MapFile\n"
      "       TesselMPI --train [options] DataFile WeightFile\n",
      usage.err);
}

}  // namespace
