// The built tool, run as a user runs it: arguments in, exit status, standard
// output, standard error and the map file out, each checked on its own.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "GzipText_test.h"
#include "Sanitizer.h"
#include "TestFiles.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

TRun RunTessel(const std::vector<std::string>& args) { return RunProgram(TESSEL_EXE, args); }

// In arguments and expected texts, "{data}" stands for this folder's test
// data, "{ex}" for the examples folder, "{map}" for the map file of the run
// and "{tmp}" for a name in the temporary folder that does not exist.
struct ToolCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

// The case's name, for test listings in place of gtest's byte dump.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

std::string Expand(std::string text, const std::string& map, const std::string& tmp) {
  const std::pair<const char*, std::string> keys[] = {
      {"{data}", TESSEL_TESTDATA}, {"{ex}", TESSEL_EXAMPLES}, {"{map}", map}, {"{tmp}", tmp}};
  for (const auto& [key, value] : keys)
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, std::string(key).size(), value);
  return text;
}

const char* const kUsage = "Usage: Tessel WeightFile LabelFile MapFile\n";

class TesselTest : public testing::TestWithParam<ToolCase> {};

// Every failure ends with status 1 and leaves no map file behind.
TEST_P(TesselTest, ReportsOnItsStreamsAndWritesNoMap) {
  const ToolCase& c = GetParam();
  const std::string map = TempPath("out.map");
  const std::string tmp = TempPath("no-such-folder");
  std::remove(map.c_str());
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a, map, tmp));
  // Every number of threads reads, maps and fails alike.
  for (const char* threads : {"", "1", "4"}) {
    SCOPED_TRACE(std::string("TESSEL_THREADS=") + threads);
    if (*threads == '\0')
      unsetenv("TESSEL_THREADS");
    else
      setenv("TESSEL_THREADS", threads, 1);
    const TRun run = RunTessel(args);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(Expand(c.out, map, tmp), run.out);
    EXPECT_EQ(Expand(c.err, map, tmp), run.err);
    EXPECT_FALSE(Exists(map));
  }
  unsetenv("TESSEL_THREADS");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TesselTest,
    testing::Values(
        ToolCase{"NoArguments", {}, "", kUsage, 1},
        ToolCase{"TwoArguments", {"{ex}/map.wts", "{ex}/labels.dat"}, "", kUsage, 1},
        ToolCase{"FourArguments", {"{ex}/map.wts", "{ex}/labels.dat", "{map}", "{map}"}, "", kUsage, 1},
        ToolCase{"WeightFileMissing", {"{data}/missing.wts", "{ex}/labels.dat", "{map}"},
                 "Error on File Open\n", "", 1},
        ToolCase{"WeightFileUnknownType", {"{data}/unknown_type.wts", "{ex}/labels.dat", "{map}"},
                 "Unknown network type\n", "", 1},
        ToolCase{"WeightFileTruncated", {"{data}/truncated.wts", "{ex}/labels.dat", "{map}"},
                 "Unexpected end of file\n", "", 1},
        ToolCase{"WeightFileGridMismatch", {"{data}/bad_grid.wts", "{ex}/labels.dat", "{map}"},
                 "The grid does not match the 12 neurons of layer 2\n", "", 1},
        ToolCase{"WeightFileOddHexagonalTorus", {"{data}/odd_hexagonal_torus.wts", "{ex}/labels.dat", "{map}"},
                 "The grid cannot hold a hexagonal toroidal map: a hexagonal torus needs an even number of "
                 "rows, so that the rows meet across the wrap as they do inside, not 3\n",
                 "", 1},
        ToolCase{"WeightFileUnknownFunction", {"{data}/unknown_function.wts", "{ex}/labels.dat", "{map}"},
                 "Unknown activation function relu\n", "", 1},
        ToolCase{"WeightFilePruneableMap", {"{data}/pruneable_map.wts", "{ex}/labels.dat", "{map}"},
                 "A Kohonen map needs a FullyConnected block from layer 1 to layer 2\n", "", 1},
        ToolCase{"WeightListUnknownItem", {"{data}/weightlist_item.wts", "{ex}/labels.dat", "{map}"},
                 "Frozen\nUnknown keyword in weights list\n", "", 1},
        ToolCase{"WeightFileNotAMap", {"{data}/basic.wts", "{ex}/labels.dat", "{map}"}, "",
                 "{data}/basic.wts: not a Kohonen map: its network type is Connected\n", 1},
        ToolCase{"LabelFileMissing", {"{ex}/map.wts", "{data}/missing.dat", "{map}"}, "",
                 "cannot load data file {data}/missing.dat\n", 1},
        ToolCase{"LabelFileWithSecondTable", {"{ex}/map.wts", "{data}/two_tables.dat", "{map}"}, "",
                 "cannot load data file {data}/two_tables.dat\n", 1},
        ToolCase{"LabelFileMalformed", {"{ex}/map.wts", "{data}/malformed.dat", "{map}"},
                 "number-expected\n", "", 1},
        ToolCase{"LabelFileWithoutTable", {"{ex}/map.wts", "{data}/no_table.dat", "{map}"}, "",
                 "{data}/no_table.dat: no table to map: its header gives no inputs, expected "
                 "outputs or labels\n",
                 1},
        ToolCase{"LabelFileWrongInputs", {"{ex}/map.wts", "{data}/two_inputs.dat", "{map}"}, "",
                 "{data}/two_inputs.dat: Data Inputs Do Not Match Network: its rows have 2 inputs, "
                 "the map in {ex}/map.wts takes 3\n",
                 1},
        ToolCase{"LabelFileWithoutLabels", {"{ex}/map.wts", "{data}/unlabelled.dat", "{map}"}, "",
                 "{data}/unlabelled.dat: Data Has No Labels: its header does not say "
                 "[ExpectedOutputs = Labels]; for each row's unit without labels: TesselClassify "
                 "{ex}/map.wts {data}/unlabelled.dat rows.csv\n",
                 1},
        ToolCase{"LabelFileInfiniteRow", {"{ex}/map.wts", "{data}/infinite.dat", "{map}"}, "",
                 "{data}/infinite.dat: No Winning Unit for data row 3 of 3: it holds a value that "
                 "is not a finite number, or is too far from every unit\n",
                 1},
        // The rows are mapped as they are read, yet a fault of the file
        // comes before a fault of the mapping, as when it was read whole.
        ToolCase{"LabelFileMalformedAfterAnInfiniteRow",
                 {"{ex}/map.wts", "{data}/infinite_then_malformed.dat", "{map}"},
                 "number-expected\n", "", 1},
        ToolCase{"LabelFileWrongInputsAndBadEnd",
                 {"{ex}/map.wts", "{data}/wrong_inputs_bad_end.dat", "{map}"},
                 "Unexpected End Tag\n", "", 1},
        ToolCase{"LabelWeightTooLarge", {"{ex}/map.wts", "{data}/huge_label.dat", "{map}"}, "",
                 "{data}/huge_label.dat: the weights of label \"red\" won by map unit (0, 3) are "
                 "too large: their sum is not a finite number\n",
                 1},
        ToolCase{"LabelWeightsOverflow", {"{ex}/map.wts", "{data}/overflowing_labels.dat", "{map}"},
                 "",
                 "{data}/overflowing_labels.dat: the weights of label \"red\" won by map unit (0, 3) "
                 "are too large: their sum is not a finite number\n",
                 1},
        ToolCase{"MapFolderMissing", {"{ex}/map.wts", "{ex}/labels.dat", "{tmp}/out.map"}, "",
                 "cannot save to data file {tmp}/out.map\n", 1},
        ToolCase{"MapNameIsAFolder", {"{ex}/map.wts", "{ex}/labels.dat", "{data}"}, "",
                 "cannot save to data file {data}\n", 1}),
    [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

TEST(TesselRunTest, RefusesAThreadCountThatIsNotAPositiveNumber) {
  const std::string map = TempPath("threads.map");
  for (const char* setting : {"0", "-2", "abc", "2x", " 3", "1.5", "000"}) {
    SCOPED_TRACE(setting);
    std::remove(map.c_str());
    setenv("TESSEL_THREADS", setting, 1);
    const TRun run = RunTessel({TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", map});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("TESSEL_THREADS must be a positive whole number, not \"" + std::string(setting) + "\"\n",
              run.err);
    EXPECT_FALSE(Exists(map));
  }
  // A cap above the CPUs is no cap, and the empty text is no setting at all.
  for (const char* setting : {"99999999999999999999", ""}) {
    SCOPED_TRACE(setting);
    std::remove(map.c_str());
    setenv("TESSEL_THREADS", setting, 1);
    const TRun run = RunTessel({TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", map});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/example.map.golden"), ReadFileText(map));
  }
  unsetenv("TESSEL_THREADS");
}

// Where no thread can be started, the run reads and maps in its own thread
// and writes the same map, never ending on an uncaught error: each thread's
// stack is made larger than the address space allows.
TEST(TesselRunTest, MapsWithoutThreadsWhereNoneCanBeStarted) {
#ifdef TESSEL_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  const std::string labels = TempPath("many_rows.dat"), map = TempPath("many_rows.map"),
                    limited = TempPath("limited.map");
  std::string text = "[DataSet]\n[Rows = 3000]\n[Inputs = 3]\n[ExpectedOutputs = Labels]\n[Data]\n";
  for (int r = 0; r < 3000; ++r)
    text += std::to_string(r % 7 / 6.0) + " " + std::to_string(r % 5 / 4.0) + " " +
            std::to_string(r % 3 / 2.0) + " [c" + std::to_string(r % 4) + "]\n";
  WriteFileText(labels, text + "[~Data]\n[~DataSet]\n");
  setenv("TESSEL_THREADS", "2", 1);
  const TRun free = RunTessel({TESSEL_EXAMPLES "/map.wts", labels, map});
  const TRun run = RunProgram("/bin/sh", {"-c", "ulimit -s 1000000 && ulimit -v 600000 && exec \"$@\"", "sh",
                                          TESSEL_EXE, TESSEL_EXAMPLES "/map.wts", labels, limited});
  unsetenv("TESSEL_THREADS");
  ASSERT_EQ(0, free.status) << free.err;
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ(ReadFileText(map), ReadFileText(limited));
  for (const std::string& file : {labels, map, limited}) std::remove(file.c_str());
#endif
}

TEST(TesselRunTest, ExampleMapsSilentlyIntoTheDocumentedFile) {
  const std::string map = TempPath("out.map");
  const TRun run = RunTessel({TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", map});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/example.map.golden"), ReadFileText(map));
  std::remove(map.c_str());
}

// The winner rule does not depend on the grid's topology: the example's
// weights on a hexagonal grid make the example's map file.
TEST(TesselRunTest, HexagonalMapMapsAsTheRectangularOne) {
  const std::string map = TempPath("hexagonal.map");
  const TRun run = RunTessel({TESSEL_TESTDATA "/hexagonal_map.wts", TESSEL_EXAMPLES "/labels.dat", map});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/example.map.golden"), ReadFileText(map));
  std::remove(map.c_str());
}

// gzip weight and label files, told by their bytes, map as the plain ones;
// cut off, the file is named with the reason and no map is written.
TEST(TesselRunTest, ReadsGzipFilesAndNamesACutOffOne) {
  const std::string map = TempPath("out.map");
  const std::string weights = TempPath("map.wts"), labels = TempPath("labels.dat.gz");
  const std::string wts = GzipText(ReadFileText(TESSEL_EXAMPLES "/map.wts"));
  const std::string dat = GzipText(ReadFileText(TESSEL_EXAMPLES "/labels.dat"));
  WriteFileText(weights, wts);
  WriteFileText(labels, dat);
  TRun run = RunTessel({weights, labels, map});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/example.map.golden"), ReadFileText(map));
  std::remove(map.c_str());
  struct Case { std::string wts, dat, err; };
  const Case cases[] = {
      {wts.substr(0, wts.size() / 2), dat, weights + ": not a complete gzip file\n"},
      {wts, dat.substr(0, dat.size() - 8) + std::string(8, '\0'), labels + ": incorrect data check\n"},
  };
  for (const Case& c : cases) {
    WriteFileText(weights, c.wts);
    WriteFileText(labels, c.dat);
    run = RunTessel({weights, labels, map});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(c.err, run.err);
    EXPECT_FALSE(Exists(map));
  }
  std::remove(weights.c_str());
  std::remove(labels.c_str());
}

TEST(TesselRunTest, ExistingMapFileIsReplaced) {
  const std::string map = TempPath("out.map");
  std::ofstream(map) << "an older map that is longer than the new one " << std::string(4000, 'x');
  const TRun run = RunTessel({TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", map});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/example.map.golden"), ReadFileText(map));
  std::remove(map.c_str());
}

// A map file whose writing fails (here: the disk allows no more than 100
// bytes a file, where the map takes 342) is reported, and the map file from
// before stays exactly as it was, without a partial file beside it.
TEST(TesselRunTest, AFailedWriteKeepsTheEarlierMapFile) {
  const std::string map = TempPath("out.map");
  WriteFileText(map, "the earlier map");
  const TRun run = RunProgramUnderFileSizeLimit(
      TESSEL_EXE, {TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", map}, 100);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("cannot save to data file " + map + "\n", run.err);
  EXPECT_EQ("the earlier map", ReadFileText(map));
  const std::string name = map.substr(map.rfind('/') + 1);
  EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), "." + name));
  std::remove(map.c_str());
}

// /dev/stdout names the run's own output stream, written as it is, also when
// the stream goes to a file.
TEST(TesselRunTest, MapsToStandardOutput) {
  const TRun run =
      RunTessel({TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", "/dev/stdout"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/example.map.golden"), run.out);
  EXPECT_EQ("", run.err);
}

// What the map file is decides how it is written, as the shell's > writes:
// a long name the folder takes, a link (dangling too) written through, a
// pipe that a reader drains, standard output appending to a file.
TEST(TesselTargetTest, ALongNameIsWritten) {
  const std::string golden = ReadFileText(TESSEL_TESTDATA "/example.map.golden");
  const std::string map = testing::TempDir() + std::string(250, 'm');
  const TRun run = RunTessel({TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", map});
  EXPECT_EQ(0, run.status) << run.out << run.err;
  EXPECT_EQ(golden, ReadFileText(map));
  EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), ".mmmm"));
  std::remove(map.c_str());
}

