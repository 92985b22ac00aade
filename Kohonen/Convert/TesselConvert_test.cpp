// The built tool, run as a user runs it: arguments in, exit status, standard
// output, standard error and the output file out, each checked on its own.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConvertCommand.h"
#include "Spool.h"
#include "TestFiles.h"

namespace {

// True for a folder too; the failure tests need only know that nothing stands at the output's
// name.
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Starts a separate process, so main and the real exit status are tested along with the
// conversion.
TRun Convert(const std::vector<std::string>& args) { return RunProgram(TESSEL_CONVERT_EXE, args); }

// In arguments and expected texts, "{data}" stands for this folder's test
// data, "{ex}" for the examples folder, "{out}" for the output file of the
// run (its extension is the case's) and "{tmp}" for a folder that does not
// exist.
struct ToolCase {
  // Shown by PrintTo when a case fails.
  const char* name;
  std::vector<std::string> args;
  // The whole of standard error, placeholders included, not just a part to search for.
  std::string err;
  // Decides the output format wherever a case gives no --to, so it is often what provokes the
  // failure.
  const char* extension = ".csv";
};

// Found by GoogleTest through the argument's type; without it a failing case would be shown as raw
// bytes.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

std::string Expand(std::string text, const std::string& out, const std::string& tmp) {
  const std::pair<const char*, std::string> keys[] = {
      {"{data}", TESSEL_TESTDATA}, {"{ex}", TESSEL_EXAMPLES}, {"{out}", out}, {"{tmp}", tmp},
      {"{train}", TESSEL_TRAIN_TESTDATA}};
  for (const auto& [key, value] : keys)
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, std::string(key).size(), value);
  return text;
}

// Spelled out again rather than taken from the program, so a change to the printed usage has to be
// made here as well.
const char* const kUsage =
    "Usage: TesselConvert [--from FORMAT] [--to FORMAT] [options] INPUT OUTPUT\n"
    "Try 'TesselConvert --help' for more.\n";

class TesselConvertFailureTest : public testing::TestWithParam<ToolCase> {};

