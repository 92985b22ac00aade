// The built program, run as a user runs it: arguments in, exit status,
// standard output, standard error and the weight file out, each checked on
// its own.

#include <gtest/gtest.h>

#include "Sanitizer.h"
#include "Spool.h"
#include "TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Data(const char* name) { return std::string(TESSEL_TESTDATA "/") + name; }

TRun RunTesselTrain(const std::vector<std::string>& args) { return RunProgram(TESSEL_TRAIN_EXE, args); }

TEST(TesselTrainProgramTest, TrainsWithNoOptionsAndReportsTheMeasures) {
  const std::string weights = TempPath("wts");
  const TRun run = RunTesselTrain({Data("clusters.dat"), weights});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  // The default map for 36 rows spread about 1.7 times wider than high:
  // 30 units asked for, 8 x 4 = 32 made, 50 * 32 / 36 rounded up epochs.
  EXPECT_EQ(0u, run.out.find("map 8x4 trained on 36 rows: linear initialisation, batch training, 45 epochs, "
                             "gaussian neighbourhood, radius 2 to 1\nquantization error: "))
      << run.out;
  EXPECT_NE(std::string::npos, run.out.find("\ntopographic error: "));
  EXPECT_EQ(3, std::count(run.out.begin(), run.out.end(), '\n'));
  EXPECT_NE(std::string::npos, ReadFileText(weights).find("[Dimension=0 Size=8 ]\n[Dimension=1 Size=4 ]\n"));
  std::remove(weights.c_str());
}

// The user's path from data to map file: TesselTrain writes the map, Tessel
// loads it and puts each labelled row on its unit. The three clusters must
// fall on units of their own.
TEST(TesselTrainProgramTest, TesselMapsTheDataOntoTheTrainedMap) {
  const std::string weights = TempPath("wts"), mapFile = TempPath("map");
  ASSERT_EQ(0, RunTesselTrain({"--quiet", "--grid", "6x5", Data("clusters.dat"), weights}).status);
  const TRun run = RunProgram(TESSEL_EXE, {weights, Data("clusters.dat"), mapFile});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("", run.err);
  // One line per unit: coordinates, then the unit's label list.
  std::istringstream lines(ReadFileText(mapFile));
  std::string line;
  int units = 0, rows = 0;
  std::set<std::string> seen;
  while (std::getline(lines, line)) {
    const std::size_t open = line.find("   [");
    if (open == std::string::npos || line[0] == '[') continue;
    ++units;
    std::istringstream labels(line.substr(open + 4));
    std::string label;
    int kinds = 0;
    while (labels >> label && label != "]") {
      const std::size_t equals = label.find('=');
      const std::string text = label.substr(0, equals);
      rows += equals == std::string::npos ? 1 : std::stoi(label.substr(equals + 1));
      seen.insert(text);
      ++kinds;
    }
    EXPECT_LE(kinds, 1) << "two clusters on one unit: " << line;
  }
  EXPECT_EQ(30, units);
  EXPECT_EQ(36, rows);
  EXPECT_EQ((std::set<std::string>{"east", "north", "west"}), seen);
  std::remove(weights.c_str());
  std::remove(mapFile.c_str());
}

TEST(TesselTrainProgramTest, SameDataAndOptionsGiveTheSameFile) {
  const std::vector<std::vector<std::string>> optionSets = {
      {},
      {"--init", "random", "--training", "online", "--epochs", "3"},
  };
  for (const auto& options : optionSets) {
    std::vector<std::string> first = options, second = options;
    first.insert(first.end(), {Data("clusters.dat"), TempPath("first.wts"), "--threads", "1"});
    second.insert(second.end(), {Data("clusters.dat"), TempPath("second.wts"), "--threads", "2"});
    const TRun a = RunTesselTrain(first), b = RunTesselTrain(second);
    EXPECT_EQ(0, a.status);
    EXPECT_EQ(0, b.status);
    EXPECT_EQ(a.out, b.out);
    const std::string text = ReadFileText(TempPath("first.wts"));
    EXPECT_NE(std::string::npos, text.find("[NetworkType = Kohonen]"));
    EXPECT_EQ(text, ReadFileText(TempPath("second.wts")));
  }
  std::remove(TempPath("first.wts").c_str());
  std::remove(TempPath("second.wts").c_str());
}

