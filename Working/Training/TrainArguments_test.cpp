#include "TrainArguments.h"

#include <gtest/gtest.h>

#include "Filer.h"
#include "TestFiles.h"
#include "ThreadCount.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

std::string Data(const char* name) { return std::string(TESSEL_TESTDATA "/") + name; }


// "1x1x...x1", n sizes.
std::string Ones(int n) {
  std::string grid = "1";
  for (int i = 1; i < n; ++i) grid += "x1";
  return grid;
}

TEST(ParseCommandLineTest, ReadsEveryOption) {
  const TCommandLine line = ParseCommandLine(
      {"--grid", "6x6x4", "--init=random", "in.dat", "--training", "online", "--neighbourhood", "bubble",
       "--radius-start", "3.5", "--radius-end=0", "--epochs", "12", "--rate", "0.25", "--rate-decay",
       "linear", "--threads", "2", "--quiet", "out.wts"});
  const TTrainOptions& o = line.options;
  EXPECT_EQ("in.dat", line.dataFile);
  EXPECT_EQ("out.wts", line.weightFile);
  EXPECT_EQ((std::vector<int>{6, 6, 4}), o.grid);
  EXPECT_EQ(TInit::Random, o.init);
  EXPECT_EQ(TTraining::Online, o.training);
  EXPECT_EQ(TNeighbourhood::Bubble, o.neighbourhood);
  EXPECT_EQ(3.5, *o.radiusStart);
  EXPECT_EQ(0.0, *o.radiusEnd);
  EXPECT_EQ(12, *o.epochs);
  EXPECT_EQ(0.25, o.rate);
  EXPECT_EQ(TRateDecay::Linear, o.decay);
  EXPECT_EQ(2, o.threads);
  EXPECT_TRUE(line.quiet);
  EXPECT_FALSE(line.help);
}

TEST(ParseCommandLineTest, LeavesTheRestToTheData) {
  EXPECT_EQ(64u, ParseCommandLine({"--grid", Ones(64), "a", "b"}).options.grid.size());
  const TCommandLine line = ParseCommandLine({"--grid", "25", "--grid", "10x8", "a", "--", "-b"});
  EXPECT_EQ("a", line.dataFile);
  EXPECT_EQ("-b", line.weightFile);  // after "--" a name may start with '-'
  EXPECT_EQ((std::vector<int>{10, 8}), line.options.grid);  // the last one counts
  EXPECT_FALSE(line.options.epochs);
  EXPECT_FALSE(line.options.radiusStart);
  EXPECT_FALSE(line.options.radiusEnd);
  EXPECT_EQ(TInit::Linear, line.options.init);
  EXPECT_EQ(TTraining::Batch, line.options.training);
  EXPECT_GE(line.options.threads, 1);
  EXPECT_EQ("-", ParseCommandLine({"-", "x"}).dataFile);
}

