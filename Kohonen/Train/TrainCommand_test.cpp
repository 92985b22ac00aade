/*
 * Runs the training program in process and checks its exit status, the exact text on both streams
 * and the weight files it leaves. Most tests go through RunInProcess, which swaps the streams for
 * strings; the last one calls the training function directly and compares its map with the
 * program's file. Inputs are either fixed files from the test data folder or small ones written to
 * temporary paths, which the tests remove at their end. Expected numbers are small enough to work
 * out by hand.
 */
#include "TrainCommand.h"

#include <gtest/gtest.h>

#include "Codebook.h"
#include "Filer.h"
#include "InputFile.h"
#include "MapStart.h"
#include "NewMap.h"
#include "TestFiles.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Inside this namespace the plain name means this function, which is why the type of the same name
// is written ::Data further down.
std::string Data(const char* name) { return std::string(TESSEL_TESTDATA "/") + name; }

// The run, in process: each outcome's status and both streams.

struct TRunResult {
  int status;
  std::string out;
  std::string err;
};

// Progress is off unless asked for, so that err holds messages alone and can be compared whole.
TRunResult RunInProcess(const Args& args, bool progress = false) {
  std::ostringstream out, err;
  const int status = RunTesselTrain(args, out, err, progress);
  return {status, out.str(), err.str()};
}