// --seed: in every mode that draws (random weights, the online order) each
// seed gives a map of its own, the same bytes for the same seed on any
// number of threads, and none the unseeded one (whose bytes the golden files
// below hold); linear batch training draws nothing, so a seed changes nothing.
TEST(TesselTrainProgramTest, EachSeedGivesItsOwnReproducibleMap) {
  const std::vector<std::vector<std::string>> drawing = {
      {"--init", "random", "--grid", "6x4", "--epochs", "4"},
      {"--init", "random", "--training", "online", "--grid", "6x4", "--epochs", "2"},
      {"--training", "online", "--grid", "6x4", "--epochs", "2"},
      {"--grid", "6x4", "--epochs", "4"}};
  for (std::size_t mode = 0; mode < drawing.size(); ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    auto train = [&](std::vector<std::string> extra) {
      const std::string weights = TempPath("seeded.wts");
      std::vector<std::string> args = drawing[mode];
      args.insert(args.end(), extra.begin(), extra.end());
      args.insert(args.end(), {"--quiet", TESSEL_EXAMPLES "/iris/iris.dat", weights});
      const TRun run = RunTesselTrain(args);
      EXPECT_EQ(0, run.status);
      EXPECT_EQ("", run.err);
      const std::string text = ReadFileText(weights);
      std::remove(weights.c_str());
      return text;
    };
    const std::string unseeded = train({}), one = train({"--seed", "1", "--threads", "1"});
    EXPECT_EQ(one, train({"--seed=1", "--threads", "2"}));
    if (mode + 1 == drawing.size()) {
      EXPECT_EQ(unseeded, one);
      continue;
    }
    EXPECT_NE(unseeded, one);
    EXPECT_NE(one, train({"--seed", "2"}));
    EXPECT_NE(one, train({"--seed", "2147483649"}));  // 1 + 2^31
  }
}

TEST(TesselTrainProgramTest, ABadSeedIsAUsageError) {
  const TRun run = RunTesselTrain({"--seed", "-5", Data("clusters.dat"), TempPath("never.wts")});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("TesselTrain: --seed: '-5' is not a whole number from 0 to 4294967295\n"
            "Usage: TesselTrain [options] DataFile WeightFile\n"
            "Try 'TesselTrain --help' for more.\n",
            run.err);
  EXPECT_FALSE(std::ifstream(TempPath("never.wts")).good());
}

// Every training mode on the iris data, each map byte for byte as written
// before the fast paths came in: batch and online, gaussian and bubble, both
// initialisations and rate decays, grids of one to three dimensions (of more
// units than one vector group holds, the last group partly filled). The
// first case is the iris example's own map.
struct GoldenCase {
  const char* name;
  std::vector<std::string> options;
  const char* golden;
};
class TrainedMapTest : public testing::TestWithParam<GoldenCase> {};
TEST_P(TrainedMapTest, IsTheGoldenFile) {
  const std::string weights = TempPath("golden.wts");
  std::vector<std::string> args = GetParam().options;
  args.insert(args.end(), {"--quiet", TESSEL_EXAMPLES "/iris/iris.dat", weights});
  const TRun run = RunTesselTrain(args);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(ReadFileText(GetParam().golden), ReadFileText(weights));
  std::remove(weights.c_str());
}
INSTANTIATE_TEST_SUITE_P(
    Modes, TrainedMapTest,
    testing::Values(
        GoldenCase{"IrisExample",
                   {"--grid", "12x8", "--init", "linear", "--training", "batch", "--neighbourhood",
                    "gaussian", "--radius-start", "3", "--radius-end", "1", "--epochs", "40",
                    "--threads", "1"},
                   TESSEL_EXAMPLES "/iris/iris.wts"},
        GoldenCase{
            "BatchBubble3D",
            {"--training", "batch", "--neighbourhood", "bubble", "--grid", "4x3x3", "--epochs", "8",
             "--radius-start", "2", "--radius-end", "0.5", "--threads", "2"},
            TESSEL_TESTDATA "/iris_batch_bubble_4x3x3.golden.wts"},
        GoldenCase{"BatchGaussianRandom1D",
                   {"--training", "batch", "--init", "random", "--grid", "30", "--epochs", "6",
                    "--radius-start", "6", "--radius-end", "0", "--threads", "2"},
                   TESSEL_TESTDATA "/iris_batch_random_30.golden.wts"},
        GoldenCase{"OnlineGaussianLinearDecay2D",
                   {"--training", "online", "--grid", "7x5", "--epochs", "3", "--rate-decay",
                    "linear", "--radius-start", "3", "--radius-end", "0"},
                   TESSEL_TESTDATA "/iris_online_gaussian_7x5.golden.wts"},
        GoldenCase{"OnlineBubbleRandom1D",
                   {"--training", "online", "--neighbourhood", "bubble", "--init", "random",
                    "--grid", "30", "--epochs", "3", "--rate", "0.9"},
                   TESSEL_TESTDATA "/iris_online_bubble_30.golden.wts"},
        GoldenCase{"OnlineGaussian3D",
                   {"--training", "online", "--grid", "4x3x3", "--epochs", "3", "--radius-start",
                    "2", "--radius-end", "0.5"},
                   TESSEL_TESTDATA "/iris_online_gaussian_4x3x3.golden.wts"}),
    [](const testing::TestParamInfo<GoldenCase>& golden) { return std::string(golden.param.name); });