// Every failure ends with status 1, says why on standard error alone, and
// leaves no output file behind.
TEST_P(TesselConvertFailureTest, ReportsOnStandardErrorAndWritesNothing) {
  const ToolCase& c = GetParam();
  const std::string out = TempPath(std::string("out") + c.extension);
  const std::string tmp = TempPath("no-such-folder");
  // A file left by an earlier run would otherwise make the last check fail.
  std::remove(out.c_str());
  std::vector<std::string> args;
  // Expanded with the same `out` and `tmp` as the expected message below.
  for (const std::string& a : c.args) args.push_back(Expand(a, out, tmp));
  const TRun run = Convert(args);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(Expand(c.err, out, tmp), run.err);
  EXPECT_FALSE(Exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TesselConvertFailureTest,
    testing::Values(
        ToolCase{"NoArguments", {}, std::string("TesselConvert: give an input and an output file\n") + kUsage},
        ToolCase{"ThreeFiles", {"a", "b", "c"}, std::string("TesselConvert: more than two files: c\n") + kUsage},
        ToolCase{"UnknownOption", {"--fast", "a", "b"}, std::string("TesselConvert: unknown option '--fast'\n") + kUsage},
        ToolCase{"UnknownFormat", {"--to", "xml", "a", "{out}"},
                 std::string("TesselConvert: --to: unknown format \"xml\"; the formats are dataset, network, csv, "
                             "sompak-data, sompak-codes, esom-lrn, esom-wts, esom-bm, esom-umx, esom-names\n") + kUsage},
        ToolCase{"LongDelimiter", {"--delimiter", ";;", "a", "{out}"},
                 std::string("TesselConvert: --delimiter: give one character other than a quote or a line end, or "
                             "\"tab\"\n") + kUsage},
        ToolCase{"DatNeedsTo", {"{data}/colours.csv", "{out}"},
                 std::string("TesselConvert: {out}: \".dat\" names data set files of this system and SOM_PAK data "
                             "files alike; give --to dataset or --to sompak-data\n") + kUsage, ".dat"},
        ToolCase{"WtsNeedsTo", {"{data}/colours.cod", "{out}"},
                 std::string("TesselConvert: {out}: \".wts\" names network files of this system and ESOM codebooks "
                             "alike; give --to network or --to esom-wts\n") + kUsage, ".wts"},
        ToolCase{"UnknownExtension", {"{data}/colours.csv", "{out}"},
                 std::string("TesselConvert: {out}: cannot tell the output format from the name; give --to "
                             "FORMAT\n") + kUsage, ".txt"},
        ToolCase{"InputMissing", {"{data}/missing.csv", "{out}"},
                 "TesselConvert: {data}/missing.csv: cannot open the file\n"},
        ToolCase{"MissingCell", {"{data}/missing_cell.csv", "{out}"},
                 "TesselConvert: {data}/missing_cell.csv, line 3, column 2: a missing value (\"\"); a data set has "
                 "no missing values, so fill it in or leave the row out\n"},
        ToolCase{"MissingSomPakValue", {"--to", "dataset", "{data}/missing_x.dat", "{out}"},
                 "TesselConvert: {data}/missing_x.dat, line 3, column 1: a missing value \"x\"; a data set has no "
                 "missing values (--missing drop-row leaves such rows out)\n", ".dat"},
        ToolCase{"TableToMap", {"{data}/colours.csv", "{out}"},
                 std::string("TesselConvert: the input holds a table (csv), which cannot be written as "
                             "sompak-codes\n") + kUsage, ".cod"},
        ToolCase{"MapToTable", {"{data}/colours.cod", "{out}"},
                 std::string("TesselConvert: the input holds a map (sompak-codes), which cannot be written as "
                             "esom-lrn\n") + kUsage, ".lrn"},
        ToolCase{"MapToNames", {"{data}/colours.cod", "{out}"},
                 std::string("TesselConvert: the input holds a map (sompak-codes), which cannot be written as "
                             "esom-names\n") + kUsage, ".names"},
        ToolCase{"TableToUmx", {"{data}/colours.csv", "{out}"},
                 std::string("TesselConvert: the input holds a table (csv), which cannot be written as "
                             "esom-umx\n") + kUsage, ".umx"},
        ToolCase{"UmxOfA1DMap", {"{train}/iris_batch_random_30.golden.wts", "{out}"},
                 "TesselConvert: {out}: a map of 1 dimension cannot be an ESOM .umx file, which holds 2-D maps "
                 "only\n", ".umx"},
        ToolCase{"UmxReadBack", {"--from", "esom-umx", "{data}/colours.golden.umx", "{out}"},
                 std::string("TesselConvert: --from esom-umx: written, not read\n") + kUsage},
        ToolCase{"NamesOfAnUnlabelledTable", {"--label", "none", "{data}/colours.csv", "{out}"},
                 "TesselConvert: {data}/colours.csv: the table has no labels, so it has no names to write\n",
                 ".names"},
        ToolCase{"LrnOverItsOwnClassFile", {"--to", "esom-lrn", "{data}/colours.csv", "{out}"},
                 std::string("TesselConvert: {out}: the class file of this .lrn output would be the output itself "
                             "({out}); give the output a name ending in .lrn\n") + kUsage, ".cls"},
        ToolCase{"GzipCutOff", {"{data}/colours_cut.csv.gz", "{out}"},
                 "TesselConvert: {data}/colours_cut.csv.gz: not a complete gzip file\n"},
        ToolCase{"BestMatchesWithoutMap", {"{data}/colours.csv", "{out}"},
                 std::string("TesselConvert: --to esom-bm needs --map WeightFile, the map to project the rows "
                             "on\n") + kUsage, ".bm"},
        ToolCase{"BestMatchesMissingMap", {"--map", "{data}/missing.wts", "{data}/colours.csv", "{out}"},
                 "TesselConvert: {data}/missing.wts: Error on File Open\n", ".bm"},
        ToolCase{"BestMatchesWrongMap", {"--map", "{data}/colours.csv", "{data}/colours.csv", "{out}"},
                 "TesselConvert: {data}/colours.csv, line 1: [NEURALNETWORK] expected\n", ".bm"},
        ToolCase{"DecimalCommaUnasked", {"--delimiter", ";", "{data}/usarrests_csv2.csv", "{out}"},
                 "TesselConvert: {data}/usarrests_csv2.csv, line 2, column 2: \"13,2\" is a number with a decimal "
                 "comma; --decimal , reads such numbers\n"},
        ToolCase{"DecimalCommaDelimiter", {"--decimal", ",", "--delimiter", ",", "{data}/usarrests_csv2.csv", "{out}"},
                 std::string("TesselConvert: --decimal ,: a comma cannot be both the decimal mark and the delimiter; "
                             "give --delimiter ';' (or tab, or whitespace) with it\n") +
                     kUsage},
        ToolCase{"CountLine", {"{data}/count_line.csv", "{out}"},
                 "TesselConvert: {data}/count_line.csv, line 1: the header has 4 fields where the first row, on line "
                 "2, has 3; it looks like a count line (3 rows, 2 columns): --skip-lines 1 skips it, and --label 3 "
                 "keeps the column after the counted ones (the target) out of the inputs\n"},
        ToolCase{"SkipLinesNotANumber", {"--skip-lines", "one", "{data}/count_line.csv", "{out}"},
                 std::string("TesselConvert: --skip-lines: give a whole number of lines, not \"one\"\n") + kUsage},
        ToolCase{"OutputFolderMissing", {"{data}/colours.csv", "{tmp}/out.csv"},
                 "TesselConvert: {tmp}/out.csv: cannot create the file (is the folder there and writable?)\n"}));

// A failure keeps the file that was there before, byte for byte.
TEST(TesselConvert, FailureKeepsTheEarlierOutput) {
  const std::string out = TempPath("kept.csv");
  WriteFileText(out, "earlier\n");
  const TRun run = Convert({TESSEL_TESTDATA "/missing_cell.csv", out});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("earlier\n", ReadFileText(out));
  std::remove(out.c_str());
}

// Past a file size limit (a shell's ulimit -f, here 1000 bytes) the run says
// so and ends with status 1, the earlier file whole and nothing left beside
// it, whether the output is a map or a table.
TEST(TesselConvert, AFileSizeLimitKeepsTheEarlierOutput) {
  const std::string out = TempPath("limited.out");
  const std::string name = out.substr(out.rfind('/') + 1);
  const std::string diskFull = "cannot write the file (is the disk full?)";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--to", "network", TESSEL_EXAMPLES "/iris/iris.wts", out}, "Error on File Write"},
      {{"--to", "sompak-codes", TESSEL_EXAMPLES "/iris/iris.wts", out}, diskFull},
      {{"--to", "dataset", TESSEL_EXAMPLES "/iris/iris.dat", out}, diskFull}};
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args[1]);
    WriteFileText(out, "earlier\n");
    const TRun run = RunProgramUnderFileSizeLimit(TESSEL_CONVERT_EXE, args, 1000);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("TesselConvert: " + out + ": " + message + "\n", run.err);
    EXPECT_EQ("earlier\n", ReadFileText(out));
    EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), "." + name));
  }
  std::remove(out.c_str());
}