TEST(RunTesselTrainTest, UsageErrorGoesToStandardError) {
  // The files a and b need not exist: the epoch count is refused while the arguments are parsed,
  // before a file is opened.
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
  // A find result of 0 means the text starts with the usage line, which leaves the rest of the
  // help free to change. The version text below is compared whole.
  EXPECT_EQ(0u, r.out.find("Usage: TesselTrain [options] DataFile WeightFile\n"));
  EXPECT_NE(std::string::npos, r.out.find("--rate-decay linear|inverse"));
  EXPECT_EQ("", r.err);
  r = RunInProcess({"--version"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("TesselTrain (Tessel) 0.1.0\n", r.out);
}

TEST(RunTesselTrainTest, BadDataFilesAreReportedWithTheFileName) {
  const std::string weights = TempPath("wts");
  struct Case {
    std::string file;
    // The text after the program's prefix and before the line end, both of which the loop adds.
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
    // Reading fails before a map exists, so nothing may appear at the output path. The check
    // relies on that path being free when the test starts.
    EXPECT_FALSE(std::ifstream(weights).good()) << "a weight file was written";
  }
}

TEST(RunTesselTrainTest, RefusesMapsTooLargeForTheData) {
  // 1000 x 1000 units with 20 inputs each make 20,000,000 weights, above the limit of 16,777,216.
  const TRunResult r = RunInProcess({"--grid", "1000x1000", Data("wide.dat"), TempPath("wts")});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("TesselTrain: a 1000x1000 map of 20 inputs has more than 16777216 weights; choose a smaller --grid\n",
            r.err);
}

TEST(RunTesselTrainTest, UnwritableWeightFile) {
  const std::string folder = Data("no_such_folder/map.wts");
  // The data and the grid are good, so the run trains to the end and fails only on saving. The
  // result text is written after the save, which is why out must still be empty.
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
  // Both start below the ranges checked later, so a value that was not read could not pass for a
  // measure.
  double qe = -1, te = -1;
  // Scanning starts just past the summary, and a return of 2 means both numbers were converted, so
  // the two lines must follow it in this order.
  ASSERT_EQ(2, std::sscanf(r.out.c_str() + summary.size(), "quantization error: %lf\ntopographic error: %lf\n",
                           &qe, &te))
      << r.out;
  EXPECT_GT(qe, 0.0);
  EXPECT_LT(qe, 1.0);
  // The topographic error is a share of the rows, so both 0 and 1 are possible and the bounds are
  // inclusive.
  EXPECT_GE(te, 0.0);
  EXPECT_LE(te, 1.0);
  std::ifstream file(weights);
  std::string first;
  std::getline(file, first);
  EXPECT_EQ("[FormatVersion = 1.0]", first);

  // Online training adds the rate and its decay to the summary, and a single epoch is written
  // without the plural. The run overwrites the weight file of the one before.
  r = RunInProcess({"--training", "online", "--rate", "0.3", "--epochs", "1", "--radius-start", "2", "--neighbourhood",
           "bubble", "--grid", "5x2", Data("clusters.dat"), weights});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("map 5x2 trained on 36 rows: linear initialisation, online training, 1 epoch, rate 0.3 "
                           "decaying inversely, bubble neighbourhood, radius 2 to 1\n"))
      << r.out;

  // Quiet also holds back whatever notes come from reading the data, so both streams have to stay
  // empty on success.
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
  // Each count starts with a carriage return and overwrites the one before. Clearing then returns,
  // writes 25 spaces for the 25 characters of the last count, and returns again. The destructor
  // adds nothing, because the width is already zero by then.
  EXPECT_EQ("\rTesselTrain: epoch 1 of 2\r" + line2 + "\r" + std::string(line2.size(), ' ') + "\r", r.err);
  // Quiet wins over a request for progress.
  EXPECT_EQ("", RunInProcess({"--quiet", "--grid", "2x2", Data("clusters.dat"), weights}, true).err);
  std::remove(weights.c_str());
}

// The principal axes take time cubic in the inputs, so wide data must name a
// grid and start at random; a given grid is checked before anything slow.
TEST(RunTesselTrainTest, WideDataNeedsAGridAndRandomStart) {
  const std::string data = TempPath("wide.dat"), weights = TempPath("wts");
  // One input more than the 1000 that the principal axes are allowed, so the limit itself is what
  // gets tested.
  std::string text = "[DataSet] [Rows = 2] [Inputs = 1001] [ExpectedOutputs = 0] [Data]\n";
  for (int r = 0; r < 2; ++r) {
    // The values cycle through 0 to 6, and the second row is shifted by one: it starts 1, 2, 3
    // where the first starts 0, 1, 2. The rows therefore differ.
    for (int j = 0; j < 1001; ++j) text += std::to_string((r + j) % 7) + " ";
    text += "\n";
  }
  WriteFileText(data, text + "[~Data] [~DataSet]\n");
  const std::string refusal =
      "TesselTrain: the default grid and --init linear need the data's principal axes, which take too long "
      "for 1001 inputs (at most 1000); give --grid and --init random\n";
  // The first run lacks both options. The second names a grid but keeps the linear start, which
  // needs the axes just as much, so the refusal is the same.
  for (const Args& args : {Args{data, weights}, Args{"--grid", "2x2", data, weights}}) {
    const TRunResult r = RunInProcess(args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(refusal, r.err);
  }
  // These arguments also lack a random start, yet the message is about size: 1,000,000 units times
  // 1001 inputs exceed the limit, and that is checked first.
  EXPECT_EQ("TesselTrain: a 1000x1000 map of 1001 inputs has more than 16777216 weights; choose a smaller "
            "--grid\n",
            RunInProcess({"--grid", "1000x1000", data, weights}).err);
  // With both options given the axes are not needed, and 4 units of 1001 inputs are well within
  // the weight limit.
  EXPECT_EQ(0, RunInProcess({"--quiet", "--grid", "2x2", "--init", "random", data, weights}).status);
  std::remove(weights.c_str());
  std::remove(data.c_str());
}

// --initial: one batch epoch from a given 2x2 map, bubble of radius 1, read
// back from the file written. Units at 0, 10, 20, 30; rows 1, 12, 29 win
// units 0, 1, 3; each unit becomes the mean of the rows won within distance
// 1 of it: unit 0 (next to 1 and 2) of 1 and 12, unit 1 of 1, 12, 29, unit 2
// (next to 0 and 3) of 1 and 29, unit 3 of 12 and 29.
TEST(RunTesselTrainTest, InitialMapIsTrainedOnFromWhereItIs) {
  const std::string initial = TempPath("initial.wts"), weights = TempPath("wts"), data = TempPath("csv");
  const std::unique_ptr<TKohonenNetwork> start = NewMap(1, {2, 2});
  // One input and four units, so the list gives one weight per unit in unit order.
  TCodebook(1, 4, {0, 10, 20, 30}).Store(*start);
  FileTools().SaveNetwork(initial.c_str(), start.get());
  WriteFileText(data, "x\n1\n12\n29\n");
  TRunResult r = RunInProcess({"--initial", initial, "--neighbourhood", "bubble", "--radius-start", "1",
                               "--epochs", "1", data, weights});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u, r.out.find("map 2x2 trained on 3 rows: continued from the initial map, batch training, 1 epoch, "
                           "bubble neighbourhood, radius 1 to 1\n"))
      << r.out;
  const std::unique_ptr<TKohonenNetwork> trained = OpenMap(weights).map;
  const TCodebook codebook = TCodebook::ReadWeights(*trained);
  // The means are 13/2, 42/3, 30/2 and 41/2. Each is exact in binary, so the doubles can be
  // compared for equality.
  EXPECT_EQ((std::vector<double>{6.5, 14, 15, 20.5}),
            std::vector<double>(codebook.UnitMajor(), codebook.UnitMajor() + 4));

  // The same on a hexagonal grid, from its file: units 0 and 3 are not
  // neighbours there (sqrt 3 apart), 1 and 2 are, so unit 2 also takes row
  // 12: the mean of 1, 12 and 29.
  const std::string hexagonal = TempPath("hexagonal.wts");
  // Only the topology changes; the weights are still 0, 10, 20 and 30. The command line below
  // names no topology, so the hexagonal shape can come only from the initial file.
  start->topology = TTopology{TGridShape::Hexagonal, false};
  FileTools().SaveNetwork(hexagonal.c_str(), start.get());
  r = RunInProcess({"--initial", hexagonal, "--neighbourhood", "bubble", "--radius-start", "1", "--epochs", "1",
                    data, weights});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u, r.out.find("map 2x2 hexagonal trained on 3 rows: continued from the initial map")) << r.out;
  const std::unique_ptr<TKohonenNetwork> hexTrained = OpenMap(weights).map;
  // Read back from the saved file, which shows that the shape is written along with the weights.
  EXPECT_EQ(TGridShape::Hexagonal, hexTrained->topology.shape);
  const TCodebook hexCodebook = TCodebook::ReadWeights(*hexTrained);
  // Only unit 2 differs from the rectangular result: 42/3 is 14 where 30/2 was 15.
  EXPECT_EQ((std::vector<double>{6.5, 14, 14, 20.5}),
            std::vector<double>(hexCodebook.UnitMajor(), hexCodebook.UnitMajor() + 4));
  std::remove(hexagonal.c_str());
  start->topology = TTopology{};

  // The defaults follow its grid: a start radius of a quarter of 2, at least
  // 1, and ceil(50 * 4 units / 3 rows) epochs.
  r = RunInProcess({"--initial", initial, data, weights});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u, r.out.find("map 2x2 trained on 3 rows: continued from the initial map, batch training, 67 epochs, "
                           "gaussian neighbourhood, radius 1 to 1\n"))
      << r.out;

  const std::string wide = TempPath("wide.csv");
  WriteFileText(wide, "x,y\n1,2\n3,4\n");
  // Each entry ends with its data file, since the loop puts the initial map before it and the
  // weight file after it. The first three use the matching one-input data, so the option is the
  // only thing to refuse.
  const struct {
    Args args;
    std::string message;
  } refusals[] = {
      {{"--grid", "3x3", data}, "--grid '3x3' differs from the initial map's grid '2x2'"},
      {{"--topology", "hexagonal", data}, "--topology hexagonal differs from the initial map's rectangular grid"},
      {{"--toroidal", data}, "--toroidal differs from the initial map's rectangular grid, which does not wrap"},
      {{wide}, "the initial map has 1 input, the data 2"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.message);
    Args args = {"--initial", initial};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(weights);
    r = RunInProcess(args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("TesselTrain: " + c.message + "\n", r.err);
  }
  r = RunInProcess({"--initial", TempPath("missing.wts"), data, weights});
  EXPECT_EQ(1, r.status);
  // Only the start is compared, leaving the reason that follows the name open.
  EXPECT_EQ(0u, r.err.find("TesselTrain: initial map '" + TempPath("missing.wts") + "'")) << r.err;
  // The same CSV serves as map and data: it can be opened, but its content is of the wrong kind,
  // which gets a message of its own.
  r = RunInProcess({"--initial", data, data, weights});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("TesselTrain: initial map '" + data + "': it holds a table (csv), not a map\n", r.err);
  for (const std::string& file : {initial, weights, data, wide}) std::remove(file.c_str());
}