TEST(TesselTargetTest, ADanglingLinkIsWrittenThrough) {
  const std::string golden = ReadFileText(TESSEL_TESTDATA "/example.map.golden");
  const std::string link = TempPath("link.map"), target = TempPath("linked.map");
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  const TRun run = RunTessel({TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", link});
  EXPECT_EQ(0, run.status) << run.out << run.err;
  struct stat info;
  ASSERT_EQ(0, lstat(link.c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(golden, ReadFileText(target));
  std::remove(link.c_str());
  std::remove(target.c_str());
}

// `Tessel ... /dev/stdout >> log` keeps what the log held.
TEST(TesselTargetTest, StandardOutputAppendsToWhatTheFileHeld) {
  const std::string golden = ReadFileText(TESSEL_TESTDATA "/example.map.golden");
  const std::string log = TempPath("log.txt");
  WriteFileText(log, "an earlier line\n");
  const TRun run = RunProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" \"$2\" /dev/stdout >> \"$3\"",
                                          TESSEL_EXE, TESSEL_EXAMPLES "/map.wts",
                                          TESSEL_EXAMPLES "/labels.dat", log});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("an earlier line\n" + golden, ReadFileText(log));
  std::remove(log.c_str());
}

TEST(TesselTargetTest, APipeGetsTheMapWithoutAHang) {
  const std::string golden = ReadFileText(TESSEL_TESTDATA "/example.map.golden");
  const std::string fifo = TempPath("map.fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::string received;
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    char bytes[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, bytes, sizeof bytes)) > 0;)
      received.append(bytes, static_cast<std::size_t>(n));
    if (fd >= 0) close(fd);
  });
  const TRun run = RunTessel({TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", fifo});
  // Had the tool never opened the pipe, the reader would wait for a writer.
  const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) close(unblock);
  reader.join();
  EXPECT_EQ(0, run.status) << run.out << run.err;
  EXPECT_EQ(golden, received);
  std::remove(fifo.c_str());
}

