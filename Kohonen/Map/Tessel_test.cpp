// The built tool, run as a user runs it: arguments in, exit status, standard
// output, standard error and the map file out, each checked on its own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A file name in the test's temporary folder, distinct per test.
std::string TempPath(const std::string& name) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string prefix = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : prefix)
    if (c == '/') c = '_';
  return testing::TempDir() + prefix + "." + name;
}

struct TRun {
  int status = -1;  // -1: ended by a signal
  std::string out;
  std::string err;
};

TRun RunTessel(const std::vector<std::string>& args) {
  const std::string outPath = TempPath("stdout");
  const std::string errPath = TempPath("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{TESSEL_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  TRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TESSEL_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << TESSEL_EXE;
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadFileText(outPath);
  run.err = ReadFileText(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return run;
}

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
  const TRun run = RunTessel(args);
  EXPECT_EQ(c.status, run.status);
  EXPECT_EQ(Expand(c.out, map, tmp), run.out);
  EXPECT_EQ(Expand(c.err, map, tmp), run.err);
  EXPECT_FALSE(Exists(map));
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
                 "[ExpectedOutputs = Labels]\n",
                 1},
        ToolCase{"LabelFileInfiniteRow", {"{ex}/map.wts", "{data}/infinite.dat", "{map}"}, "",
                 "{data}/infinite.dat: No Winning Unit for data row 3 of 3: it holds a value that "
                 "is not a finite number, or is too far from every unit\n",
                 1},
        ToolCase{"MapFolderMissing", {"{ex}/map.wts", "{ex}/labels.dat", "{tmp}/out.map"}, "",
                 "cannot save to data file {tmp}/out.map\n", 1},
        ToolCase{"MapNameIsAFolder", {"{ex}/map.wts", "{ex}/labels.dat", "{data}"}, "",
                 "cannot save to data file {data}\n", 1}),
    [](const testing::TestParamInfo<ToolCase>& p) { return p.param.name; });

TEST(TesselRunTest, ExampleMapsSilentlyIntoTheDocumentedFile) {
  const std::string map = TempPath("out.map");
  const TRun run = RunTessel({TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", map});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/example.map.golden"), ReadFileText(map));
  std::remove(map.c_str());
}

TEST(TesselRunTest, ExistingMapFileIsReplaced) {
  const std::string map = TempPath("out.map");
  std::ofstream(map) << "an older map that is longer than the new one " << std::string(4000, 'x');
  const TRun run = RunTessel({TESSEL_EXAMPLES "/map.wts", TESSEL_EXAMPLES "/labels.dat", map});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/example.map.golden"), ReadFileText(map));
  std::remove(map.c_str());
}

}  // namespace