// The training run the program and the Python module share: the map it
// returns is the one the program writes, byte for byte, and the options come
// back completed.
TEST(TrainNewMapTest, GivesTheProgramsMapAndTheOptionsItChose) {
  // The program runs first and leaves its file; the same grid and epochs then go straight to the
  // training function.
  const std::string weights = TempPath("wts");
  ASSERT_EQ(
      0, RunInProcess({"--quiet", "--grid", "4x3", "--epochs", "5", Data("clusters.dat"), weights})
             .status);
  ::Data* table = nullptr;
  ASSERT_EQ(0, FileTools().LoadDataSet(Data("clusters.dat").c_str(), &table));
  // Takes over the loaded table so that it is deleted however the test ends. The raw pointer stays
  // in use until the last call below.
  const std::unique_ptr<::Data> owned(table);
  TTrainOptions given;
  given.grid = {4, 3};
  given.epochs = 5;
  const TTrainedMap trained = TrainNewMap(TTrainingSet(*table), given);
  std::ostringstream text;
  FileTools().WriteNetwork(text, trained.map.get());
  // Equal text needs training to give the same result on each run, and the file to hold nothing
  // that varies between runs.
  EXPECT_EQ(ReadFileText(weights), text.str());
  EXPECT_EQ(1.0, *trained.options.radiusStart);  // a quarter of 4, at least 1
  EXPECT_EQ(1.0, *trained.options.radiusEnd);
  EXPECT_EQ(5, *trained.options.epochs);
  std::remove(weights.c_str());

  // Too many weights is refused before the axes or the training start.
  given.grid = {5000, 5000};
  // Caught by hand rather than with a throw assertion so that the message can be compared. It
  // lacks the program's name, which RunTesselTrain puts in front when it reports the error.
  try {
    TrainNewMap(TTrainingSet(*table), given);
    ADD_FAILURE() << "no refusal";
  } catch (const TUsageError& e) {
    EXPECT_EQ("a 5000x5000 map of 2 inputs has more than 16777216 weights; choose a smaller --grid",
              e.message);
  }
}

}  // namespace