// A 1000 x 1000 map of 3 inputs as a SOM_PAK codebook, and 500,000 rows of
// 4 values and a label as a CSV file: inputs whose outputs take 84 and 16
// megabytes.
std::string LargeCodebook() {
  std::string text = "3 rect 1000 1000 bubble\n";
  for (int unit = 0; unit < 1000 * 1000; ++unit)
    for (int j = 0; j < 3; ++j)
      text += "0." + std::to_string(100 + (unit * 389L + j * 97L) % 900) + (j == 2 ? "\n" : " ");
  return text;
}

std::string LargeCsv() {
  std::string text = "a,b,c,d,label\n";
  for (int row = 0; row < 500000; ++row) {
    for (int j = 0; j < 4; ++j) text += "0." + std::to_string(100 + (row * 7919L + j * 104729L) % 900) + ",";
    text += "l" + std::to_string(row % 17) + "\n";
  }
  return text;
}

// SIGINT, SIGTERM or SIGHUP at any moment of a large write (at the start, as
// the new file appears, with megabytes of it written) ends the run by that
// signal, with the earlier file whole and nothing left beside it.
TEST(TesselConvert, ASignalDuringALargeWriteLeavesTheEarlierFile) {
  const std::string codebook = TempPath("large.cod"), csv = TempPath("large.csv");
  const std::string out = TempPath("large.out");
  const std::string name = out.substr(out.rfind('/') + 1);
  WriteFileText(codebook, LargeCodebook());
  WriteFileText(csv, LargeCsv());
  const auto written = [&](off_t bytes) -> std::function<bool()> {
    return [=] {
      for (const std::string& left : FilesStartingWith(testing::TempDir(), "." + name)) {
        struct stat info;
        if (stat((testing::TempDir() + left).c_str(), &info) == 0 && info.st_size >= bytes) return true;
      }
      return false;
    };
  };
  struct Moment {
    const char* what;
    int signal;
    std::function<bool()> when;
  };
  const Moment moments[] = {{"at the start", SIGTERM, [] { return true; }},
                            {"as the new file appears", SIGTERM, written(0)},
                            {"1 MB in", SIGINT, written(1 << 20)},
                            {"4 MB in", SIGHUP, written(4 << 20)},
                            {"12 MB in", SIGTERM, written(12 << 20)}};
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--to", "network", codebook, out},
                                               std::vector<std::string>{"--to", "dataset", csv, out}}) {
    for (const Moment& moment : moments) {
      SCOPED_TRACE(args[1] + ", " + moment.what);
      WriteFileText(out, "earlier\n");
      const TRun run = RunProgramSignalledWhen(TESSEL_CONVERT_EXE, args, moment.signal, moment.when);
      EXPECT_EQ(moment.signal, run.signal) << "status " << run.status << ": " << run.err;
      EXPECT_TRUE(ReadFileText(out) == "earlier\n") << "the earlier file was replaced";
      EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), "." + name));
      for (const std::string& left : FilesStartingWith(testing::TempDir(), "." + name))
        std::remove((testing::TempDir() + left).c_str());  // megabytes, had the test failed
    }
  }
  for (const std::string& path : {codebook, csv, out}) std::remove(path.c_str());
}

// A pipe cannot be read twice, yet the formats are told apart by their first
// bytes and a data set header needs the row count: input from a pipe gives
// the same file as the same input on disk.
TEST(TesselConvert, ReadsItsInputFromAPipe) {
  // One input for each table format that has to be recognised without --from: CSV, SOM_PAK data
  // and a data set.
  for (const char* input : {"colours.csv", "colours_sompak.dat", "colours.golden.dat"}) {
    // Names the input in a failure, which the loop would otherwise hide.
    SCOPED_TRACE(input);
    const std::string path = std::string(TESSEL_TESTDATA "/") + input;
    const std::string fromFile = TempPath("from_file.dat"), fromPipe = TempPath("from_pipe.dat");
    const TRun file = Convert({"--to", "dataset", path, fromFile});
    // An assertion, since the comparisons below mean nothing without a good file from disk.
    ASSERT_EQ(0, file.status);
    // With sh -c the words after the script become $0, $1 and $2: the tool, the input and the
    // output. The quotes keep paths with blanks whole. The status of a pipeline is that of its
    // last command, so the converter's own is what gets checked.
    const TRun run = RunProgram("/bin/sh", {"-c", "cat \"$1\" | \"$0\" --to dataset /dev/stdin \"$2\"",
                                            TESSEL_CONVERT_EXE, path, fromPipe});
    EXPECT_EQ(0, run.status) << run.err;
    // The notes are the same, under the name the input was given.
    std::string err = file.err;
    // Only inputs that cause a note have their path in the text; for the others both texts are
    // empty and nothing is replaced.
    if (const std::size_t at = err.find(path); at != std::string::npos) err.replace(at, path.size(), "/dev/stdin");
    EXPECT_EQ(err, run.err);
    EXPECT_EQ(ReadFileText(fromFile), ReadFileText(fromPipe));
  }
}

