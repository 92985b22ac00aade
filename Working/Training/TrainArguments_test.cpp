/*
 * Feeds argument lists to ParseCommandLine and compares either the fields of the TCommandLine it
 * returns or the exact message of the TUsageError it throws. Accepted lines are checked field by
 * field, while refused ones sit in tables of arguments and expected text, so a change of wording
 * in the checks must be matched here. The thread test also sets TESSEL_THREADS, which belongs to
 * the whole process, and unsets it at the end so that later tests do not inherit its last value.
 */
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


// "1x1x...x1", n sizes.
std::string Ones(int n) {
  // Starts from one size, so Ones(3) is "1x1x1" and an n below 1 still gives "1". The product of
  // the sizes stays 1, which lets a test reach the limit on dimensions without meeting the limit
  // on units.
  std::string grid = "1";
  for (int i = 1; i < n; ++i) grid += "x1";
  return grid;
}

// Values after "=" and values in the next argument are mixed, with one file name among the options
// and one after them. The enum values and the rate differ from the defaults in TTrainOptions, so
// an option that was dropped would show. Online training is needed here because batch training
// refuses --rate and --rate-decay.
TEST(ParseCommandLineTest, ReadsEveryOption) {
  const TCommandLine line = ParseCommandLine(
      {"--grid", "6x6x4", "--init=random", "in.dat", "--training", "online", "--neighbourhood", "bubble",
       "--radius-start", "3.5", "--radius-end=0", "--epochs", "12", "--rate", "0.25", "--rate-decay",
       "linear", "--threads", "2", "--quiet", "out.wts"});
  const TTrainOptions& o = line.options;
  EXPECT_EQ("in.dat", line.dataFile);
  EXPECT_EQ("out.wts", line.weightFile);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<int>{6, 6, 4}), o.grid);
  EXPECT_EQ(TInit::Random, o.init);
  EXPECT_EQ(TTraining::Online, o.training);
  EXPECT_EQ(TNeighbourhood::Bubble, o.neighbourhood);
  EXPECT_EQ(3.5, *o.radiusStart);
  // An end radius of 0 is a value that was given, not an option left empty, so the optional must
  // hold it.
  EXPECT_EQ(0.0, *o.radiusEnd);
  EXPECT_EQ(12, *o.epochs);
  EXPECT_EQ(0.25, o.rate);
  EXPECT_EQ(TRateDecay::Linear, o.decay);
  EXPECT_EQ(2, o.threads);
  EXPECT_TRUE(line.quiet);
  EXPECT_FALSE(line.help);
}

// The two "given" flags are checked apart from the topology itself, because a topology equal to
// the default does not tell whether the user asked for it.
TEST(ParseCommandLineTest, ReadsTheTopologyAndTheInitialMap) {
  TCommandLine line = ParseCommandLine({"--topology", "hexagonal", "--toroidal", "--grid", "6x5",
                                        "--initial=start.wts", "a", "b"});
  // The first size counts the rows, and 6 is even, so this grid may close into a hexagonal torus;
  // 5x4 is refused further down.
  EXPECT_EQ((TTopology{TGridShape::Hexagonal, true}), line.options.topology);
  EXPECT_TRUE(line.topologyGiven);
  EXPECT_TRUE(line.toroidalGiven);
  EXPECT_EQ("start.wts", line.initialFile);
  // Three dimensions are accepted on a rectangular torus; the limit to two belongs to the
  // hexagonal shape.
  line = ParseCommandLine({"--topology=rectangular", "--grid", "3x3x3", "--toroidal", "a", "b"});
  EXPECT_EQ((TTopology{TGridShape::Rectangular, true}), line.options.topology);
  line = ParseCommandLine({"--topology", "hexagonal", "a", "b"});  // the default grid fits
  EXPECT_EQ((TTopology{TGridShape::Hexagonal, false}), line.options.topology);
  EXPECT_FALSE(line.toroidalGiven);
  EXPECT_EQ("", line.initialFile);
  line = ParseCommandLine({"a", "b"});
  EXPECT_TRUE(line.options.topology.Plain());
  EXPECT_FALSE(line.topologyGiven);
}

// Options left out must stay empty, since CompleteOptions fills just the empty ones from the data.
// A default put in too early would pass for the user's choice.
TEST(ParseCommandLineTest, LeavesTheRestToTheData) {
  // 64 dimensions is the largest count accepted; the refusal table has the 65 just above it.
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
  // The default depends on the machine and on TESSEL_THREADS, so no more than the lower bound can
  // be stated here.
  EXPECT_GE(line.options.threads, 1);
  // A lone "-" is taken as a file name, not as an option.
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
  // Read once before the loop, as the expected count for the rows whose `threads` is 0.
  const int cpus = ProcessCpus();
  // A setting far above the CPU count is accepted and caps nothing, so the row of twenty nines
  // expects the plain CPU count. "two" is refused when the default is wanted but does no harm
  // beside --threads=2. The values 1024 and 1025 stand on either side of the upper limit.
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
    // Each row sets or clears the variable itself, so that no row sees the setting of the one
    // before it.
    if (c.setting != nullptr)
      setenv("TESSEL_THREADS", c.setting, 1);
    else
      unsetenv("TESSEL_THREADS");
    try {
      const TCommandLine line = ParseCommandLine(c.args);
      // Reaching this line means the arguments were accepted, which is a failure for a row that
      // expects a refusal.
      EXPECT_EQ(nullptr, c.refusal) << "accepted";
      EXPECT_EQ(c.threads != 0 ? c.threads : cpus, line.options.threads);
    } catch (const TUsageError& e) {
      // A row that should have been accepted compares "accepted" with the message, so the
      // unexpected refusal is printed in the failure.
      EXPECT_EQ(std::string(c.refusal != nullptr ? c.refusal : "accepted"), e.message);
    }
  }
  unsetenv("TESSEL_THREADS");
}

