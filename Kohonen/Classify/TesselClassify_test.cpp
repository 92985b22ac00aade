// The built tool, run as a user runs it: arguments in, exit status, standard
// output, standard error and the output files out, each checked on its own.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

// Any failure of stat counts as absent, and a folder counts as present.
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Starts the program as a process of its own, so the exit status and the two streams are what a
// shell would see.
TRun Classify(const std::vector<std::string>& args) { return RunProgram(TESSEL_CLASSIFY_EXE, args); }

// In arguments and expected texts, "{data}" stands for this folder's test
// data, "{out}" for the output of the run (its extension is the case's),
// "{conf}" for a --confusion file and "{tmp}" for a folder that does not
// exist.
struct ToolCase {
  const char* name;
  std::vector<std::string> args;
  // The whole of standard error, compared exactly once its placeholders are filled in.
  std::string err;
  // Decides the layout when the case gives no --to, which is why the cases about .vis and .bm
  // files set it.
  const char* extension = ".csv";
};

// GoogleTest finds this by the argument's type and shows the case's name in place of the bytes of
// the struct. It must stay in the same namespace as ToolCase.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// Fills in each placeholder wherever it occurs, one key after the other. The search goes on behind
// the inserted value, so a value that held its own key would not be expanded again and the loop
// ends.
std::string Expand(std::string text, const std::string& out, const std::string& conf, const std::string& tmp) {
  const std::pair<const char*, std::string> keys[] = {
      {"{data}", TESSEL_TESTDATA}, {"{out}", out}, {"{conf}", conf}, {"{tmp}", tmp}};
  for (const auto& [key, value] : keys)
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, std::string(key).size(), value);
  return text;
}

// Spelled out here instead of shared with the program, so that a change to the wording there shows
// up as a failing test.
const char* const kUsage =
    "Usage: TesselClassify [options] WeightFile DataFile OUTPUT\n"
    "Try 'TesselClassify --help' for more.\n";

// Mirrors what RunTesselClassify writes for a TClassifyUsage: the program's name, the message, the
// usage line and the hint. Failures tied to a file lack the last two, so their cases spell out the
// text themselves.
std::string UsageError(const std::string& message) { return "TesselClassify: " + message + "\n" + kUsage; }

class TesselClassifyFailureTest : public testing::TestWithParam<ToolCase> {};

// Every failure ends with status 1, says why on standard error alone, and
// leaves no output behind: neither OUTPUT nor the confusion table, and an
// earlier OUTPUT stays as it was.
TEST_P(TesselClassifyFailureTest, ReportsOnStandardErrorAndWritesNothing) {
  const ToolCase& c = GetParam();
  const std::string out = TempPath(std::string("out") + c.extension);
  const std::string conf = TempPath("confusion.csv");
  // Never created, so that a path below it cannot be opened for writing.
  const std::string tmp = TempPath("no-such-folder");
  // A table left by an earlier case would make the Exists check below fail for no fault of this
  // run.
  std::remove(conf.c_str());
  // Planted so that the comparison below can tell an untouched OUTPUT from one that was emptied,
  // replaced or removed.
  WriteFileText(out, "earlier\n");
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a, out, conf, tmp));
  const TRun run = Classify(args);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  // The messages quote paths, so the expected text goes through the same replacement as the
  // arguments.
  EXPECT_EQ(Expand(c.err, out, conf, tmp), run.err);
  EXPECT_EQ("earlier\n", ReadFileText(out));
  EXPECT_FALSE(Exists(conf));
  std::remove(out.c_str());
}