// The default is DefaultThreads(), as for every tool: the CPUs capped by
// TESSEL_THREADS, which the empty text leaves unset. --threads is taken as
// given, up to kMaxThreads, and a bad TESSEL_THREADS matters only where the
// default is wanted.
TEST(ParseCommandLineTest, ThreadsDefaultToTheOneOwnersCount) {
  struct Case {
    const char* setting;  // TESSEL_THREADS, null for unset
    Args args;
    int threads;          // 0: the CPUs of the process
    const char* refusal;  // null: accepted
  };
  const int cpus = ProcessCpus();
  const Case cases[] = {
      {nullptr, {"a", "b"}, 0, nullptr},
      {"", {"a", "b"}, 0, nullptr},
      {"1", {"a", "b"}, 1, nullptr},
      {"99999999999999999999", {"a", "b"}, 0, nullptr},
      {"1", {"--threads", "3", "a", "b"}, 3, nullptr},
      {nullptr, {"--threads", "1024", "a", "b"}, 1024, nullptr},
      {"two", {"--threads=2", "a", "b"}, 2, nullptr},
      {"two", {"a", "b"}, 0, "TESSEL_THREADS must be a positive whole number, not \"two\""},
      {"0", {"a", "b"}, 0, "TESSEL_THREADS must be a positive whole number, not \"0\""},
      {nullptr, {"--threads", "1025", "a", "b"}, 0,
       "--threads: '1025' is not a whole number from 1 to 1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting != nullptr ? c.setting : "(unset)") + " " + c.args[0]);
    if (c.setting != nullptr)
      setenv("TESSEL_THREADS", c.setting, 1);
    else
      unsetenv("TESSEL_THREADS");
    try {
      const TCommandLine line = ParseCommandLine(c.args);
      EXPECT_EQ(nullptr, c.refusal) << "accepted";
      EXPECT_EQ(c.threads != 0 ? c.threads : cpus, line.options.threads);
    } catch (const TUsageError& e) {
      EXPECT_EQ(std::string(c.refusal != nullptr ? c.refusal : "accepted"), e.message);
    }
  }
  unsetenv("TESSEL_THREADS");
}

TEST(ParseCommandLineTest, HelpAndVersionWinOverMistakes) {
  EXPECT_TRUE(ParseCommandLine({"--bogus", "--help"}).help);
  EXPECT_TRUE(ParseCommandLine({"-h"}).help);
  EXPECT_TRUE(ParseCommandLine({"--grid", "0", "--version"}).version);
  EXPECT_THROW(ParseCommandLine({"--", "--help"}), TUsageError);  // a file name there
}

TEST(ParseCommandLineTest, RefusesBadArguments) {
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "missing DataFile and WeightFile"},
      {{"a"}, "missing WeightFile"},
      {{"a", "b", "c"}, "unexpected argument 'c'"},
      {{"--grd", "3", "a", "b"}, "unknown option '--grd'"},
      {{"-q", "a", "b"}, "unknown option '-q'"},
      {{"a", "b", "--grid"}, "--grid needs a value"},
      {{"--quiet=yes", "a", "b"}, "--quiet takes no value"},
      {{"--grid", "10x", "a", "b"}, "--grid: '10x' is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4"},
      {{"--grid", "-3", "a", "b"}, "--grid: '-3' is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4"},
      {{"--grid", "10X8", "a", "b"}, "--grid: '10X8' is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4"},
      {{"--grid=", "a", "b"}, "--grid: '' is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4"},
      {{"--grid", "4x0x2", "a", "b"}, "--grid: '4x0x2': every size must be at least 1"},
      {{"--grid", "1001x1000", "a", "b"}, "--grid: '1001x1000' has more than 1000000 units"},
      {{"--grid", "99999999999999999999", "a", "b"},
       "--grid: '99999999999999999999' is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4"},
      {{"--grid", "5000000", "a", "b"}, "--grid: '5000000' has more than 1000000 units"},
      {{"--grid", Ones(65), "a", "b"}, "--grid: '" + Ones(65) + "' has more than 64 dimensions"},
      {{"--init", "pca", "a", "b"}, "--init: 'pca' is not one of linear, random"},
      {{"--training", "Batch", "a", "b"}, "--training: 'Batch' is not one of batch, online"},
      {{"--neighbourhood", "cone", "a", "b"}, "--neighbourhood: 'cone' is not one of gaussian, bubble"},
      {{"--rate-decay", "exp", "--training", "online", "a", "b"},
       "--rate-decay: 'exp' is not one of linear, inverse"},
      {{"--epochs", "0", "a", "b"}, "--epochs: '0' is not a whole number from 1 to 1000000"},
      {{"--epochs", "2.5", "a", "b"}, "--epochs: '2.5' is not a whole number from 1 to 1000000"},
      {{"--epochs", "1000001", "a", "b"}, "--epochs: '1000001' is not a whole number from 1 to 1000000"},
      {{"--threads", "0", "a", "b"}, "--threads: '0' is not a whole number from 1 to 1024"},
      {{"--radius-start", "-1", "a", "b"}, "--radius-start: '-1' is not a number of at least 0"},
      {{"--radius-end", "nan", "a", "b"}, "--radius-end: 'nan' is not a number of at least 0"},
      {{"--radius-end", "1e999", "a", "b"}, "--radius-end: '1e999' is not a number of at least 0"},
      {{"--radius-end", "2x", "a", "b"}, "--radius-end: '2x' is not a number of at least 0"},
      {{"--radius-end", "\t2", "a", "b"}, "--radius-end: '\t2' is not a number of at least 0"},
      {{"--radius-start", "2", "--radius-end", "3", "a", "b"}, "--radius-end 3 is above --radius-start 2; the radius shrinks"},
      {{"--training", "online", "--rate", "0", "a", "b"}, "--rate: '0' is not a number above 0 and at most 1"},
      {{"--training", "online", "--rate", "1.5", "a", "b"}, "--rate: '1.5' is not a number above 0 and at most 1"},
      {{"--rate", "0.1", "a", "b"}, "--rate applies to online training only (--training online)"},
      {{"--rate-decay", "linear", "a", "b"}, "--rate-decay applies to online training only (--training online)"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    try {
      ParseCommandLine(c.args);
      ADD_FAILURE() << "accepted";
    } catch (const TUsageError& e) {
      EXPECT_EQ(c.message, e.message);
    }
  }
}