// An .lrn's class file goes with it: written with labelled rows, removed
// (once the .lrn is in place) with unlabelled ones, kept when the run fails.
TEST(TesselConvert, TheClassFileBesideAnLrnNeverOutlivesItsRows) {
  const std::string lrn = TempPath("x.lrn"), cls = TempPath("x.cls");
  struct Case { std::vector<std::string> args; int status; bool lrnThere; const char* cls; };
  const Case cases[] = {
      {{TESSEL_TESTDATA "/colours.csv"}, 0, true, nullptr},         // labelled: the golden .cls
      {{"--label", "none", TESSEL_TESTDATA "/colours.csv"}, 0, true, ""},  // unlabelled: gone
      {{TESSEL_TESTDATA "/missing_cell.csv"}, 1, false, "older\n"},  // failed: kept as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.args.front());
    std::remove(lrn.c_str());
    WriteFileText(cls, "older\n");
    std::vector<std::string> args = c.args;
    args.push_back(lrn);
    const TRun run = Convert(args);
    EXPECT_EQ(c.status, run.status) << run.err;
    EXPECT_EQ(c.lrnThere, Exists(lrn));
    if (c.cls == nullptr) {
      EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/colours.golden.cls"), ReadFileText(cls));
    } else if (*c.cls == '\0') {
      EXPECT_FALSE(Exists(cls));
    } else {
      EXPECT_EQ(c.cls, ReadFileText(cls));
    }
  }
  // A class file that is the output under another name (a link) is refused too.
  std::remove(cls.c_str());
  WriteFileText(lrn, "older\n");
  ASSERT_EQ(0, symlink(lrn.c_str(), cls.c_str()));
  const TRun linked = Convert({TESSEL_TESTDATA "/colours.csv", lrn});
  EXPECT_EQ(1, linked.status);
  EXPECT_NE(std::string::npos, linked.err.find("would be the output itself")) << linked.err;
  EXPECT_EQ("older\n", ReadFileText(lrn));
  std::remove(cls.c_str());
  std::remove(lrn.c_str());
}

// The names in `folder`, "." and ".." left out.
int Entries(const std::string& folder) {
  int n = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(dir);
  }
  return n;
}

// An .lrn and its class file change together or not at all: a class file
// that cannot be written (a link to a full device) or replaced (a folder)
// leaves the earlier .lrn as it was, and nothing beside it.
TEST(TesselConvert, AClassFileThatCannotBeWrittenLeavesTheEarlierPair) {
  const std::string folder = TempPath("pair");
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  const std::string lrn = folder + "/x.lrn", cls = folder + "/x.cls";
  const std::function<int()> makeClassFile[] = {
      [&] { return symlink("/dev/full", cls.c_str()); },
      [&] { return mkdir(cls.c_str(), 0700); },
  };
  for (const auto& make : makeClassFile) {
    WriteFileText(lrn, "older rows\n");
    ASSERT_EQ(0, make());
    const TRun run = Convert({TESSEL_TESTDATA "/colours.csv", lrn});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(0u, run.err.rfind("TesselConvert: " + cls + ": cannot ", 0)) << run.err;
    EXPECT_EQ("older rows\n", ReadFileText(lrn));
    EXPECT_EQ(2, Entries(folder));
    if (std::remove(cls.c_str()) != 0) rmdir(cls.c_str());
  }
  std::remove(lrn.c_str());
  rmdir(folder.c_str());
}

// A pipe's copy needs a temporary folder: one TMPDIR names, else /tmp; in
// neither is anything left behind, also when the run is stopped.
TEST(TesselConvert, CopiesAPipeWhateverTmpDirSaysAndLeavesNothingThere) {
  const std::string folder = TempPath("tmpdir"), plain = TempPath("plain");
  mkdir(folder.c_str(), 0700);
  WriteFileText(plain, "x");
  const std::string path = TESSEL_TESTDATA "/colours.csv";
  const std::string expected = TempPath("expected.dat"), out = TempPath("out.dat");
  ASSERT_EQ(0, Convert({"--to", "dataset", path, expected}).status);
  for (const std::string& tmpdir : {folder, std::string(), TempPath("missing"), plain}) {
    SCOPED_TRACE("TMPDIR=" + tmpdir);
    std::remove(out.c_str());
    const TRun run = RunProgram("/bin/sh", {"-c", "TMPDIR=\"$3\"; export TMPDIR; cat \"$1\" | \"$0\" --to dataset - \"$2\"",
                                            TESSEL_CONVERT_EXE, path, out, tmpdir});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(ReadFileText(expected), ReadFileText(out));
    EXPECT_EQ(0, Entries(folder));
  }
  // Stopped by SIGTERM while it reads a pipe that is still open.
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[0], 0);
    close(ends[0]);
    close(ends[1]);
    setenv("TMPDIR", folder.c_str(), 1);
    execl(TESSEL_CONVERT_EXE, TESSEL_CONVERT_EXE, "--to", "dataset", "-", out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[0]);
  const std::string head = "x,y,label\n1,2,a\n";
  EXPECT_EQ(static_cast<ssize_t>(head.size()), write(ends[1], head.data(), head.size()));
  usleep(300 * 1000);
  EXPECT_EQ(0, Entries(folder));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(ends[1]);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(0, Entries(folder));
  for (const std::string& f : {plain, expected, out}) std::remove(f.c_str());
  rmdir(folder.c_str());
}