// Cases with bare names such as "a" and "b" fail on their arguments, before any file is opened.
// SecondWithVis takes its layout from the extension, while ClustersWithBm keeps .csv and gets bm
// from --to. NotFinite and TooFar fail while rows are being answered, when OUTPUT has already been
// created, and so check that an unfinished output is not put in place. In MapFileOfAnotherMap rows
// count from 1 and units from 0, so row 2 is held against unit 1.
INSTANTIATE_TEST_SUITE_P(
    Failures, TesselClassifyFailureTest,
    testing::Values(
        ToolCase{"NoArguments", {}, UsageError("missing WeightFile, DataFile and OUTPUT")},
        ToolCase{"TwoFiles", {"a", "b"}, UsageError("missing OUTPUT")},
        ToolCase{"FourFiles", {"a", "b", "c", "d"}, UsageError("unexpected argument 'd'")},
        ToolCase{"UnknownOption", {"--fast", "a", "b", "c"}, UsageError("unknown option '--fast'")},
        ToolCase{"MissingValue", {"a", "b", "c", "--map"}, UsageError("--map needs a value")},
        ToolCase{"UnknownLayout", {"--to", "xml", "a", "b", "{out}"},
                 UsageError("--to: unknown layout \"xml\"; the layouts are csv, vis and bm")},
        ToolCase{"UnknownEmpty", {"--map", "m", "--empty", "all", "a", "b", "{out}"},
                 UsageError("--empty: give none or nearest, not \"all\"")},
        ToolCase{"BadThreads", {"--threads", "0", "a", "b", "{out}"},
                 UsageError("--threads: '0' is not a whole number from 1 to 1024")},
        ToolCase{"SecondWithVis", {"--second", "{data}/map_2x2.cod", "{data}/rows.dat", "{out}"},
                 UsageError("--second needs CSV output; {out} is written as vis"), ".vis"},
        ToolCase{"ClustersWithBm", {"--clusters", "{data}/clusters_2x2.dat", "--to", "bm", "{data}/map_2x2.cod",
                                    "{data}/rows.dat", "{out}"},
                 UsageError("--clusters needs CSV output; {out} is written as bm")},
        ToolCase{"ConfusionWithoutMap", {"--confusion", "{conf}", "{data}/map_2x2.cod", "{data}/rows.dat", "{out}"},
                 UsageError("--confusion needs --map MapFile, the labels to predict with")},
        ToolCase{"EmptyWithoutMap", {"--empty", "nearest", "{data}/map_2x2.cod", "{data}/rows.dat", "{out}"},
                 UsageError("--empty needs --map MapFile, the labels to predict with")},
        ToolCase{"KeyOfADataSet", {"--key", "id", "{data}/map_2x2.cod", "{data}/rows.dat", "{out}"},
                 UsageError("--key chooses a column of a CSV file; {data}/rows.dat is dataset")},
        ToolCase{"WeightFileMissing", {"{data}/missing.cod", "{data}/rows.dat", "{out}"},
                 "TesselClassify: {data}/missing.cod: cannot open the file\n"},
        ToolCase{"WeightFileATable", {"{data}/rows.dat", "{data}/rows.dat", "{out}"},
                 "TesselClassify: {data}/rows.dat: it holds a table (dataset), not a map\n"},
        ToolCase{"DataFileAFolder", {"{data}/map_2x2.cod", "{data}", "{out}"},
                 "TesselClassify: {data}: cannot open the file\n"},
        ToolCase{"DataFileAMap", {"{data}/map_2x2.cod", "{data}/map_2x2.cod", "{out}"},
                 "TesselClassify: {data}/map_2x2.cod: it holds a map (sompak-codes), not rows of data\n"},
        ToolCase{"WrongInputs", {"{data}/map_2x2.cod", "{data}/three.csv", "{out}"},
                 "TesselClassify: {data}/three.csv: the rows have 3 inputs where the map in {data}/map_2x2.cod has "
                 "2\n"},
        ToolCase{"RaggedCsv", {"{data}/map_2x2.cod", "{data}/ragged.csv", "{out}"},
                 "TesselClassify: {data}/ragged.csv, line 3: 3 fields where the first row, on line 2, has 2\n"},
        ToolCase{"NotFinite", {"{data}/map_2x2.cod", "{data}/infinite.dat", "{out}"},
                 "TesselClassify: {data}/infinite.dat: row 2: input 1 is not a finite number, so no unit is "
                 "nearest\n"},
        ToolCase{"TooFar", {"{data}/map_2x2.cod", "{data}/far.csv", "{out}"},
                 "TesselClassify: {data}/far.csv: row 3 lies too far from every unit to measure; scale the data\n"},
        ToolCase{"MapFileOfAnotherMap", {"--map", "{data}/clusters_3x1.dat", "{data}/map_2x2.cod", "{data}/rows.dat",
                                         "{out}"},
                 "TesselClassify: {data}/clusters_3x1.dat: row 2 is at 1 0, where unit 1 of the map lies at 0 1\n"},
        ToolCase{"MapFileNotADataSet", {"--map", "{data}/map_2x2.cod", "{data}/map_2x2.cod", "{data}/rows.dat",
                                        "{out}"},
                 "TesselClassify: {data}/map_2x2.cod: not a map file that Tessel wrote: it holds sompak-codes, not "
                 "a data set\n"},
        // Needs ReadClusterFile (ClusterFile.cpp) merged in.
        ToolCase{"ClusterFileOfAnotherMap", {"--clusters", "{data}/clusters_3x1.dat", "{data}/map_2x2.cod",
                                             "{data}/rows.dat", "{out}"},
                 "TesselClassify: {data}/clusters_3x1.dat: it has 3 rows, the map 4 units\n"},
        ToolCase{"ConfusionWithoutLabels", {"--map", "{data}/map_2x2.map", "--confusion", "{conf}",
                                            "{data}/map_2x2.cod", "{data}/keyed.lrn", "{out}"},
                 "TesselClassify: {data}/keyed.lrn: the rows have no labels, so --confusion has nothing to compare "
                 "the predictions with\n"},
        ToolCase{"BmKeyNotWhole", {"--key", "id", "{data}/map_2x2.cod", "{data}/keyed.csv", "{out}"},
                 "TesselClassify: {data}/keyed.csv: the key \"r1\" is not a whole number, as the keys of a .bm file "
                 "are\n", ".bm"},
        ToolCase{"ConfusionFolderMissing", {"--map", "{data}/map_2x2.map", "--confusion", "{tmp}/c.csv",
                                            "{data}/map_2x2.cod", "{data}/rows.dat", "{out}"},
                 "TesselClassify: {tmp}/c.csv: cannot create the file (is the folder there and writable?)\n"}),
    [](const testing::TestParamInfo<ToolCase>& param) { return std::string(param.param.name); });

