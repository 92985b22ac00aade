// The built tool, run as a user runs it: arguments in, exit status, standard
// output, standard error and the cluster file out, each checked on its own.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ClusterCommand.h"
#include "TestFiles.h"

namespace {

// True for whatever stat can reach, a folder included, so a failed run that left anything at all
// under the output's name is noticed.
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Starts the built executable as a separate process, so the tests see the real exit status and
// both output streams rather than a function's return value.
TRun Cluster(const std::vector<std::string>& args) { return RunProgram(TESSEL_CLUSTER_EXE, args); }

// "{data}" stands for the test data, "{out}" for the run's output file,
// "{tmp}" for a folder that does not exist.
std::string Expand(std::string text, const std::string& out, const std::string& tmp) {
  const std::pair<const char*, std::string> keys[] = {{"{data}", TESSEL_TESTDATA}, {"{out}", out}, {"{tmp}", tmp}};
  // The keys are replaced one after another, each wherever it occurs. The search resumes behind
  // the inserted value, so a value containing its own key cannot loop forever; a later key,
  // though, would still be found inside a value inserted earlier.
  for (const auto& [key, value] : keys)
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, std::string(key).size(), value);
  return text;
}

// One run and what it must give. `out` decides which kind of run is expected: text means status 0
// and exactly that file, "" means status 1 and no file. A success therefore cannot be described
// with an empty `out`.
struct ToolCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
  std::string out;  // the cluster file, "" for none
  // Last and with a default, so that only cases about the choice of format need to give it.
  const char* extension = ".csv";
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of the object's bytes. It has to stay in the namespace of ToolCase.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// Follows the message of a bad argument only; a run that fails on its files or on the map's size
// prints its message alone. The text repeats the tool's own, so a change to the usage there must
// be made here too.
const std::string kUsage =
    "Usage: TesselCluster [--clusters K] [--to dataset|csv] [--quiet] WeightFile ClusterFile\n"
    "Try 'TesselCluster --help' for more.\n";

const std::string kHeader = "unit_row,unit_column,cluster\n";

class TesselClusterTest : public testing::TestWithParam<ToolCase> {};

// A success writes the cluster file and nothing on standard output; a
// failure ends with status 1, says why on standard error and leaves no file.
TEST_P(TesselClusterTest, WritesTheClustersOrSaysWhyNot) {
  const ToolCase& c = GetParam();
  // The extension matters beyond the name: without --to the tool picks the format from it, so
  // ".dat" yields a data set file.
  const std::string out = TempPath(std::string("clusters") + c.extension);
  const std::string tmp = TempPath("no-such-folder");
  // A file left by an earlier, aborted run would make a case that expects no output fail.
  std::remove(out.c_str());
  std::vector<std::string> args;
  // The same `out` and `tmp` expand the arguments here and the expected messages below, so the
  // paths in both agree.
  for (const std::string& a : c.args) args.push_back(Expand(a, out, tmp));
  const TRun run = Cluster(args);
  EXPECT_EQ(c.out.empty() ? 1 : 0, run.status);
  EXPECT_EQ("", run.out);
  // Compared whole, so a case with an empty `err` also proves that no note was printed.
  EXPECT_EQ(Expand(c.err, out, tmp), run.err);
  if (c.out.empty()) {
    EXPECT_FALSE(Exists(out));
  } else {
    EXPECT_EQ(c.out, ReadFileText(out));
    std::remove(out.c_str());
  }
}

