// TesselMPI --train started by mpirun, as a user starts it, against
// TesselTrain on the same files and options.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

const std::vector<std::string> kMpirun = TESSEL_MPIRUN;

TRun TrainOnRanks(int ranks, const std::vector<std::string>& args) {
  std::vector<std::string> line(kMpirun.begin() + 1, kMpirun.end());
  line.insert(line.end(), {"-n", std::to_string(ranks), TESSEL_MPI_EXE, "--train"});
  line.insert(line.end(), args.begin(), args.end());
  return RunProgram(kMpirun.front().c_str(), line);
}

std::vector<std::string> With(std::vector<std::string> options, const std::string& data,
                              const std::string& weights) {
  options.push_back(data);
  options.push_back(weights);
  return options;
}

bool Exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f != nullptr) std::fclose(f);
  return f != nullptr;
}

}  // namespace

// The iris example's options, a file whose sums in double would depend on
// how the rows are split (values from the smallest subnormal to 1e13 in one
// column), and a CSV with a column of text, which gets a note: the same
// weight file and the same lines as TesselTrain's on every number of ranks
// and threads.
TEST(TrainRanksTest, WritesTesselTrainsWeightFile) {
  const std::string csv = TempPath("with_text.csv");
  std::string text = "name,kind,x,y\n";  // the name is the label; the kind is left out
  for (int r = 0; r < 30; ++r)
    text += "r" + std::to_string(r) + "," + (r % 2 ? "odd," : "even,") + std::to_string(r % 7) + "," +
            std::to_string(r % 5) + "\n";
  WriteFileText(csv, text);
  // A map to continue from, for --initial.
  const std::string initial = TempPath("initial.wts");
  ASSERT_EQ(0, RunProgram(TESSEL_TRAIN_EXE, {"--quiet", "--grid", "6x4", "--epochs", "2",
                                             TESSEL_EXAMPLES "/iris/iris.dat", initial})
                   .status);
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"iris",
       TESSEL_EXAMPLES "/iris/iris.dat",
       {"--grid", "12x8", "--init", "linear", "--training", "batch", "--radius-start", "3",
        "--radius-end", "1", "--epochs", "40"}},
      {"awkward values, random start, bubble",
       TESSEL_TESTDATA "/awkward.dat",
       {"--grid", "4x3", "--init", "random", "--neighbourhood", "bubble", "--epochs", "12"}},
      {"seeded random start",
       TESSEL_EXAMPLES "/iris/iris.dat",
       {"--grid", "5x4", "--init", "random", "--seed", "4000000000", "--epochs", "6"}},
      {"a column of text", csv, {"--grid", "3x2", "--epochs", "5"}},
      {"hexagonal torus",
       TESSEL_EXAMPLES "/iris/iris.dat",
       {"--topology", "hexagonal", "--toroidal", "--grid", "10x7", "--radius-start", "3", "--epochs", "8"}},
      {"rectangular torus, bubble",
       TESSEL_EXAMPLES "/iris/iris.dat",
       {"--toroidal", "--grid", "5x4x3", "--neighbourhood", "bubble", "--epochs", "6"}},
      {"continued from a map", TESSEL_EXAMPLES "/iris/iris.dat", {"--initial", initial, "--epochs", "3"}},
  };
  const std::string expected = TempPath("expected.wts"), weights = TempPath("ranks.wts");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TRun single = RunProgram(TESSEL_TRAIN_EXE, With(c.options, c.data, expected));
    ASSERT_EQ(0, single.status) << single.err;
    EXPECT_EQ(c.data == csv, single.err.find("note:") != std::string::npos) << single.err;
    for (const int ranks : {1, 2, 3}) {
      for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(testing::Message() << ranks << " ranks, " << threads << " threads");
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--threads", threads});
        std::remove(weights.c_str());
        const TRun run = TrainOnRanks(ranks, With(options, c.data, weights));
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(single.out, run.out);
        EXPECT_EQ(single.err, run.err);
        EXPECT_EQ(ReadFileText(expected), ReadFileText(weights));
      }
    }
  }
  std::remove(csv.c_str());
  std::remove(initial.c_str());
  std::remove(expected.c_str());
  std::remove(weights.c_str());
}

// On three ranks: TesselTrain's status and lines, once, and no weight file;
// online training is refused.
TEST(TrainRanksTest, FailsOnceAsTesselTrainFails) {
  const std::string weights = TempPath("out.wts");
  const std::string data = TESSEL_TRAIN_TESTDATA;
  const std::vector<std::vector<std::string>> cases = {
      {"--grid", "3by3", TESSEL_EXAMPLES "/iris/iris.dat", weights},
      {data + "/missing.dat", weights},
      {data + "/malformed.dat", weights},
      {data + "/huge.dat", weights},
      {"--grid", "3x3", TESSEL_EXAMPLES "/iris/iris.dat", TempPath("no-such-folder") + "/out.wts"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[args.size() - 2]);
    const TRun single = RunProgram(TESSEL_TRAIN_EXE, args);
    ASSERT_EQ(1, single.status);
    ASSERT_NE("", single.err);
    const TRun run = TrainOnRanks(3, args);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(single.err, run.err);
    EXPECT_FALSE(Exists(weights));
  }
  const TRun online =
      TrainOnRanks(3, {"--training", "online", TESSEL_EXAMPLES "/iris/iris.dat", weights});
  EXPECT_EQ(1, online.status);
  EXPECT_EQ("", online.out);
  EXPECT_EQ(
      "TesselTrain: --training online cannot be shared among ranks: each of its steps needs the "
      "one "
      "before; train online with TesselTrain\n",
      online.err);
  EXPECT_FALSE(Exists(weights));
}