TEST(TesselConvert, HelpAndVersionGoToStandardOutput) {
  // "--bad" alone would be a usage error; here it shows that help is given before other arguments
  // are judged.
  const TRun help = Convert({"--help", "--bad"});
  EXPECT_EQ(0, help.status);
  // Position 0 means the output starts with the usage line; the longer help below it is not
  // compared.
  EXPECT_EQ(0u, help.out.find("Usage: TesselConvert [--from FORMAT] [--to FORMAT] [options] INPUT OUTPUT\n"));
  EXPECT_EQ("", help.err);
  const TRun version = Convert({"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ("TesselConvert (Tessel) 0.1.0\n", version.out);
}

// Conversions a user sees succeed quietly and write exactly the golden file.
struct GoldenCase {
  const char* name;
  std::vector<std::string> args;  // the output is added last
  const char* extension;
  const char* golden;
  // Notes on standard error are expected even though the run succeeds, for example when rows are
  // left out.
  std::string err = "";
  const char* classes = nullptr;  // the golden .cls beside an .lrn
};
// A second overload, as GoogleTest looks for one per parameter type.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// A file's text, decompressed where it is gzip.
std::string Decompressed(const std::string& path) {
  const std::optional<TSpool> copy = SpoolInput(path, TPipes::Spool);
  return ReadFileText(copy ? copy->Path() : path);
}

class TesselConvertGoldenTest : public testing::TestWithParam<GoldenCase> {};
// Compares the output byte for byte with a stored file, so changes in number format or spacing
// show up as well as wrong values.
TEST_P(TesselConvertGoldenTest, WritesTheGoldenFileQuietly) {
  const GoldenCase& c = GetParam();
  const std::string out = TempPath(std::string("out") + c.extension);
  std::vector<std::string> args;
  // No golden case uses "{tmp}", so it is given an empty text.
  for (const std::string& a : c.args) args.push_back(Expand(a, out, ""));
  args.push_back(out);
  const TRun run = Convert(args);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(Expand(c.err, out, ""), run.err);
  EXPECT_EQ(ReadFileText(std::string(TESSEL_TESTDATA "/") + c.golden), ReadFileText(out));
  // The class file takes the name of the .lrn with another extension: out.lrn brings out.cls.
  if (c.classes != nullptr) {
    EXPECT_EQ(ReadFileText(std::string(TESSEL_TESTDATA "/") + c.classes), ReadFileText(TempPath("out.cls")));
  }
  std::remove(out.c_str());
  // Most cases write no .cls; removing a file that is not there merely fails, and the result is
  // ignored.
  std::remove(TempPath("out.cls").c_str());
}

// The same conversion into a name ending in .gz writes the golden text
// compressed, the same bytes on every run, and the tools read it back as
// the plain file; an .lrn.gz keeps its class file beside it as X.cls, plain.
TEST_P(TesselConvertGoldenTest, WritesTheGoldenFileCompressedUnderAGzName) {
  const GoldenCase& c = GetParam();
  const std::string out = TempPath(std::string("out") + c.extension + ".gz");
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a, out, ""));
  args.push_back(out);
  const TRun run = Convert(args);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(Expand(c.err, out, ""), run.err);
  const std::string packed = ReadFileText(out);
  EXPECT_EQ("\x1f\x8b", packed.substr(0, 2));
  EXPECT_EQ(ReadFileText(std::string(TESSEL_TESTDATA "/") + c.golden), Decompressed(out));
  if (c.classes != nullptr) {
    EXPECT_EQ(ReadFileText(std::string(TESSEL_TESTDATA "/") + c.classes), ReadFileText(TempPath("out.cls")));
  }
  EXPECT_EQ(0, Convert(args).status);
  EXPECT_EQ(packed, ReadFileText(out));
  std::remove(out.c_str());
  std::remove(TempPath("out.cls").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, TesselConvertGoldenTest,
    testing::Values(
        GoldenCase{"CsvToDataSet", {"--to", "dataset", "{data}/colours.csv"}, ".dat", "colours.golden.dat"},
        GoldenCase{"DataSetToCsv", {"{data}/colours.golden.dat"}, ".csv", "colours.golden.csv"},
        GoldenCase{"MapFileToCsv", {"{data}/example.map"}, ".csv",
                   "example.map.golden.csv"},
        GoldenCase{"SomPakDataToDataSet", {"--to", "dataset", "{data}/colours_sompak.dat"}, ".dat",
                   "colours_sompak.golden.dat",
                   "TesselConvert: {data}/colours_sompak.dat: \"fixed=\" qualifiers are ignored: a data set cannot "
                   "fix a row to a unit\n"},
        GoldenCase{"DroppedRows", {"--to", "sompak-data", "--missing", "drop-row", "{data}/missing_x.dat"}, ".dat",
                   "missing_x.dropped.golden.dat",
                   "TesselConvert: {data}/missing_x.dat: 1 row with a missing value left out\n"},
        GoldenCase{"CodebookToNetwork", {"--to", "network", "{data}/colours.cod"}, ".wts", "colours.golden.wts"},
        GoldenCase{"NetworkToCodebook", {"{data}/colours.golden.wts"}, ".cod", "colours.cod"},
        GoldenCase{"HexagonalCodebookToNetwork", {"--to", "network", "{data}/colours_hexa.cod"}, ".wts",
                   "colours_hexa.golden.wts"},
        GoldenCase{"NetworkToHexagonalCodebook", {"{data}/colours_hexa.golden.wts"}, ".cod", "colours_hexa.cod"},
        GoldenCase{"BestMatchesOnAHexagonalMap", {"--map", "{data}/colours_hexa.cod", "{data}/colours.csv"}, ".bm",
                   "colours_hexa.golden.bm"},
        GoldenCase{"HexagonalAsRect", {"--hexagonal-as-rect", "{data}/colours_hexa.cod"}, ".cod",
                   "colours_hexa.golden.cod",
                   "TesselConvert: {data}/colours_hexa.cod: the hexagonal grid becomes a rectangular one of the "
                   "same units in the same order\n"},
        GoldenCase{"NetworkToEsom", {"--to", "esom-wts", "{data}/colours.golden.wts"}, ".wts",
                   "colours.esom.golden.wts"},
        GoldenCase{"CsvToLrn", {"{data}/colours.csv"}, ".lrn", "colours.golden.lrn", "", "colours.golden.cls"},
        GoldenCase{"BestMatches", {"--map", "{data}/colours.golden.wts", "{data}/colours.csv"}, ".bm",
                   "colours.golden.bm"},
        // The same map as a SOM_PAK codebook and as an ESOM .wts (both converted to the network
        // file above) gives the same best matches.
        GoldenCase{"BestMatchesOnACodebook", {"--map", "{data}/colours.cod", "{data}/colours.csv"}, ".bm",
                   "colours.golden.bm"},
        GoldenCase{"BestMatchesOnAnEsomWts", {"--map", "{data}/colours.esom.golden.wts", "{data}/colours.csv"},
                   ".bm", "colours.golden.bm"},
        GoldenCase{"SemicolonCsvIn", {"--delimiter", ";", "--to", "dataset", "{data}/colours_semicolon.csv"},
                   ".dat", "colours.golden.dat"},
        GoldenCase{"SemicolonCsvOut", {"--delimiter", ";", "{data}/colours.golden.dat"}, ".csv",
                   "colours_semicolon.golden.csv"},
        GoldenCase{"GzipCsvToDataSet", {"--to", "dataset", "{data}/colours.csv.gz"}, ".dat", "colours.golden.dat"},
        GoldenCase{"GzipCodebookToNetwork", {"--to", "network", "{data}/colours.cod.gz"}, ".wts",
                   "colours.golden.wts"},
        GoldenCase{"MapToUMatrix", {"{data}/colours.golden.wts"}, ".umx", "colours.golden.umx"},
        GoldenCase{"MapToCodebookCsv", {"{data}/colours.cod.gz"}, ".csv", "colours.codebook.golden.csv"},
        GoldenCase{"TableToNames", {"{data}/colours.golden.dat"}, ".names", "colours.golden.names"},
        // R's write.csv2: decimal commas, and ';' between the fields once --decimal , is given.
        GoldenCase{"DecimalCommas", {"--decimal", ",", "{data}/usarrests_csv2.csv"}, ".csv", "usarrests.golden.csv"},
        // somoclu's dense text: recognised, and read the same when asked for.
        GoldenCase{"BlankSeparated", {"{data}/dense_blanks.txt"}, ".csv", "dense_blanks.golden.csv"},
        GoldenCase{"BlankSeparatedAsked", {"--delimiter", "whitespace", "{data}/dense_blanks.txt"}, ".csv",
                   "dense_blanks.golden.csv"},
        GoldenCase{"CountLineSkipped", {"--skip-lines", "1", "--label", "3", "{data}/count_line.csv"}, ".csv",
                   "count_line.golden.csv"},
        GoldenCase{"TextColumnsNoted", {"{data}/text_columns.csv"}, ".csv", "text_columns.golden.csv",
                   "TesselConvert: {data}/text_columns.csv: note: columns 1 (\"id\"), 5 (\"name\") and 6 (\"shade\") "
                   "are not numbers on line 2 and are left out of the inputs; --columns chooses the inputs\n"},
        GoldenCase{"TextColumnsQuiet", {"--quiet", "{data}/text_columns.csv"}, ".csv", "text_columns.golden.csv"},
        GoldenCase{"CodebookLabelsNoted", {"--to", "network", "{data}/colours_vcal.cod"}, ".wts",
                   "colours.golden.wts",
                   "TesselConvert: {data}/colours_vcal.cod: note: 3 unit labels (as vcal writes them) left out: a "
                   "map holds no labels of its units\n"},
        GoldenCase{"QuietSaysNoNotes", {"--quiet", "--hexagonal-as-rect", "{data}/colours_hexa.cod"}, ".cod",
                   "colours_hexa.golden.cod"}));

}  // namespace