// The two_groups map has 8 units and ties has 4. Both have 2 as the whole square root, hence "the
// one count" in their notes, while the 3 units of three.cod leave no count from 2 upwards. Torus
// and Flat differ in column 3: across the wrap it joins column 0, without it columns 1 and 2.
// CsvAsked shows --to winning over the name ".txt". ClustersBeyondTheInts expects 2147483647
// because a larger K is lowered to the largest int before it is compared with the units.
INSTANTIATE_TEST_SUITE_P(
    Runs, TesselClusterTest,
    testing::Values(
        // The left half of the map lies near 0, the right near 10.
        ToolCase{"TwoGroupsCut",
                 {"--clusters", "2", "{data}/two_groups.cod", "{out}"},
                 "",
                 kHeader + "0,0,0\n0,1,0\n0,2,1\n0,3,1\n1,0,0\n1,1,0\n1,2,1\n1,3,1\n"},
        ToolCase{"TwoGroupsChosen",
                 {"{data}/two_groups.cod", "{out}"},
                 "TesselCluster: {data}/two_groups.cod: 2 clusters, the one count from 2 to the square root of "
                 "the units; its Davies-Bouldin index is 0.0200; --clusters K gives another count\n",
                 kHeader + "0,0,0\n0,1,0\n0,2,1\n0,3,1\n1,0,0\n1,1,0\n1,2,1\n1,3,1\n"},
        ToolCase{"Quiet",
                 {"--quiet", "{data}/two_groups.cod", "{out}"},
                 "",
                 kHeader + "0,0,0\n0,1,0\n0,2,1\n0,3,1\n1,0,0\n1,1,0\n1,2,1\n1,3,1\n"},
        // Every merge costs 0: the lowest pair goes first, so cluster 0
        // grows from unit 0 along the row.
        ToolCase{"TiesThree", {"--clusters=3", "{data}/ties.cod", "{out}"}, "", kHeader + "0,0,0\n0,1,0\n0,2,1\n0,3,2\n"},
        ToolCase{"TiesOne", {"--clusters", "1", "{data}/ties.cod", "{out}"}, "", kHeader + "0,0,0\n0,1,0\n0,2,0\n0,3,0\n"},
        ToolCase{"TiesAll", {"--clusters", "4", "{data}/ties.cod", "{out}"}, "", kHeader + "0,0,0\n0,1,1\n0,2,2\n0,3,3\n"},
        ToolCase{"TiesChosen",
                 {"{data}/ties.cod", "{out}"},
                 "TesselCluster: {data}/ties.cod: 2 clusters, the one count from 2 to the square root of the "
                 "units; its Davies-Bouldin index is infinite: the centres of two clusters coincide; --clusters K "
                 "gives another count\n",
                 kHeader + "0,0,0\n0,1,0\n0,2,0\n0,3,1\n"},
        // Columns 0 and 3 are alike and touch only across the wrap.
        ToolCase{"Torus",
                 {"--clusters", "2", "{data}/torus_2x4.wts", "{out}"},
                 "",
                 kHeader + "0,0,0\n0,1,1\n0,2,1\n0,3,0\n1,0,0\n1,1,1\n1,2,1\n1,3,0\n"},
        ToolCase{"Flat",
                 {"--clusters", "2", "{data}/flat_2x4.wts", "{out}"},
                 "",
                 kHeader + "0,0,0\n0,1,1\n0,2,1\n0,3,1\n1,0,0\n1,1,1\n1,2,1\n1,3,1\n"},
        ToolCase{"Hexagonal",
                 {"--clusters", "3", "{data}/hexa_3x4.cod", "{out}"},
                 "",
                 kHeader + "0,0,0\n0,1,0\n0,2,1\n0,3,2\n1,0,0\n1,1,1\n1,2,2\n1,3,2\n2,0,0\n2,1,1\n2,2,1\n2,3,2\n"},
        ToolCase{"DataSetByName",
                 {"--clusters", "2", "{data}/ties.cod", "{out}"},
                 "",
                 "[FormatVersion = 1.0]\n\n[DataSet]\n[Rows = 4]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n"
                 "[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n0 0   [0 ] \n0 1   [0 ] \n0 2   [0 ] \n"
                 "0 3   [1 ] \n[~Data]\n\n[~DataSet]\n",
                 ".dat"},
        ToolCase{"CsvAsked", {"--to", "csv", "--clusters", "4", "{data}/ties.cod", "{out}"}, "",
                 kHeader + "0,0,0\n0,1,1\n0,2,2\n0,3,3\n", ".txt"},
        ToolCase{"TooSmallToChoose",
                 {"{data}/three.cod", "{out}"},
                 "TesselCluster: {data}/three.cod: 1 cluster: a map of 3 units is too small to choose a count of "
                 "clusters (it takes at least 4 units); --clusters K gives another count\n",
                 kHeader + "0,0,0\n0,1,0\n0,2,0\n"},

        ToolCase{"NoArguments", {}, "TesselCluster: give a weight file and a cluster file\n" + kUsage, ""},
        ToolCase{"ThreeFiles", {"a", "b", "c"}, "TesselCluster: more than two files: c\n" + kUsage, ""},
        ToolCase{"UnknownOption", {"--fast", "a", "{out}"}, "TesselCluster: unknown option '--fast'\n" + kUsage, ""},
        ToolCase{"ClustersZero",
                 {"--clusters", "0", "{data}/ties.cod", "{out}"},
                 "TesselCluster: --clusters: give a whole number of clusters, 1 or more, not \"0\"\n" + kUsage,
                 ""},
        ToolCase{"ClustersNegative",
                 {"--clusters=-2", "{data}/ties.cod", "{out}"},
                 "TesselCluster: --clusters: give a whole number of clusters, 1 or more, not \"-2\"\n" + kUsage,
                 ""},
        ToolCase{"ClustersFraction",
                 {"--clusters", "2.5", "{data}/ties.cod", "{out}"},
                 "TesselCluster: --clusters: give a whole number of clusters, 1 or more, not \"2.5\"\n" + kUsage,
                 ""},
        ToolCase{"ClustersText",
                 {"--clusters", "two", "{data}/ties.cod", "{out}"},
                 "TesselCluster: --clusters: give a whole number of clusters, 1 or more, not \"two\"\n" + kUsage,
                 ""},
        ToolCase{"ClustersBeyondTheUnits",
                 {"--clusters", "5", "{data}/ties.cod", "{out}"},
                 "TesselCluster: --clusters 5: the map has only 4 units\n",
                 ""},
        ToolCase{"ClustersBeyondTheInts",
                 {"--clusters", "99999999999999", "{data}/ties.cod", "{out}"},
                 "TesselCluster: --clusters 2147483647: the map has only 4 units\n",
                 ""},
        ToolCase{"UnknownFormat",
                 {"--to", "esom-lrn", "{data}/ties.cod", "{out}"},
                 "TesselCluster: --to: give dataset or csv, not \"esom-lrn\"\n" + kUsage,
                 ""},
        ToolCase{"WeightFileMissing", {"{data}/missing.wts", "{out}"}, "TesselCluster: {data}/missing.wts: Error on File Open\n", ""},
        ToolCase{"WeightFileIsATable",
                 {"{data}/table.csv", "{out}"},
                 "TesselCluster: {data}/table.csv: it holds a table (csv), not a map; give a network file, a "
                 "SOM_PAK codebook or an ESOM .wts\n",
                 ""},
        ToolCase{"WeightFileDamaged",
                 {"{data}/damaged.cod", "{out}"},
                 "TesselCluster: {data}/damaged.cod, line 3, column 1: \"x\" is not a finite number\n",
                 ""},
        ToolCase{"OutputFolderMissing",
                 {"{data}/ties.cod", "{tmp}/clusters.csv"},
                 "TesselCluster: {tmp}/clusters.csv: cannot create the file (is the folder there and writable?)\n",
                 ""},
        ToolCase{"OutputIsTheWeightFile",
                 {"{data}/ties.cod", "{data}/ties.cod"},
                 "TesselCluster: {data}/ties.cod: the cluster file would be the weight file itself; give it "
                 "another name\n",
                 ""}),
    [](const testing::TestParamInfo<ToolCase>& param) { return std::string(param.param.name); });