// Here OUTPUT itself cannot be created, where ConfusionFolderMissing above covers the table.
TEST(TesselClassifyTest, AnOutputInAMissingFolderIsRefused) {
  const std::string tmp = TempPath("no-such-folder");
  // TESSEL_TESTDATA has to be a string literal, because it is joined to the text beside it at
  // compile time.
  const TRun run = Classify({TESSEL_TESTDATA "/map_2x2.cod", TESSEL_TESTDATA "/rows.dat", tmp + "/out.csv"});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("TesselClassify: " + tmp + "/out.csv: cannot create the file (is the folder there and writable?)\n",
            run.err);
}

// Success: the output against its golden file, worked by hand on a 2 x 2
// map (its units at (0,0), (4,0), (0,3) and (1,1)); the summary on
// standard error alone.
struct GoldenCase {
  const char* name;
  std::vector<std::string> args;  // before WeightFile DataFile OUTPUT
  // A name inside the test data folder, as are `golden` and `confusion`.
  const char* data;
  const char* extension;
  const char* golden;
  const char* confusion;  // the golden confusion table, or null
  // All of standard error; empty for a run with --quiet or without --map, which has no summary to
  // give.
  const char* err;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class TesselClassifyGoldenTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(TesselClassifyGoldenTest, WritesTheGoldenFile) {
  const GoldenCase& c = GetParam();
  const std::string out = TempPath(std::string("out") + c.extension);
  const std::string conf = TempPath("confusion.csv");
  std::vector<std::string> args;
  // The folder that does not exist is passed as empty text, since no case here uses "{tmp}".
  for (const std::string& a : c.args) args.push_back(Expand(a, out, conf, ""));
  args.push_back(TESSEL_TESTDATA "/map_2x2.cod");
  args.push_back(std::string(TESSEL_TESTDATA "/") + c.data);
  args.push_back(out);
  const TRun run = Classify(args);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  // Compared exactly, so a stray note fails the case as much as a wrong summary does.
  EXPECT_EQ(c.err, run.err);
  EXPECT_EQ(ReadFileText(std::string(TESSEL_TESTDATA "/") + c.golden), ReadFileText(out));
  if (c.confusion) {
    EXPECT_EQ(ReadFileText(std::string(TESSEL_TESTDATA "/") + c.confusion), ReadFileText(conf));
  }
  std::remove(out.c_str());
  // Most cases write no table; removing a file that is not there merely returns an error, which is
  // ignored.
  std::remove(conf.c_str());
}

// The summary under the default --empty none: one of the four rows gets no prediction and still
// counts against the accuracy, 2 / 4 = 0.5. With nearest all four are predicted and still 2 are
// right, so the accuracy stays the same.
const char* const kSummaryNone = "TesselClassify: 4 rows, 4 labelled, 3 predicted, accuracy 0.5 (2 of 4)\n";

// NearestAndConfusion writes to .txt to show that an extension without a layout of its own means
// CSV. Quiet shares its golden file, so --quiet may change standard error but not the output.
// BmNumbersRows and BmWithConfusion share one too, since --map adds nothing to a .bm file.
// BmKeepsLrnKeys needs --to because .out says nothing about the layout.
INSTANTIATE_TEST_SUITE_P(
    Outputs, TesselClassifyGoldenTest,
    testing::Values(
        // Needs ReadClusterFile (ClusterFile.cpp) merged in.
        GoldenCase{"EveryColumn", {"--map", "{data}/map_2x2.map", "--second", "--clusters", "{data}/clusters_2x2.dat"},
                   "rows.dat", ".csv", "rows_all.csv.golden", nullptr, kSummaryNone},
        GoldenCase{"NearestAndConfusion",
                   {"--map", "{data}/map_2x2.map", "--empty", "nearest", "--confusion", "{conf}"},
                   "rows.dat", ".txt", "rows_nearest.csv.golden", "rows_confusion.csv.golden",
                   "TesselClassify: 4 rows, 4 labelled, 4 predicted, accuracy 0.5 (2 of 4)\n"},
        GoldenCase{"Quiet", {"--quiet", "--map", "{data}/map_2x2.map", "--empty=nearest"}, "rows.dat", ".csv",
                   "rows_nearest.csv.golden", nullptr, ""},
        GoldenCase{"Vis", {"--map", "{data}/map_2x2.map"}, "rows.dat", ".vis", "rows.vis.golden", nullptr,
                   kSummaryNone},
        GoldenCase{"BmNumbersRows", {}, "rows.dat", ".bm", "rows.bm.golden", nullptr, ""},
        // A layout without labels still gives the summary and the table.
        GoldenCase{"BmWithConfusion", {"--map", "{data}/map_2x2.map", "--empty", "nearest", "--confusion", "{conf}"},
                   "rows.dat", ".bm", "rows.bm.golden", "rows_confusion.csv.golden",
                   "TesselClassify: 4 rows, 4 labelled, 4 predicted, accuracy 0.5 (2 of 4)\n"},
        GoldenCase{"BmKeepsLrnKeys", {"--to", "bm"}, "keyed.lrn", ".out", "keyed.bm.golden", nullptr, ""},
        GoldenCase{"CsvKey", {"--key", "id"}, "keyed.csv", ".csv", "keyed.csv.golden", nullptr, ""}),
    [](const testing::TestParamInfo<GoldenCase>& param) { return std::string(param.param.name); });

// Neither name has an extension, so --to is needed to get vis. The program opens "-" as
// /dev/stdout, so both must give the same bytes, with the summary kept out of them on standard
// error.
TEST(TesselClassifyTest, StandardOutputAsOutput) {
  for (const char* name : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(name);
    const TRun run = Classify({"--to", "vis", "--map", TESSEL_TESTDATA "/map_2x2.map", TESSEL_TESTDATA "/map_2x2.cod",
                               TESSEL_TESTDATA "/rows.dat", name});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/rows.vis.golden"), run.out);
    EXPECT_EQ(kSummaryNone, run.err);
  }
}

// OUTPUT is a real file here, so standard output must hold the table and nothing else.
TEST(TesselClassifyTest, StandardOutputAsConfusionTable) {
  const std::string out = TempPath("out.csv");
  const TRun run = Classify({"--map", TESSEL_TESTDATA "/map_2x2.map", "--empty", "nearest", "--confusion", "-",
                             TESSEL_TESTDATA "/map_2x2.cod", TESSEL_TESTDATA "/rows.dat", out});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/rows_confusion.csv.golden"), run.out);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/rows_nearest.csv.golden"), ReadFileText(out));
  // Shows that "-" was not taken for the name of a file in the working folder.
  EXPECT_FALSE(Exists("-"));
  std::remove(out.c_str());
}