namespace {

// The lines of a file that are not comments, split at blanks.
std::vector<std::vector<std::string>> Lines(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(ReadFileText(path));
  for (std::string line; std::getline(in, line);) {
    // A comment is known by "#" in the very first column.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string w; words >> w;) tokens.push_back(w);
    lines.push_back(tokens);
  }
  return lines;
}

// Text that is no number gives 0 without complaint, so it is meant for fields known to be numeric.
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// A SOM_PAK codebook and data file, written after the format's layout,
// converted and mapped with Tessel: every row lands on the unit the plain
// rule picks in SOM_PAK's own order (line i = y * xdim + x, nearest unit,
// lowest i on ties), and that unit is (y, x) in the map file.
TEST(TesselConvert, SomPakFilesMapWithSomPaksWinners) {
  // Four steps, each reading what an earlier one wrote: codebook to network, data to data set,
  // both through Tessel to a map, and the map to CSV. Hence the assertions, which stop at the
  // first step that fails.
  const std::string net = TempPath("colours.wts"), data = TempPath("colours.dat");
  const std::string map = TempPath("colours.map"), csv = TempPath("colours.csv");
  ASSERT_EQ(0, Convert({"--to", "network", TESSEL_TESTDATA "/colours.cod", net}).status);
  ASSERT_EQ(0, Convert({"--to", "dataset", TESSEL_TESTDATA "/colours_sompak.dat", data}).status);
  ASSERT_EQ(0, RunProgram(TESSEL_EXE, {net, data, map}).status);
  ASSERT_EQ(0, Convert({"--to", "csv", map, csv}).status);

  const auto codebook = Lines(TESSEL_TESTDATA "/colours.cod");
  // The header line holds the vector length, the topology, xdim and ydim, in this order.
  const int xdim = std::stoi(codebook[0][2]), ydim = std::stoi(codebook[0][3]);
  const auto rows = Lines(TESSEL_TESTDATA "/colours_sompak.dat");
  // Per unit, its labels in row order with their weights summed.
  std::vector<std::vector<std::pair<std::string, double>>> units(static_cast<std::size_t>(xdim * ydim));
  // Starts at 1 because element 0 is the header with the vector length.
  for (std::size_t r = 1; r < rows.size(); ++r) {
    // Below zero until a unit has been looked at, so unit 0 is taken whatever its distance.
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < xdim * ydim; ++i) {
      double d = 0;
      // The colours have three components, which are the first three fields of a row and of a
      // codebook line.
      for (int k = 0; k < 3; ++k) {
        const double diff = Number(rows[r][static_cast<std::size_t>(k)]) -
                            Number(codebook[static_cast<std::size_t>(i) + 1][static_cast<std::size_t>(k)]);
        // The square root is left out, as it would not change which unit is nearest.
        d += diff * diff;
      }
      // Strictly less, so a later unit at the same distance does not displace an earlier one.
      if (best < 0 || d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    // Field 3 is the label and qualifiers start at field 4. "weight=2" gives the text after its
    // seven characters, 2; a row without it counts 1, and other qualifiers are passed over.
    double weight = 1;
    for (std::size_t t = 4; t < rows[r].size(); ++t)
      if (rows[r][t].rfind("weight=", 0) == 0) weight = Number(rows[r][t].substr(7));
    auto& labels = units[static_cast<std::size_t>(best)];
    // A linear search in a vector keeps the labels in order of first appearance, which the
    // expected text depends on. A label met with weights 1 and 2 ends as one entry of 3.
    auto same = std::find_if(labels.begin(), labels.end(), [&](const auto& l) { return l.first == rows[r][3]; });
    if (same == labels.end())
      labels.emplace_back(rows[r][3], weight);
    else
      same->second += weight;
  }
  // The map's two coordinates become the input columns of the CSV.
  std::string expected = "input1,input2,label,weight\n";
  for (int i = 0; i < xdim * ydim; ++i) {
    // Row first, then column: with an xdim of 4, unit 5 gives "1,1,".
    const std::string at = std::to_string(i / xdim) + "," + std::to_string(i % xdim) + ",";
    // A unit that won no row still has its line, with both fields empty, such as "0,1,,". The loop
    // after it then has nothing to add.
    if (units[static_cast<std::size_t>(i)].empty()) {
      expected += at + ",\n";
    }
    for (const auto& [label, weight] : units[static_cast<std::size_t>(i)]) {
      char number[32];
      // "%g" drops needless zeros, so a weight of 1 is written "1" and not "1.000000".
      std::snprintf(number, sizeof number, "%g", weight);
      expected += at + label + "," + number + "\n";
    }
  }
  EXPECT_EQ(expected, ReadFileText(csv));
  // Tests the expectation and not the tool: it makes sure the data really contains a tie, without
  // which the tie rule would go unchecked.
  EXPECT_NE(std::string::npos, expected.find("0,0,tie,1\n"));  // the tie went to line 0, not 1
}

// A hexagonal codebook through the network file and Tessel and back: the
// network file says hexagonal and keeps the header's bubble, Tessel puts
// the row on SOM_PAK's unit (x, y) at our (row y, column x), and the
// codebook comes back byte for byte, every unit on its line.
TEST(TesselConvert, HexagonalCodebookKeepsEveryUnitInPlace) {
  const std::string net = TempPath("hexa.wts"), map = TempPath("hexa.map"), back = TempPath("hexa.cod");
  ASSERT_EQ(0, Convert({"--to", "network", TESSEL_TESTDATA "/hexa_4x3.cod", net}).status);
  EXPECT_NE(std::string::npos,
            ReadFileText(net).find("[Dimension=0 Size=3 ]\n[Dimension=1 Size=4 ]\n"
                                   "[Topology=Hexagonal Wrap=Flat Neighbourhood=Bubble ]\n[~Dimensions]\n"));
  const TRun run = RunProgram(TESSEL_EXE, {net, TESSEL_TESTDATA "/hexa_4x3_units.dat", map});
  ASSERT_EQ(0, run.status) << run.out;
  std::string expected;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column)
      expected += std::to_string(row) + " " + std::to_string(column) + "   [x" + std::to_string(column) + "y" +
                  std::to_string(row) + " ] \n";
  const std::string written = ReadFileText(map);
  const std::size_t data = written.find("[Data]\n");
  ASSERT_NE(std::string::npos, data);
  EXPECT_EQ(expected, written.substr(data + 7, expected.size()));
  ASSERT_EQ(0, Convert({net, back}).status);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/hexa_4x3.cod"), ReadFileText(back));
  for (const std::string& file : {net, map, back}) std::remove(file.c_str());
}

// Our own files come back byte for byte through the other formats.
TEST(TesselConvert, RoundTripsThroughEveryFormat) {
  // The chain is data set, .lrn, SOM_PAK data, CSV and back to a data set. Comparing only the two
  // ends is enough, because whatever a format in between loses would be missing from the last
  // file.
  const std::string dat = TESSEL_TESTDATA "/colours.golden.dat";
  const std::string lrn = TempPath("trip.lrn"), som = TempPath("trip.dat"), csv = TempPath("trip.csv");
  const std::string back = TempPath("back.dat");
  // The labels travel in the .cls written beside the .lrn, which the next step has to pick up
  // without being told of it.
  ASSERT_EQ(0, Convert({dat, lrn}).status);
  ASSERT_EQ(0, Convert({"--to", "sompak-data", lrn, som}).status);
  // The input's format is recognised from its content and the output's from ".csv", so no option
  // is needed; the steps that write a .dat must name theirs.
  ASSERT_EQ(0, Convert({som, csv}).status);
  ASSERT_EQ(0, Convert({"--to", "dataset", csv, back}).status);
  EXPECT_EQ(ReadFileText(dat), ReadFileText(back));

  const std::string wts = TESSEL_TESTDATA "/colours.golden.wts";
  // The same for maps: network, codebook, ESOM weights and back. Two of these files end in .wts,
  // so their steps need --to, while ".cod" speaks for itself.
  const std::string cod = TempPath("trip.cod"), esom = TempPath("trip.wts"), net = TempPath("back.wts");
  ASSERT_EQ(0, Convert({wts, cod}).status);
  ASSERT_EQ(0, Convert({"--to", "esom-wts", cod, esom}).status);
  ASSERT_EQ(0, Convert({"--to", "network", esom, net}).status);
  EXPECT_EQ(ReadFileText(wts), ReadFileText(net));
}

// Every step of the same round trip through compressed files: each is read
// back by its bytes, whatever its name, and gives what the plain file gave.
TEST(TesselConvert, RoundTripsThroughCompressedFiles) {
  const std::string dat = TESSEL_TESTDATA "/colours.golden.dat";
  const std::string lrn = TempPath("trip.lrn.gz"), som = TempPath("trip.dat.gz"), csv = TempPath("trip.csv.gz");
  const std::string back = TempPath("back.dat");
  ASSERT_EQ(0, Convert({dat, lrn}).status);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/colours.golden.cls"), ReadFileText(TempPath("trip.cls")));
  ASSERT_EQ(0, Convert({"--to", "sompak-data", lrn, som}).status);
  ASSERT_EQ(0, Convert({som, csv}).status);
  ASSERT_EQ(0, Convert({"--to", "dataset", csv, back}).status);
  EXPECT_EQ(ReadFileText(dat), ReadFileText(back));

  const std::string wts = TESSEL_TESTDATA "/colours.golden.wts";
  const std::string cod = TempPath("trip.cod.gz"), esom = TempPath("trip.wts.gz"), net = TempPath("back.wts.gz");
  ASSERT_EQ(0, Convert({wts, cod}).status);
  ASSERT_EQ(0, Convert({"--to", "esom-wts", cod, esom}).status);
  ASSERT_EQ(0, Convert({"--to", "network", esom, net}).status);
  EXPECT_EQ(ReadFileText(wts), Decompressed(net));
  // Tessel maps with the compressed weight file as with the plain one.
  const std::string plainMap = TempPath("plain.map"), packedMap = TempPath("packed.map");
  ASSERT_EQ(0, RunProgram(TESSEL_EXE, {wts, dat, plainMap}).status);
  ASSERT_EQ(0, RunProgram(TESSEL_EXE, {net, back, packedMap}).status);
  EXPECT_EQ(ReadFileText(plainMap), ReadFileText(packedMap));
  for (const std::string& f : {lrn, som, csv, back, cod, esom, net, plainMap, packedMap, TempPath("trip.cls")})
    std::remove(f.c_str());
}

// Reads a FIFO to its end in a thread of its own, as a consumer on the
// other side of a named pipe would.
class TFifoReader {
 public:
  explicit TFifoReader(std::string path)
      : path_(std::move(path)), thread_([this] {
          if (std::FILE* in = std::fopen(path_.c_str(), "rb")) {
            char piece[4096];
            for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, in)) > 0;) text_.append(piece, got);
            std::fclose(in);
          }
        }) {}
  // The text read. A writer that never came is stood in for, so that the
  // reader never waits for ever.
  std::string Finish() {
    const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    thread_.join();
    return text_;
  }

 private:
  std::string path_;
  std::string text_;
  std::thread thread_;
};

// A conversion into a FIFO writes it in one pass, exactly the bytes of the
// same conversion into a file, and ends: the tool runs under a 30 s
// watchdog, so a writer that waited for a second reader would fail here
// rather than hang.
TEST(TesselConvert, WritesIntoAFifoAsIntoAFile) {
  const struct {
    std::vector<std::string> args;
    const char* golden;
  } cases[] = {
      {{"--to", "dataset", TESSEL_TESTDATA "/colours.csv"}, "colours.golden.dat"},
      {{"--to", "network", TESSEL_TESTDATA "/colours.cod"}, "colours.golden.wts"},
      {{"--to", "sompak-codes", TESSEL_TESTDATA "/colours.golden.wts"}, "colours.cod"},
  };
  const std::string fifo = TempPath("convert.fifo");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    std::remove(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    TFifoReader reader(fifo);
    std::vector<std::string> args = {"30", TESSEL_CONVERT_EXE};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(fifo);
    const TRun run = RunProgram("/usr/bin/timeout", args);
    const std::string text = reader.Finish();
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(ReadFileText(std::string(TESSEL_TESTDATA "/") + c.golden), text);
  }
  std::remove(fifo.c_str());
}

}  // namespace