// A read-only map file in a folder its owner may write is replaced by that
// owner, not root, and stays read-only. As root the tool runs as nobody.
TEST(TesselTargetTest, AReadOnlyMapFileIsReplacedByItsOwner) {
  const uid_t nobody = 65534;
  const bool root = geteuid() == 0;
  std::string folder = testing::TempDir() + "readonly-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder.data()));
  const std::string weights = folder + "/map.wts", labels = folder + "/labels.dat",
                    map = folder + "/out.map";
  WriteFileText(weights, ReadFileText(TESSEL_EXAMPLES "/map.wts"));
  WriteFileText(labels, ReadFileText(TESSEL_EXAMPLES "/labels.dat"));
  WriteFileText(map, "the earlier map");
  ASSERT_EQ(0, chmod(map.c_str(), 0444));
  ASSERT_EQ(0, chmod(folder.c_str(), 0755));
  if (root) {
    for (const std::string& path : {folder, weights, labels, map}) {
      ASSERT_EQ(0, chown(path.c_str(), nobody, nobody));
    }
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (root && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
      _exit(120);
    if (geteuid() == 0) _exit(120);
    signal(SIGXFSZ, SIG_DFL);
    execl(TESSEL_EXE, TESSEL_EXE, weights.c_str(), labels.c_str(), map.c_str(),
          static_cast<char*>(nullptr));
    _exit(121);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  const std::string text = ReadFileText(map);
  struct stat info {};
  stat(map.c_str(), &info);
  const std::vector<std::string> left = FilesStartingWith(folder, ".out.map");
  for (const std::string& path : {weights, labels, map}) std::remove(path.c_str());
  rmdir(folder.c_str());
  if (code == 120) GTEST_SKIP() << "no user but root can be had here to run the tool";
  if (code == 121) GTEST_SKIP() << "the user nobody cannot run the built tool from here";
  EXPECT_EQ(0, code);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/example.map.golden"), text);
  EXPECT_EQ(0444u, info.st_mode & 07777);
  EXPECT_EQ(std::vector<std::string>{}, left);
}

// A map of `inputs` inputs on a rows x columns grid, its weights spread
// over [0, 1) without a pattern a row could line up with.
std::string WideMapText(int inputs, int rows, int columns) {
  const int units = rows * columns;
  std::string text = "[NeuralNetwork]\n[NetworkType = Kohonen]\n[NetworkInformation]\n"
                     "[NumberOfLayers = 3]\n[InputLayer = 1]\n[OutputLayer = 2]\n"
                     "[NumberOfInputs = " + std::to_string(inputs) + "]\n[NumberOfOutputs = " +
                     std::to_string(units) + "]\n[~NetworkInformation]\n[Dimensions = 2]\n"
                     "[Dimension=0 Size=" + std::to_string(rows) + " ]\n[Dimension=1 Size=" +
                     std::to_string(columns) + " ]\n[~Dimensions]\n"
                     "[Layer = 0]\n[LayerType = Simple]\n[NumberOfNeurons = 0]\n"
                     "[All ActivationFunction=error ]\n[~Layer]\n"
                     "[Layer = 1]\n[LayerType = Input]\n[NumberOfNeurons = " + std::to_string(inputs) +
                     "]\n[All ActivationFunction=linear ]\n[~Layer]\n"
                     "[Layer = 2]\n[LayerType = Simple]\n[NumberOfNeurons = " + std::to_string(units) +
                     "]\n[All ActivationFunction=linear ]\n[~Layer]\n"
                     "[ConnectionLayer]\n[LayerFrom = 1]\n[LayerTo = 2]\n"
                     "[ConnectionType = FullyConnected]\n[Attributes UnPrunable UnFreezable ]\n"
                     "[Matrix Weights ]\n";
  for (int from = 0; from < inputs; ++from) {
    for (int to = 0; to < units; ++to)
      text += " 0." + std::to_string(100 + (to * 389 + from * 97) % 900);
    text += '\n';
  }
  return text + "[~Matrix]\n[~ConnectionLayer]\n[~NeuralNetwork]\n";
}

// `count` labelled rows of `inputs` values in [0, 1), ten labels in turn.
std::string WideRowsText(int count, int inputs) {
  std::string text = "[DataSet]\n[Rows = " + std::to_string(count) + "]\n[Inputs = " +
                     std::to_string(inputs) + "]\n[ExpectedOutputs = Labels]\n[Data]\n";
  for (int r = 0; r < count; ++r) {
    for (int j = 0; j < inputs; ++j)
      text += "0." + std::to_string(100 + (r * 7919 + j * 104729) % 900) + ' ';
    text += "[c" + std::to_string(r % 10) + "]\n";
  }
  return text + "[~Data]\n[~DataSet]\n";
}

// SIGTERM, SIGINT or SIGHUP while Tessel writes a large map file (a 1000 x
// 1000 map, 14 MB of map file) ends the run by that signal, the earlier map
// file whole and nothing left beside it, wherever in the write it comes.
TEST(TesselRunTest, ASignalDuringALargeMapWriteLeavesTheEarlierMapFile) {
  const std::string weights = TempPath("large.wts"), labels = TempPath("large.dat"),
                    map = TempPath("large.map");
  const std::string name = map.substr(map.rfind('/') + 1);
  WriteFileText(weights, WideMapText(1, 1000, 1000));
  WriteFileText(labels, WideRowsText(1000, 1));
  const auto written = [&](off_t bytes) -> std::function<bool()> {
    return [=] {
      for (const std::string& left : FilesStartingWith(testing::TempDir(), "." + name)) {
        struct stat info;
        if (stat((testing::TempDir() + left).c_str(), &info) == 0 && info.st_size >= bytes)
          return true;
      }
      return false;
    };
  };
  const std::pair<int, off_t> moments[] = {
      {SIGTERM, 0}, {SIGINT, 1 << 20}, {SIGHUP, 4 << 20}, {SIGTERM, 10 << 20}};
  for (const auto& [signal, bytes] : moments) {
    SCOPED_TRACE("signal " + std::to_string(signal) + " with " + std::to_string(bytes) +
                 " bytes written");
    WriteFileText(map, "the earlier map");
    const TRun run = RunProgramSignalledWhen(TESSEL_EXE, {weights, labels, map}, signal, written(bytes));
    EXPECT_EQ(signal, run.signal) << "status " << run.status << ": " << run.err;
    EXPECT_TRUE(ReadFileText(map) == "the earlier map") << "the earlier map file was replaced";
    EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), "." + name));
    for (const std::string& left : FilesStartingWith(testing::TempDir(), "." + name))
      std::remove((testing::TempDir() + left).c_str());  // megabytes, had the test failed
  }
  for (const std::string& path : {weights, labels, map}) std::remove(path.c_str());
}