TEST(TesselCluster, HelpAndVersionGoToStandardOutput) {
  const TRun help = Cluster({"--help"});
  EXPECT_EQ(0, help.status);
  // A position of 0 means that the help begins with the usage line, not merely that it contains
  // it.
  EXPECT_EQ(0u, help.out.find("Usage: TesselCluster [--clusters K]"));
  EXPECT_NE(std::string::npos, help.out.find("Davies-Bouldin"));
  EXPECT_EQ("", help.err);
  // The lone "x" would be a usage error in a normal run, which needs two files; --version is
  // answered before the files are counted.
  const TRun version = Cluster({"--version", "x"});
  EXPECT_EQ(0, version.status);
  // The version is spelled out here, so this text has to change whenever kTesselVersion does.
  EXPECT_EQ("TesselCluster (Tessel) 0.1.0\n", version.out);
}

// A failed run leaves the earlier cluster file as it was.
TEST(TesselCluster, AFailureKeepsTheEarlierFile) {
  const std::string out = TempPath("kept.csv");
  WriteFileText(out, "earlier\n");
  // 9 clusters exceed the 4 units of the map, which is found out only after the output has been
  // opened for writing. The test thus covers the stretch in which a new file is already begun but
  // not yet put in place, and fails if opening the output ever touches the earlier file.
  const TRun run = Cluster({"--clusters", "9", TESSEL_TESTDATA "/ties.cod", out});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("earlier\n", ReadFileText(out));
  std::remove(out.c_str());
}

// Calls the function directly instead of running the tool. The last name has no dot: "csv" is
// shorter than ".csv", so it is not taken for an extension and falls to the data set format, as
// other endings do.
TEST(TesselCluster, TheFormatFollowsTheName) {
  EXPECT_EQ(TFormat::Csv, ClusterFormatOf("a.csv"));
  EXPECT_EQ(TFormat::Csv, ClusterFormatOf("a.csv.gz"));
  EXPECT_EQ(TFormat::DataSet, ClusterFormatOf("a.dat"));
  EXPECT_EQ(TFormat::DataSet, ClusterFormatOf("csv"));
}

}  // namespace