TEST(TesselClassifyTest, HelpAndVersion) {
  // One file too few and an unknown option, either of which would be a usage error without --help.
  const TRun help = Classify({"a", "--help", "--fast"});
  EXPECT_EQ(0, help.status);
  // Position 0 means that the output begins with the usage line, ahead of the longer text.
  EXPECT_EQ(0u, help.out.find("Usage: TesselClassify [options] WeightFile DataFile OUTPUT\n"));
  EXPECT_NE(std::string::npos, help.out.find("--empty none|nearest"));
  EXPECT_EQ("", help.err);
  const TRun version = Classify({"--version"});
  EXPECT_EQ(0, version.status);
  // Holds the version number in full, so it has to change together with kTesselVersion.
  EXPECT_EQ("TesselClassify (Tessel) 0.1.0\n", version.out);
  EXPECT_EQ("", version.err);
}

// A few thousand rows, answered in several chunks in flight: the same bytes
// on any number of threads, and the row order kept.
TEST(TesselClassifyTest, TheSameBytesOnAnyNumberOfThreads) {
  const std::string data = TempPath("rows.csv");
  std::string text = "x,y,label\n";
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same rows on every
  // run.
  unsigned state = 12345;
  for (int r = 0; r < 20000; ++r) {
    state = state * 22695477u + 1u;
    // The shifts leave at most 24 bits of a 32-bit state, so the casts stay positive and so do the
    // remainders. x runs from 0 to 40 and y from 0 to 30, which become 0.0 to 4.0 and 0.0 to 3.0,
    // the area the map's units span. Steps of a tenth allow ties: (2.0, 0.0) is nearest to (1,1)
    // and then equally far, 2, from (0,0) and (4,0), so the second unit must be chosen alike on
    // any number of threads.
    const int x = static_cast<int>(state >> 16) % 41, y = static_cast<int>(state >> 8) % 31;
    // The labels go round a, b, c by row number. The sum starts with a std::string, so the single
    // character is appended as text and not added as a number.
    text += std::to_string(x / 10.0) + "," + std::to_string(y / 10.0) + "," + "abc"[r % 3] + "\n";
  }
  WriteFileText(data, text);
  // Holds the output of the one-thread run, which the runs with 2 and 7 threads are compared with.
  std::string first;
  for (const char* threads : {"1", "2", "7"}) {
    SCOPED_TRACE(threads);
    const std::string out = TempPath(std::string("out") + threads + ".csv");
    const TRun run = Classify({"--threads", threads, "--second", "--map", TESSEL_TESTDATA "/map_2x2.map",
                               "--empty", "nearest", "--quiet", TESSEL_TESTDATA "/map_2x2.cod", data, out});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    const std::string got = ReadFileText(out);
    // One line for each of the 20000 rows and one for the header. Without this count, runs that
    // all lost the same rows would still agree with each other.
    EXPECT_EQ(20001, std::count(got.begin(), got.end(), '\n'));
    if (first.empty()) {
      first = got;
    } else {
      EXPECT_EQ(first, got);
    }
    std::remove(out.c_str());
  }
  std::remove(data.c_str());
}

}  // namespace