// A label file like a large one (200,000 rows of 32 inputs on a 30 x 30 map)
// under address-space limits from tight to ample: each run either writes the
// map that one thread writes without a limit, or says that memory ran out
// (status 1, no map file, no partial file beside it), whatever the threads.
// Every thread reads ahead a chunk of its own, so more threads need more.
#if defined(TESSEL_UNDER_ASAN) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerOwnsTheAddressSpace = true;
#else
constexpr bool kSanitizerOwnsTheAddressSpace = false;
#endif

TEST(TesselRunTest, UnderAnAddressSpaceLimitWritesTheMapOrSaysMemoryRanOut) {
  if (kSanitizerOwnsTheAddressSpace)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limits leave";
  const std::string weights = TempPath("wide.wts"), labels = TempPath("wide.dat"),
                    golden = TempPath("wide.golden"), map = TempPath("wide.map");
  WriteFileText(weights, WideMapText(32, 30, 30));
  WriteFileText(labels, WideRowsText(200000, 32));
  setenv("TESSEL_THREADS", "1", 1);
  const TRun free = RunTessel({weights, labels, golden});
  ASSERT_EQ(0, free.status) << free.err;
  const std::string expected = ReadFileText(golden);
  const std::string noMemory = "not enough memory to map " + labels + " onto the map in " +
                               weights + " (fewer threads, set by TESSEL_THREADS, need less)\n";
  const std::string name = map.substr(map.rfind('/') + 1);
  for (const char* threads : {"1", "2", "15"}) {
    for (const char* kilobytes : {"40000", "80000", "160000", "640000"}) {
      SCOPED_TRACE(std::string("TESSEL_THREADS=") + threads + ", ulimit -v " + kilobytes);
      std::remove(map.c_str());
      setenv("TESSEL_THREADS", threads, 1);
      const TRun run = RunProgram("/bin/sh", {"-c", std::string("ulimit -v ") + kilobytes +
                                                        " && exec \"$@\"",
                                              "sh", TESSEL_EXE, weights, labels, map});
      EXPECT_EQ("", run.out);
      if (run.status == 0) {
        EXPECT_EQ("", run.err);
        EXPECT_TRUE(ReadFileText(map) == expected) << "the map differs from one thread's";
      } else {
        EXPECT_EQ(1, run.status) << "ended by a signal or another status";
        EXPECT_EQ(noMemory, run.err);
        EXPECT_FALSE(Exists(map));
      }
      EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), "." + name));
      // The ample limit leaves room for one thread; a failure there would
      // make every other case prove nothing.
      if (std::string(threads) == "1" && std::string(kilobytes) == "640000") {
        EXPECT_EQ(0, run.status) << run.err;
      }
    }
  }
  unsetenv("TESSEL_THREADS");
  for (const std::string& file : {weights, labels, golden, map}) std::remove(file.c_str());
}

}  // namespace