// Both ends of the range, and no seed at all when none is given.
TEST(ParseCommandLineTest, ReadsTheSeed) {
  EXPECT_EQ(std::nullopt, ParseCommandLine({"a", "b"}).options.seed);
  // The comparison is with the optional itself, and an empty optional equals no number, so this
  // also proves that a seed of 0 counts as given.
  EXPECT_EQ(0u, ParseCommandLine({"--seed", "0", "a", "b"}).options.seed);
  EXPECT_EQ(4294967295u, ParseCommandLine({"--seed=4294967295", "a", "b"}).options.seed);
  // The later --seed replaces 3 although it follows the file names, and "017" is read as decimal
  // 17, not as octal 15.
  EXPECT_EQ(17u, ParseCommandLine({"--seed", "3", "a", "b", "--seed", "017"}).options.seed);
  EXPECT_NE(std::string::npos, HelpText().find("  --seed N "));
}

// The mistakes come before --help or --version on the line, so the parser must not throw at the
// first bad argument it meets.
TEST(ParseCommandLineTest, HelpAndVersionWinOverMistakes) {
  EXPECT_TRUE(ParseCommandLine({"--bogus", "--help"}).help);
  EXPECT_TRUE(ParseCommandLine({"-h"}).help);
  EXPECT_TRUE(ParseCommandLine({"--grid", "0", "--version"}).version);
  // Here --help is taken as the DataFile, which leaves the WeightFile missing.
  EXPECT_THROW(ParseCommandLine({"--", "--help"}), TUsageError);  // a file name there
}

// Each row holds one mistake and the whole message it must give, without the program's name or the
// usage lines.
TEST(ParseCommandLineTest, RefusesBadArguments) {
  struct Case {
    Args args;
    std::string message;
  };
  // Limits are tried just outside their range: 1001x1000 is 1001000 units against 1000000, and the
  // seed 4294967296 is one too many. A grid of 5000000 is still read as a size and refused for its
  // units, while twenty nines are refused as text that is no grid. Leading blanks, a tab,
  // hexadecimal and trailing letters must not slip through as numbers.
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
      {{"--topology", "hex", "a", "b"}, "--topology: 'hex' is not one of rectangular, hexagonal"},
      {{"--toroidal=yes", "a", "b"}, "--toroidal takes no value"},
      {{"--topology", "hexagonal", "--grid", "4x4x4", "a", "b"},
       "--topology hexagonal cannot lie on --grid '4x4x4': a hexagonal grid has two dimensions, not 3"},
      {{"--grid", "12", "--topology", "hexagonal", "a", "b"},
       "--topology hexagonal cannot lie on --grid '12': a hexagonal grid has two dimensions, not 1"},
      {{"--topology", "hexagonal", "--toroidal", "--grid", "5x4", "a", "b"},
       "--toroidal with --topology hexagonal cannot lie on --grid '5x4': a hexagonal torus needs an even "
       "number of rows, so that the rows meet across the wrap as they do inside, not 5"},
      {{"--initial", "m.wts", "--init", "linear", "a", "b"},
       "--init does not apply to --initial, whose map is trained on as it is"},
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
      {{"--seed", "-1", "a", "b"}, "--seed: '-1' is not a whole number from 0 to 4294967295"},
      {{"--seed", "4294967296", "a", "b"}, "--seed: '4294967296' is not a whole number from 0 to 4294967295"},
      {{"--seed", "99999999999999999999", "a", "b"},
       "--seed: '99999999999999999999' is not a whole number from 0 to 4294967295"},
      {{"--seed", "0x10", "a", "b"}, "--seed: '0x10' is not a whole number from 0 to 4294967295"},
      {{"--seed=", "a", "b"}, "--seed: '' is not a whole number from 0 to 4294967295"},
      {{"--seed", " 7", "a", "b"}, "--seed: ' 7' is not a whole number from 0 to 4294967295"},
  };
  for (const Case& c : cases) {
    // The joined arguments go into the trace, so a failure names its row.
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    try {
      ParseCommandLine(c.args);
      // Without this a line that was wrongly accepted would pass unnoticed, since no exception
      // would reach the comparison below.
      ADD_FAILURE() << "accepted";
    } catch (const TUsageError& e) {
      EXPECT_EQ(c.message, e.message);
    }
  }
}

}  // namespace