TEST(TesselTrainProgramTest, QuietPrintsNothing) {
  const TRun run = RunTesselTrain({"--quiet", "--grid", "3x3", Data("clusters.dat"), TempPath("wts")});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("", run.err);
  EXPECT_NE("", ReadFileText(TempPath("wts")));
  std::remove(TempPath("wts").c_str());
}

// Past a file size limit (a shell's ulimit -f, here 1000 bytes) the run says
// so and ends with status 1, the earlier weight file whole and nothing left
// beside it.
TEST(TesselTrainProgramTest, AFileSizeLimitKeepsTheEarlierWeightFile) {
  const std::string weights = TempPath("limited.wts");
  WriteFileText(weights, "the earlier weights");
  const TRun run = RunProgramUnderFileSizeLimit(
      TESSEL_TRAIN_EXE, {"--quiet", "--grid", "3x3", Data("clusters.dat"), weights}, 1000);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("TesselTrain: cannot write weight file '" + weights + "': Error on File Write\n",
            run.err);
  EXPECT_EQ("the earlier weights", ReadFileText(weights));
  const std::string name = weights.substr(weights.rfind('/') + 1);
  EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), "." + name));
  std::remove(weights.c_str());
}

// A weight file named .gz is the same network file compressed, the same
// bytes on every run; Tessel maps with it as with the plain one. Past a
// file size limit it fails as the plain one does, the earlier file kept.
TEST(TesselTrainProgramTest, AWeightFileNamedGzIsWrittenCompressed) {
  const std::string plain = TempPath("plain.wts"), packed = TempPath("packed.wts.gz");
  const std::vector<std::string> options = {"--quiet", "--grid", "6x5", Data("clusters.dat")};
  std::vector<std::string> toPlain = options, toPacked = options;
  toPlain.push_back(plain);
  toPacked.push_back(packed);
  ASSERT_EQ(0, RunTesselTrain(toPlain).status);
  ASSERT_EQ(0, RunTesselTrain(toPacked).status);
  const std::string bytes = ReadFileText(packed);
  EXPECT_EQ("\x1f\x8b", bytes.substr(0, 2));
  {
    const std::optional<TSpool> copy = SpoolInput(packed, TPipes::Spool);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(ReadFileText(plain), ReadFileText(copy->Path()));
  }
  ASSERT_EQ(0, RunTesselTrain(toPacked).status);
  EXPECT_EQ(bytes, ReadFileText(packed));
  const std::string plainMap = TempPath("plain.map"), packedMap = TempPath("packed.map");
  ASSERT_EQ(0, RunProgram(TESSEL_EXE, {plain, Data("clusters.dat"), plainMap}).status);
  ASSERT_EQ(0, RunProgram(TESSEL_EXE, {packed, Data("clusters.dat"), packedMap}).status);
  EXPECT_EQ(ReadFileText(plainMap), ReadFileText(packedMap));

  const std::string limited = TempPath("limited.wts.gz");
  WriteFileText(limited, "the earlier weights");
  const TRun run = RunProgramUnderFileSizeLimit(
      TESSEL_TRAIN_EXE, {"--quiet", "--grid", "30x30", Data("clusters.dat"), limited}, 1000);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("TesselTrain: cannot write weight file '" + limited + "': Error on File Write\n", run.err);
  EXPECT_EQ("the earlier weights", ReadFileText(limited));
  EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), ".limited.wts.gz"));
  for (const std::string& f : {plain, packed, plainMap, packedMap, limited}) std::remove(f.c_str());
}