namespace {

// A label file of iris's four inputs, several MiB, generated here: a nested
// comment that opens on `commentLines` lines and closes on as many, then
// `rows` rows laid out over lines (`tangled`: rows, comments and label lists
// over line ends and CRLF, so that chunk bounds fall inside them), one in
// 997 with a label list of its own text when `fault` is set at that row.
std::string BigLabelFile(int commentLines, int rows, bool tangled, int fault = -1) {
  std::string text = "[DataSet]\n[Rows = " + std::to_string(rows) +
                     "]\n[Inputs = 4]\n[ExpectedOutputs = Labels]\n[Data]\n";
  for (int i = 0; i < commentLines; ++i) text += "/*\n";
  for (int i = 0; i < commentLines; ++i) text += "*/\n";
  const char* const gaps[] = {" ", "\n", "\r\n", " /* a\n/* b\n*/ c\n */ ", "\n\n  "};
  const char* const lists[] = {"[setosa]", "[versicolor\n x=0.5]", "[virginica = 0.7\r\n]",
                               "[setosa=3\n]", "[/* a\n*/ versicolor]"};
  std::uint32_t state = 3;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  char number[32];
  for (int r = 0; r < rows; ++r) {
    for (int j = 0; j < 4; ++j) {
      std::snprintf(number, sizeof number, "%.1f",
                    j == 0 ? 4.3 + (next() % 36) * 0.1 : (next() % 70) * 0.1);
      text += number;
      text += tangled ? gaps[next() % 5] : " ";
    }
    text += r == fault ? "]x[" : tangled ? lists[next() % 5] : "[setosa]";
    text += "\n";
  }
  return text + "[~Data]\n[~DataSet]\n";
}

// Label files whose chunk bounds fall inside a long nested comment, or
// inside rows, comments and label lists, map to the same bytes, and fail
// with the same lines, on every number of threads.
TEST(TesselRunTest, LongCommentsAndTangledRowsMapAlikeOnEveryThreadCount) {
  struct TCase {
    const char* name;
    std::string text;
    int status;
  };
  const TCase cases[] = {
      {"comment before the rows", BigLabelFile(400000, 30000, false), 0},
      {"tangled rows", BigLabelFile(0, 40000, true), 0},
      {"comment, then tangled rows", BigLabelFile(200000, 20000, true), 0},
      {"comment, then a fault", BigLabelFile(400000, 30000, false, 25000), 1},
  };
  const std::string labels = TempPath("big.dat");
  const std::string map = TempPath("big.map");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(labels, c.text);
    std::string expected;
    TRun first;
    for (const char* threads : {"1", "2", "3", "4", "5", "6", "7"}) {
      SCOPED_TRACE(std::string("TESSEL_THREADS=") + threads);
      setenv("TESSEL_THREADS", threads, 1);
      std::remove(map.c_str());
      const TRun run = RunTessel({TESSEL_EXAMPLES "/iris/iris.wts", labels, map});
      const std::string written = Exists(map) ? ReadFileText(map) : "(none)";
      EXPECT_EQ(c.status, run.status);
      if (*threads == '1') {
        first = run;
        expected = written;
        if (c.status == 0) {
          EXPECT_NE("(none)", written);
        }
        continue;
      }
      EXPECT_EQ(first.out, run.out);
      EXPECT_EQ(first.err, run.err);
      EXPECT_EQ(expected, written);
    }
  }
  unsetenv("TESSEL_THREADS");
  std::remove(labels.c_str());
  std::remove(map.c_str());
}

}  // namespace