// ---------------------------------------------------------------------------
// The run, in process: each outcome's status and both streams.

struct TRunResult {
  int status;
  std::string out;
  std::string err;
};

TRunResult RunInProcess(const Args& args, bool progress = false) {
  std::ostringstream out, err;
  const int status = RunTesselTrain(args, out, err, progress);
  return {status, out.str(), err.str()};
}

TEST(RunTesselTrainTest, UsageErrorGoesToStandardError) {
  const TRunResult r = RunInProcess({"--epochs", "x", "a", "b"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "TesselTrain: --epochs: 'x' is not a whole number from 1 to 1000000\n"
      "Usage: TesselTrain [options] DataFile WeightFile\n"
      "Try 'TesselTrain --help' for more.\n",
      r.err);
}

TEST(RunTesselTrainTest, HelpAndVersionGoToStandardOutput) {
  TRunResult r = RunInProcess({"--help"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("Usage: TesselTrain [options] DataFile WeightFile\n"));
  EXPECT_NE(std::string::npos, r.out.find("--rate-decay linear|inverse"));
  EXPECT_EQ("", r.err);
  r = RunInProcess({"--version"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("TesselTrain 1.0\n", r.out);
}

TEST(RunTesselTrainTest, BadDataFilesAreReportedWithTheFileName) {
  const std::string weights = TempPath("wts");
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {Data("missing.dat"), "cannot open data file '" + Data("missing.dat") + "'"},
      {Data("malformed.dat"), "data file '" + Data("malformed.dat") + "', line 6: number-expected"},
      {Data("labels_only.dat"), "data file '" + Data("labels_only.dat") + "' has no input columns"},
      {Data("no_rows.dat"), "data file '" + Data("no_rows.dat") + "' has no rows"},
      {Data("huge.dat"), "data file '" + Data("huge.dat") + "': row 3 holds a value too large for a double"},
      {Data("far_apart.dat"), "data file '" + Data("far_apart.dat") +
                                  "': the values lie too far apart to measure distances between them; scale the data"},
      {Data("missing_cell.csv"), "data file '" + Data("missing_cell.csv") +
                                     "', line 3, column 2: a missing value (\"\"); a data set has no missing values, "
                                     "so fill it in or leave the row out"},
      {TESSEL_EXAMPLES "/map.wts", "data file '" TESSEL_EXAMPLES "/map.wts' holds a map (network), not rows of data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const TRunResult r = RunInProcess({c.file, weights});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("TesselTrain: " + c.message + "\n", r.err);
    EXPECT_FALSE(std::ifstream(weights).good()) << "a weight file was written";
  }
}

TEST(RunTesselTrainTest, RefusesMapsTooLargeForTheData) {
  const TRunResult r = RunInProcess({"--grid", "1000x1000", Data("wide.dat"), TempPath("wts")});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("TesselTrain: a 1000x1000 map of 20 inputs has more than 16777216 weights; choose a smaller --grid\n",
            r.err);
}

TEST(RunTesselTrainTest, UnwritableWeightFile) {
  const std::string folder = Data("no_such_folder/map.wts");
  const TRunResult r = RunInProcess({"--grid", "3x3", Data("clusters.dat"), folder});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("TesselTrain: cannot write weight file '" + folder + "': Error on File Create\n", r.err);
}

TEST(RunTesselTrainTest, SuccessPrintsWhatWasTrainedAndHowWell) {
  const std::string weights = TempPath("wts");
  TRunResult r = RunInProcess({"--grid", "4x3", "--epochs", "5", Data("clusters.dat"), weights});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  const std::string summary =
      "map 4x3 trained on 36 rows: linear initialisation, batch training, 5 epochs, gaussian neighbourhood, "
      "radius 1 to 1\n";
  ASSERT_EQ(0u, r.out.find(summary)) << r.out;
  double qe = -1, te = -1;
  ASSERT_EQ(2, std::sscanf(r.out.c_str() + summary.size(), "quantization error: %lf\ntopographic error: %lf\n",
                           &qe, &te))
      << r.out;
  EXPECT_GT(qe, 0.0);
  EXPECT_LT(qe, 1.0);
  EXPECT_GE(te, 0.0);
  EXPECT_LE(te, 1.0);
  std::ifstream file(weights);
  std::string first;
  std::getline(file, first);
  EXPECT_EQ("[FormatVersion = 1.0]", first);

  r = RunInProcess({"--training", "online", "--rate", "0.3", "--epochs", "1", "--radius-start", "2", "--neighbourhood",
           "bubble", "--grid", "5x2", Data("clusters.dat"), weights});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("map 5x2 trained on 36 rows: linear initialisation, online training, 1 epoch, rate 0.3 "
                           "decaying inversely, bubble neighbourhood, radius 2 to 1\n"))
      << r.out;

  r = RunInProcess({"--quiet", Data("two_tables.dat"), weights});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("", r.err);
  std::remove(weights.c_str());
}

TEST(RunTesselTrainTest, ProgressCountsEpochsAndClearsItsLine) {
  const std::string weights = TempPath("wts");
  const TRunResult r = RunInProcess({"--grid", "2x2", "--epochs", "2", Data("clusters.dat"), weights}, true);
  EXPECT_EQ(0, r.status);
  const std::string line2 = "TesselTrain: epoch 2 of 2";
  EXPECT_EQ("\rTesselTrain: epoch 1 of 2\r" + line2 + "\r" + std::string(line2.size(), ' ') + "\r", r.err);
  EXPECT_EQ("", RunInProcess({"--quiet", "--grid", "2x2", Data("clusters.dat"), weights}, true).err);
  std::remove(weights.c_str());
}

// The principal axes take time cubic in the inputs, so wide data must name a
// grid and start at random; a given grid is checked before anything slow.
TEST(RunTesselTrainTest, WideDataNeedsAGridAndRandomStart) {
  const std::string data = TempPath("wide.dat"), weights = TempPath("wts");
  std::string text = "[DataSet] [Rows = 2] [Inputs = 1001] [ExpectedOutputs = 0] [Data]\n";
  for (int r = 0; r < 2; ++r) {
    for (int j = 0; j < 1001; ++j) text += std::to_string((r + j) % 7) + " ";
    text += "\n";
  }
  WriteFileText(data, text + "[~Data] [~DataSet]\n");
  const std::string refusal =
      "TesselTrain: the default grid and --init linear need the data's principal axes, which take too long "
      "for 1001 inputs (at most 1000); give --grid and --init random\n";
  for (const Args& args : {Args{data, weights}, Args{"--grid", "2x2", data, weights}}) {
    const TRunResult r = RunInProcess(args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(refusal, r.err);
  }
  EXPECT_EQ("TesselTrain: a 1000x1000 map of 1001 inputs has more than 16777216 weights; choose a smaller "
            "--grid\n",
            RunInProcess({"--grid", "1000x1000", data, weights}).err);
  EXPECT_EQ(0, RunInProcess({"--quiet", "--grid", "2x2", "--init", "random", data, weights}).status);
  std::remove(weights.c_str());
  std::remove(data.c_str());
}

// The training run the program and the Python module share: the map it
// returns is the one the program writes, byte for byte, and the options come
// back completed.
TEST(TrainNewMapTest, GivesTheProgramsMapAndTheOptionsItChose) {
  const std::string weights = TempPath("wts");
  ASSERT_EQ(
      0, RunInProcess({"--quiet", "--grid", "4x3", "--epochs", "5", Data("clusters.dat"), weights})
             .status);
  ::Data* table = nullptr;
  ASSERT_EQ(0, FileTools().LoadDataSet(Data("clusters.dat").c_str(), &table));
  const std::unique_ptr<::Data> owned(table);
  TTrainOptions given;
  given.grid = {4, 3};
  given.epochs = 5;
  const TTrainedMap trained = TrainNewMap(TTrainingSet(*table), given);
  std::ostringstream text;
  FileTools().WriteNetwork(text, trained.map.get());
  EXPECT_EQ(ReadFileText(weights), text.str());
  EXPECT_EQ(1.0, *trained.options.radiusStart);  // a quarter of 4, at least 1
  EXPECT_EQ(1.0, *trained.options.radiusEnd);
  EXPECT_EQ(5, *trained.options.epochs);
  std::remove(weights.c_str());

  // Too many weights is refused before the axes or the training start.
  given.grid = {5000, 5000};
  try {
    TrainNewMap(TTrainingSet(*table), given);
    ADD_FAILURE() << "no refusal";
  } catch (const TUsageError& e) {
    EXPECT_EQ("a 5000x5000 map of 2 inputs has more than 16777216 weights; choose a smaller --grid",
              e.message);
  }
}

}  // namespace