TEST(TesselTrainProgramTest, HelpAndVersion) {
  TRun run = RunTesselTrain({"--help"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(0u, run.out.find("Usage: TesselTrain [options] DataFile WeightFile\n\nTrains a Kohonen"));
  EXPECT_EQ("", run.err);
  run = RunTesselTrain({"--version"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("TesselTrain (Tessel) 0.1.0\n", run.out);
  EXPECT_EQ("", run.err);
}

TEST(TesselTrainProgramTest, BadOptionsAndFilesEndWithStatusOne) {
  TRun run = RunTesselTrain({"--grid", "3by3", "a.dat", "b.wts"});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(
      "TesselTrain: --grid: '3by3' is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4\n"
      "Usage: TesselTrain [options] DataFile WeightFile\n"
      "Try 'TesselTrain --help' for more.\n",
      run.err);

  run = RunTesselTrain({});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(0u, run.err.find("TesselTrain: missing DataFile and WeightFile\nUsage: "));

  run = RunTesselTrain({Data("missing.dat"), TempPath("wts")});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("TesselTrain: cannot open data file '" + Data("missing.dat") + "'\n", run.err);

  run = RunTesselTrain({Data("malformed.dat"), TempPath("wts")});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("TesselTrain: data file '" + Data("malformed.dat") + "', line 6: number-expected\n", run.err);
  EXPECT_EQ("", ReadFileText(TempPath("wts")));
}

// Other formats are told apart by content: a CSV trains like the data set
// converted from it, with the label column left out of the inputs.
TEST(TesselTrainProgramTest, TrainsOnACsvFileAsOnItsDataSet) {
  const std::string fromCsv = TempPath("csv.wts"), fromDat = TempPath("dat.wts"), dat = TempPath("colours.dat");
  ASSERT_EQ(0, RunProgram(TESSEL_CONVERT_EXE, {"--to", "dataset", Data("colours.csv"), dat}).status);
  const TRun csv = RunTesselTrain({"--quiet", "--grid", "3x2", Data("colours.csv"), fromCsv});
  EXPECT_EQ(0, csv.status);
  EXPECT_EQ("", csv.out);
  EXPECT_EQ("", csv.err);
  ASSERT_EQ(0, RunTesselTrain({"--quiet", "--grid", "3x2", dat, fromDat}).status);
  EXPECT_EQ(ReadFileText(fromDat), ReadFileText(fromCsv));
}

// scikit-learn's iris and wine files (Debian's python3-sklearn) begin with a
// count line and keep the class as a number in the last column: --header
// skips the count line, --columns picks the measurements.
TEST(TesselTrainProgramTest, TrainsScikitLearnsCsvFiles) {
  const std::string folder = TESSEL_SKLEARN_DATA "/";
  struct Case { const char* file; const char* columns; const char* trained; };
  const Case cases[] = {{"iris.csv", "1-4", " trained on 150 rows"}, {"wine_data.csv", "1-13", " trained on 178 rows"}};
  for (const Case& c : cases) {
    if (!std::ifstream(folder + c.file).good()) GTEST_SKIP() << "python3-sklearn is not installed";
    const std::string weights = TempPath("sklearn.wts");
    const TRun run = RunTesselTrain({"--header", "--columns", c.columns, folder + c.file, weights});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find(c.trained)) << run.out;
    EXPECT_NE(std::string::npos, ReadFileText(weights).find("[NetworkType = Kohonen]"));
  }
}

// Files that were once read wrongly without a word. Each that is read gives
// the very map (and standard output) of the same numbers written plainly, its
// notes on standard error only, none with --quiet; each refused says where.
TEST(TesselTrainProgramTest, MisreadFilesAreRefusedOrTrainWithANote) {
  const std::vector<std::string> train{"--grid", "3x2", "--epochs", "5", "--threads", "1"};
  const auto run = [&](const std::string& text, std::vector<std::string> args, const std::string& weights) {
    const std::string file = TempPath("misread.txt");
    WriteFileText(file, text);
    args.insert(args.begin(), train.begin(), train.end());
    args.insert(args.end(), {file, weights});
    TRun result = RunTesselTrain(args);
    for (std::size_t at = result.err.find(file); at != std::string::npos; at = result.err.find(file))
      result.err.replace(at, file.size(), "{file}");
    return result;
  };
  const std::string plainWeights = TempPath("plain.wts");
  const TRun plain = run("1,0,0\n0.9,0.1,0\n0,0,1\n0,0.1,0.9\n0,1,0\n0.1,0.9,0\n", {}, plainWeights);
  ASSERT_EQ(0, plain.status) << plain.err;
  ASSERT_EQ("", plain.err);
  const std::string plainMap = ReadFileText(plainWeights);

  struct Case { const char* name; const char* text; std::vector<std::string> args; int status; const char* err; };
  const Case cases[] = {
      {"text columns", "id,r,g,b,shade\nr1,1,0,0,dark\nr2,0.9,0.1,0,dark\nr3,0,0,1,x\nr4,0,0.1,0.9,x\nr5,0,1,0,y\n"
       "r6,0.1,0.9,0,y\n", {}, 0,
       "TesselTrain: data file '{file}': note: columns 1 (\"id\") and 5 (\"shade\") are not numbers on line 2 and "
       "are left out of the inputs; --columns chooses the inputs\n"},
      {"text columns, quiet", "id,r,g,b,shade\nr1,1,0,0,dark\nr2,0.9,0.1,0,dark\nr3,0,0,1,x\nr4,0,0.1,0.9,x\n"
       "r5,0,1,0,y\nr6,0.1,0.9,0,y\n", {"--quiet"}, 0, ""},
      {"decimal commas read", "r;g;b\n1;0;0\n0,9;0,1;0\n0;0;1\n0;0,1;0,9\n0;1;0\n0,1;0,9;0\n", {"--decimal", ","}, 0,
       ""},
      {"decimal commas unasked", "r;g;b\n1;0;0\n0,9;0,1;0\n0;0;1\n0;0,1;0,9\n0;1;0\n0,1;0,9;0\n",
       {"--delimiter", ";"}, 1,
       "TesselTrain: data file '{file}', line 3, column 1: \"0,9\" is not a number; --decimal , reads a decimal "
       "comma\n"},
      {"decimal comma and comma delimiter", "1;0;0\n", {"--delimiter", ",", "--decimal", ","}, 1,
       "TesselTrain: --decimal ,: a comma cannot be both the decimal mark and the delimiter; give --delimiter ';' "
       "(or tab, or whitespace) with it\nUsage: TesselTrain [options] DataFile WeightFile\n"
       "Try 'TesselTrain --help' for more.\n"},
      {"blank-separated with comments", "# made by hand\n1 0  0\n\n  0.9 0.1 0\n# more\n0 0 1\n0 0.1 0.9\n0 1   0\n"
       "0.1 0.9 0\n", {}, 0, ""},
      {"tabs and blanks when asked", "1\t0  0\n0.9 0.1\t\t0\n0 0 1\n0 0.1 0.9\n0 1 0\n0.1 0.9 0\n",
       {"--delimiter", "whitespace"}, 0, ""},
      {"count line skipped", "6,3,a,b\n1,0,0,0\n0.9,0.1,0,0\n0,0,1,1\n0,0.1,0.9,1\n0,1,0,1\n0.1,0.9,0,0\n",
       {"--skip-lines", "1", "--label", "4"}, 0, ""},
      {"count line", "6,3,a,b\n1,0,0,0\n0.9,0.1,0,0\n0,0,1,1\n0,0.1,0.9,1\n0,1,0,1\n0.1,0.9,0,0\n", {}, 1,
       "TesselTrain: data file '{file}', line 1: the header looks like a count line (6 rows, 3 columns): "
       "--skip-lines 1 skips it, and --label 4 keeps the column after the counted ones (the target) out of the "
       "inputs (--header takes it as the header anyway)\n"},
      {"SOM_PAK weights", "3\n1 0 0 a\n0.9 0.1 0 a weight=2\n0 0 1\n0 0.1 0.9 b weight=3\n0 1 0\n0.1 0.9 0\n", {}, 0,
       "TesselTrain: data file '{file}': note: line 3: \"weight=\" is not used here (nor on later lines): every "
       "row counts once\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string weights = TempPath("misread.wts");
    std::remove(weights.c_str());
    const TRun result = run(c.text, c.args, weights);
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(c.err, result.err);
    if (c.status != 0) {
      EXPECT_EQ("", result.out);
      continue;
    }
    const bool quiet = std::find(c.args.begin(), c.args.end(), "--quiet") != c.args.end();
    EXPECT_EQ(quiet ? "" : plain.out, result.out);
    EXPECT_TRUE(ReadFileText(weights) == plainMap) << "not the map of the plain numbers";
  }
}

// scikit-learn's breast_cancer.csv: a count line of 4 fields over rows of 30
// measurements and the class. Read by default it is refused, with the
// command that reads it in the message; that command trains on the 30.
TEST(TesselTrainProgramTest, TrainsOnScikitLearnsBreastCancerMeasurements) {
  const std::string file = std::string(TESSEL_SKLEARN_DATA) + "/breast_cancer.csv";
  if (std::string(TESSEL_SKLEARN_DATA).empty() || !std::ifstream(file).good())
    GTEST_SKIP() << "python3-sklearn is not installed";
  const std::string weights = TempPath("cancer.wts"), codebook = TempPath("cancer.cod");
  const TRun refused = RunTesselTrain({file, weights});
  EXPECT_EQ(1, refused.status);
  EXPECT_EQ("TesselTrain: data file '" + file + "', line 1: the header has 4 fields where the first row, on line 2, "
            "has 31; it looks like a count line (569 rows, 30 columns): --skip-lines 1 skips it, and --label 31 "
            "keeps the column after the counted ones (the target) out of the inputs\n",
            refused.err);
  const TRun run = RunTesselTrain({"--skip-lines", "1", "--label", "31", file, weights});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_NE(std::string::npos, run.out.find(" trained on 569 rows")) << run.out;
  ASSERT_EQ(0, RunProgram(TESSEL_CONVERT_EXE, {weights, codebook}).status);
  EXPECT_EQ(0u, ReadFileText(codebook).find("30 rect ")) << "not 30 inputs";
}

// Under an address-space limit, training on any number of threads either
// writes the map that one thread writes without a limit or says that memory
// ran out (status 1, no weight file); it never aborts.
TEST(TesselTrainProgramTest, UnderAnAddressSpaceLimitTrainsOrSaysMemoryRanOut) {
#if defined(TESSEL_UNDER_ASAN) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limits leave";
#else
  const std::string rows = TempPath("wide.csv"), golden = TempPath("golden.wts"),
                    weights = TempPath("limited.wts");
  std::string text;
  for (int r = 0; r < 40000; ++r) {
    for (int j = 0; j < 32; ++j)
      text += (j == 0 ? "0." : ",0.") + std::to_string(100 + (r * 7919 + j * 104729) % 900);
    text += '\n';
  }
  WriteFileText(rows, text);
  const std::vector<std::string> options{"--quiet", "--grid", "8x8", "--epochs", "2", "--no-header"};
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--threads", "1", rows, golden});
  ASSERT_EQ(0, RunTesselTrain(args).status);
  const std::string expected = ReadFileText(golden);
  for (const char* threads : {"1", "2", "15"}) {
    for (const char* kilobytes : {"20000", "40000", "80000", "640000"}) {
      SCOPED_TRACE(std::string("--threads ") + threads + ", ulimit -v " + kilobytes);
      std::remove(weights.c_str());
      std::vector<std::string> line{"-c", std::string("ulimit -v ") + kilobytes + " && exec \"$@\"",
                                    "sh", TESSEL_TRAIN_EXE};
      line.insert(line.end(), options.begin(), options.end());
      line.insert(line.end(), {"--threads", threads, rows, weights});
      const TRun run = RunProgram("/bin/sh", line);
      EXPECT_EQ("", run.out);
      if (run.status == 0) {
        EXPECT_EQ("", run.err);
        EXPECT_TRUE(ReadFileText(weights) == expected) << "the map differs from one thread's";
      } else {
        EXPECT_EQ(1, run.status) << "ended by a signal or another status";
        EXPECT_EQ("TesselTrain: not enough memory for this data and map\n", run.err);
        EXPECT_FALSE(std::ifstream(weights).good());
      }
      if (std::string(kilobytes) == "640000") {
        EXPECT_EQ(0, run.status) << run.err;
      }
    }
  }
  for (const std::string& file : {rows, golden, weights}) std::remove(file.c_str());
#endif
}

}  // namespace
