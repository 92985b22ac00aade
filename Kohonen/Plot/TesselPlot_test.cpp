// The built tool, run as a user runs it: arguments in, exit status, standard
// output, standard error and the output file out, each checked on its own.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Spool.h"
#include "TestFiles.h"

namespace {

// stat follows symbolic links and succeeds for folders as well as files. A failure of any kind,
// such as an unreadable parent folder, counts as "not there".
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// `args` starts after the program name. Each call starts the tool afresh, so one run can affect
// the next only through the files it leaves.
TRun Plot(const std::vector<std::string>& args) { return RunProgram(TESSEL_PLOT_EXE, args); }

// In arguments and expected texts, "{data}" stands for this folder's test
// data, "{lib}" for the plot library's, "{out}" for the output file of the
// run and "{tmp}" for a folder that does not exist.
struct ToolCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
  // Ends the name that "{out}" expands to. It is .svg, which the tool accepts, except in the case
  // that tests the refusal of another ending.
  const char* extension = ".svg";
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ToolCase. Failure messages then show the case's name.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// Works on its own copy of `text`, so the shared test case stays unchanged. The same function
// expands arguments and expected messages, which keeps the paths in both alike.
std::string Expand(std::string text, const std::string& out, const std::string& tmp) {
  const std::pair<const char*, std::string> keys[] = {
      {"{data}", TESSEL_TESTDATA}, {"{lib}", TESSEL_PLOT_TESTDATA}, {"{out}", out}, {"{tmp}", tmp}};
  // The search goes on behind the inserted value, so a value that contained its own key could not
  // loop for ever. With "{lib}" standing for "/p", "{lib}/map_2x3.wts" matches at 0, becomes
  // "/p/map_2x3.wts", and the next search starts at 2 and finds nothing.
  for (const auto& [key, value] : keys)
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size()))
      text.replace(at, std::string(key).size(), value);
  return text;
}

// Expected after mistakes in the command line itself, such as an unknown option or a wrong number
// of files. Complaints about a file, or about a kind that lacks the file it needs, come without
// it.
const std::string kUsage =
    "Usage: TesselPlot [options] WeightFile OUTPUT\n"
    "Try 'TesselPlot --help' for more.\n";

// Holds no state: it only gives the test below its ToolCase through GetParam().
class TesselPlotFailureTest : public testing::TestWithParam<ToolCase> {};

// Every failure ends with status 1, says why on standard error alone, and
// leaves no output file behind.
TEST_P(TesselPlotFailureTest, ReportsOnStandardErrorAndWritesNothing) {
  const ToolCase& c = GetParam();
  const std::string out = TempPath(std::string("out") + c.extension);
  // Nothing here creates this folder, so writing "{tmp}/out.svg" has to fail.
  const std::string tmp = TempPath("no-such-folder");
  // The path is the same for each case with the same extension. A file left by an earlier run
  // would make the last check fail although this run wrote nothing.
  std::remove(out.c_str());
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a, out, tmp));
  const TRun run = Plot(args);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  // The whole text is compared, so an additional message or a missing line end fails too.
  EXPECT_EQ(Expand(c.err, out, tmp), run.err);
  EXPECT_FALSE(Exists(out));
}

// Without a name generator GoogleTest numbers these tests from 0, and the case's name shows up as
// the parameter's value. The numbers in the messages follow from the inputs: map_2x3 has 2 x 3 = 6
// units, so a file with 5 or 4 rows does not fit. Units are counted from 0 along the rows, so unit
// 4 lies at row 4 / 3 = 1, column 4 % 3 = 1, and a row that says "1 2" is refused. The 65 panels
// are one above the limit of 64.
INSTANTIATE_TEST_SUITE_P(
    Failures, TesselPlotFailureTest,
    testing::Values(
        ToolCase{"NoArguments", {}, "TesselPlot: give a weight file and an output file\n" + kUsage},
        ToolCase{
            "ThreeFiles", {"a", "b.svg", "c"}, "TesselPlot: more than two files: c\n" + kUsage},
        ToolCase{"UnknownOption",
                 {"--fast", "a", "{out}"},
                 "TesselPlot: unknown option '--fast'\n" + kUsage},
        ToolCase{"UnknownKind",
                 {"--kind", "umatrix,pie", "a", "{out}"},
                 "TesselPlot: --kind: unknown kind \"pie\"; the kinds are umatrix, hits, labels, "
                 "planes, clusters, all\n" +
                     kUsage},
        ToolCase{"UMatrixValue",
                 {"--umatrix=half", "a", "{out}"},
                 "TesselPlot: --umatrix: give full or units, not \"half\"\n" + kUsage},
        ToolCase{"OutputName",
                 {"{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: {out}: the output's name must end in .svg (a picture) or .html (a "
                 "page)\n" +
                     kUsage,
                 ".png"},
        ToolCase{"WeightFileMissing",
                 {"{data}/missing.wts", "{out}"},
                 "TesselPlot: {data}/missing.wts: Error on File Open\n"},
        ToolCase{"WeightFileIsATable",
                 {"{lib}/rows_2x3.csv", "{out}"},
                 "TesselPlot: {lib}/rows_2x3.csv: it holds a table (csv), not a map; give a "
                 "network file, a "
                 "SOM_PAK codebook or an ESOM .wts\n"},
        ToolCase{"MapFileRows",
                 {"--map", "{data}/wrong_rows.map", "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: {data}/wrong_rows.map: it has 5 rows, the map 6 units; it does not "
                 "belong to the "
                 "map in {lib}/map_2x3.wts\n"},
        ToolCase{"MapFileUnit",
                 {"--map", "{data}/wrong_unit.map", "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: {data}/wrong_unit.map, row 5: unit 4 of the map lies at 1 1, the row "
                 "says 1 2; it "
                 "does not belong to the map in {lib}/map_2x3.wts\n"},
        ToolCase{"MapFileTruncated",
                 {"--map", "{data}/truncated.map", "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: {data}/truncated.map, line 5: More rows than the file holds\n"},
        ToolCase{"DataInputs",
                 {"--data", "{data}/three_inputs.csv", "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: {data}/three_inputs.csv: its rows have 3 inputs, the map takes 2; it "
                 "does not "
                 "belong to the map in {lib}/map_2x3.wts\n"},
        ToolCase{"DataColumnMissing",
                 {"--data", "{lib}/rows_2x3.csv", "--columns", "size,weight", "{lib}/map_2x3.wts",
                  "{out}"},
                 "TesselPlot: {lib}/rows_2x3.csv: --columns: no column named \"weight\"\n"},
        ToolCase{"DataIsAMap",
                 {"--data", "{lib}/map_2x3.wts", "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: {lib}/map_2x3.wts: it holds a map (network), not rows of data\n"},
        ToolCase{"HitsUnknown",
                 {"--kind", "hits", "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: --kind hits needs a map file (--map) or a data file (--data)\n"},
        ToolCase{"LabelsUnknown",
                 {"--kind", "labels", "--data", "{lib}/rows_2x3.csv", "--label", "none",
                  "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: --kind labels needs a map file (--map) or a data file whose rows "
                 "carry labels "
                 "(--data)\n"},
        ToolCase{"TooManyPanels",
                 {"{data}/cube_65.wts", "{out}"},
                 "TesselPlot: {data}/cube_65.wts: the map's grid makes 65 panels (one per value of "
                 "its leading "
                 "coordinates); at most 64 are drawn\n"},
        ToolCase{"HexagonalFullUMatrix",
                 {"--umatrix", "full", "{data}/hexa_3x4.cod", "{out}"},
                 "TesselPlot: {data}/hexa_3x4.cod: --umatrix full draws the cells between the "
                 "units of a rectangular grid; this map is hexagonal: give --umatrix units\n"},
        ToolCase{"ClustersUnknown",
                 {"--kind", "clusters", "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: --kind clusters needs a cluster file (--clusters)\n"},
        ToolCase{"ClusterFileNameless",
                 {"--clusters=", "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: --clusters needs a file name\n" + kUsage},
        ToolCase{"ClusterFileMissing",
                 {"--clusters", "{data}/missing.csv", "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: {data}/missing.csv: cannot open the file\n"},
        ToolCase{"ClusterFileOfAnotherMap",
                 {"--clusters", "{data}/clusters_2x2.csv", "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: {data}/clusters_2x2.csv: it has 4 rows, the map 6 units\n"},
        ToolCase{"ClusterFileUnit",
                 {"--clusters", "{data}/clusters_wrong_unit.csv", "--kind", "umatrix", "{lib}/map_2x3.wts",
                  "{out}"},
                 "TesselPlot: {data}/clusters_wrong_unit.csv, line 6: unit 4 of the map lies at 1 1, the row says "
                 "1 2\n"},
        ToolCase{"ClusterFileIsAMap",
                 {"--clusters", "{lib}/map_2x3.wts", "{lib}/map_2x3.wts", "{out}"},
                 "TesselPlot: {lib}/map_2x3.wts: it holds a map (network), not rows of data: a cluster file is a "
                 "table of the map's units\n"},
        ToolCase{"OutputFolderMissing",
                 {"{lib}/map_2x3.wts", "{tmp}/out.svg"},
                 "TesselPlot: {tmp}/out.svg: cannot create the file (is the folder there and "
                 "writable?)\n"}));

// A failure keeps the file that was there before, byte for byte.
TEST(TesselPlot, FailureKeepsTheEarlierOutput) {
  const std::string out = TempPath("kept.svg");
  // The text is no picture, so whatever the tool might write in its place would show.
  WriteFileText(out, "earlier\n");
  // The arguments themselves are valid. The run fails on what the map file holds, 5 rows for 6
  // units, as in the MapFileRows case.
  const TRun run =
      Plot({"--map", TESSEL_TESTDATA "/wrong_rows.map", TESSEL_PLOT_TESTDATA "/map_2x3.wts", out});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("earlier\n", ReadFileText(out));
  std::remove(out.c_str());
}

// Past a file size limit (a shell's ulimit -f, here 1000 bytes; the picture
// takes more) the run says so and ends with status 1, the earlier picture
// whole and nothing left beside it.
TEST(TesselPlot, AFileSizeLimitKeepsTheEarlierOutput) {
  const std::string out = TempPath("limited.svg");
  WriteFileText(out, "earlier\n");
  // On POSIX systems a write past the limit raises SIGXFSZ, which by default ends the process.
  // Status 1 and the message below therefore also show that the tool outlives the signal and
  // reports the failed write itself.
  const TRun run =
      RunProgramUnderFileSizeLimit(TESSEL_PLOT_EXE, {TESSEL_PLOT_TESTDATA "/map_2x3.wts", out}, 1000);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("TesselPlot: " + out + ": cannot write the file (is the disk full?)\n", run.err);
  EXPECT_EQ("earlier\n", ReadFileText(out));
  // The file name without its folder. If the path had no slash, npos + 1 would wrap to 0 and keep
  // the whole path.
  const std::string name = out.substr(out.rfind('/') + 1);
  // Looks for leftovers called by a dot and the output's name, with anything after it. If
  // temporary files are ever named differently, this prefix has to follow, or the check would pass
  // without seeing them.
  EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), "." + name));
  std::remove(out.c_str());
}

TEST(TesselPlot, HelpAndVersionGoToStandardOutput) {
  // The unknown option is there on purpose: --help has to win over the error it would otherwise
  // cause.
  const TRun help = Plot({"--help", "--bad"});
  EXPECT_EQ(0, help.status);
  // Position 0 means that the output starts with this line. The rest of the help may change
  // without touching the test.
  EXPECT_EQ(0u, help.out.find("Usage: TesselPlot [options] WeightFile OUTPUT\n"));
  EXPECT_EQ("", help.err);
  const TRun version = Plot({"--version"});
  EXPECT_EQ(0, version.status);
  // Compared in full, so a new version number has to be entered here too.
  EXPECT_EQ("TesselPlot (Tessel) 0.1.0\n", version.out);
  EXPECT_EQ("", version.err);
}

// A run that succeeds is quiet and writes what the library draws: the
// golden pictures of the tiny map, from the same files by the command line.
TEST(TesselPlot, DrawsTheGoldenPicturesQuietly) {
  struct Case {
    std::vector<std::string> args;
    // A file name in the plot library's test data. Its extension also decides which kind of output
    // the tool is asked for.
    const char* golden;
  };
  const std::string lib = TESSEL_PLOT_TESTDATA;
  // Several cases share a golden file to pin down the defaults: no options must draw the same as
  // --kind umatrix, and a map file without --kind the same as umatrix,labels. "--kind=labels"
  // covers the form with "=", and the title has an ampersand because SVG, being XML, needs it
  // escaped.
  const Case cases[] = {
      {{"--kind", "umatrix"}, "umatrix.golden.svg"},
      {{}, "umatrix.golden.svg"},  // no labels known: the U-matrix alone
      {{"--kind", "umatrix,labels", "--umatrix", "full", "--map", lib + "/map_2x3.map"},
       "umatrix_full.golden.svg"},
      {{"--umatrix", "full", "--map", lib + "/map_2x3.map"},
       "umatrix_full.golden.svg"},  // labels by default
      {{"--kind", "hits", "--data", lib + "/rows_2x3.csv"}, "hits.golden.svg"},
      {{"--kind=labels", "--title", "cats & dogs", "--map", lib + "/map_2x3.map"},
       "labels.golden.svg"},
      {{"--kind", "planes", "--data", lib + "/rows_2x3.csv"}, "planes.golden.svg"},
      {{"--kind", "umatrix,hits,labels", "--map", lib + "/map_2x3.map", "--data",
        lib + "/rows_2x3.csv"},
       "page.golden.html"},
      {{"--kind", "umatrix,labels,clusters", "--map", lib + "/map_2x3.map", "--clusters",
        TESSEL_TESTDATA "/clusters_2x3.dat"},
       "clusters.golden.svg"},
      {{"--kind", "clusters", "--map", lib + "/map_2x3.map", "--clusters", TESSEL_TESTDATA "/clusters_2x3.dat"},
       "clusters_page.golden.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string golden = lib + "/" + c.golden;
    // Takes over the golden file's last extension, since the tool chooses picture or page by the
    // output's name: "page.golden.html" yields ".html" and so "picture.html".
    const std::string out = TempPath(golden.substr(golden.rfind('.')).insert(0, "picture"));
    std::vector<std::string> args = c.args;
    // The two file names go last and in this order, weight file before output.
    args.push_back(lib + "/map_2x3.wts");
    args.push_back(out);
    const TRun run = Plot(args);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(ReadFileText(golden), ReadFileText(out));
    // The next case with this extension uses the same path. The first two cases even share their
    // golden file, so a picture left here could hide that the second run wrote none.
    std::remove(out.c_str());
  }
}

// An OUTPUT ending in .svgz is the golden SVG compressed, the same bytes on
// every run.
TEST(TesselPlot, DrawsACompressedPictureUnderAnSvgzName) {
  const std::string lib = TESSEL_PLOT_TESTDATA;
  const std::string out = TempPath("picture.svgz");
  const std::vector<std::string> args = {"--kind", "umatrix", lib + "/map_2x3.wts", out};
  const TRun run = Plot(args);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  const std::string bytes = ReadFileText(out);
  // These two bytes open every gzip file. They show that the output is really compressed and not a
  // plain SVG under another name.
  EXPECT_EQ("\x1f\x8b", bytes.substr(0, 2));
  {
    // Reads the picture back through the spool, whose copy must hold the unpacked text. The block
    // ends the copy's life before the tool writes to the same output again.
    const std::optional<TSpool> copy = SpoolInput(out, TPipes::Spool);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(ReadFileText(lib + "/umatrix.golden.svg"), ReadFileText(copy->Path()));
  }
  // A gzip header has room for a time stamp and a file name. Equal bytes after a second run show
  // that nothing that varies between runs got in.
  EXPECT_EQ(0, Plot(args).status);
  EXPECT_EQ(bytes, ReadFileText(out));
  std::remove(out.c_str());
}

// What a reader leaves out is said in one note on standard error, and
// nothing with --quiet; the picture is the same either way.
TEST(TesselPlot, NotesWhatTheReadersLeaveOutUnlessQuiet) {
  const std::string lib = TESSEL_PLOT_TESTDATA;
  std::string rows = ReadFileText(lib + "/rows_2x3.csv"), withIds;
  // Puts a text column in front of the table: "id" on the header line, then r1, r2 and so on.
  // "a,b\n1,2\n" becomes "id,a,b\nr1,1,2\n", with `from` going 0, 4, 8 and stopping at the size. A
  // last line without a line end is taken whole, because substr cuts its length to what is left,
  // and gets a line end.
  for (std::size_t from = 0, n = 0; from < rows.size(); ++n) {
    const std::size_t end = rows.find('\n', from);
    withIds += (n == 0 ? std::string("id") : "r" + std::to_string(n)) + "," + rows.substr(from, end - from) + "\n";
    from = end == std::string::npos ? rows.size() : end + 1;
  }
  const std::string data = TempPath("with_ids.csv"), out = TempPath("noted.svg");
  WriteFileText(data, withIds);
  const std::string codebook = TESSEL_CONVERT_TESTDATA "/colours_vcal.cod";
  // An empty `golden` means that the picture is compared with the one in `unlabelled`.
  struct Case { std::vector<std::string> args; std::string golden; std::string err; };
  const Case cases[] = {
      {{"--kind", "hits", "--data", data, lib + "/map_2x3.wts"}, lib + "/hits.golden.svg",
       "TesselPlot: " + data + ": note: column 1 (\"id\") is not a number on line 2 and is left out of the "
       "inputs; --columns chooses the inputs\n"},
      {{"--quiet", "--kind", "hits", "--data", data, lib + "/map_2x3.wts"}, lib + "/hits.golden.svg", ""},
      {{codebook}, "", "TesselPlot: " + codebook + ": note: 3 unit labels (as vcal writes them) left out: a map "
                       "holds no labels of its units\n"},
      {{"--quiet", codebook}, "", ""},
  };
  // The reference for the vcal codebook: the same map from a file without unit labels. The loop
  // needs this picture, so a failure here ends the test.
  const std::string unlabelled = TempPath("unlabelled.svg");
  ASSERT_EQ(0, Plot({TESSEL_CONVERT_TESTDATA "/colours.cod", unlabelled}).status);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = c.args;
    args.push_back(out);
    const TRun run = Plot(args);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(c.err, run.err);
    EXPECT_EQ(ReadFileText(c.golden.empty() ? unlabelled : c.golden), ReadFileText(out));
  }
  std::remove(out.c_str());
  std::remove(unlabelled.c_str());
}

// Other codebook formats draw the same map: the SOM_PAK codebook of
// TesselConvert's tests (xdim 4, ydim 3: rows 0..2, columns 0..3) against
// the network file converted from it.
TEST(TesselPlot, DrawsSomPakCodebooksAsTheirNetworkFiles) {
  const std::string fromCodebook = TempPath("cod.svg"), fromNetwork = TempPath("net.svg");
  ASSERT_EQ(0, Plot({TESSEL_CONVERT_TESTDATA "/colours.cod", fromCodebook}).status);
  ASSERT_EQ(0, Plot({TESSEL_CONVERT_TESTDATA "/colours.golden.wts", fromNetwork}).status);
  EXPECT_EQ(ReadFileText(fromNetwork), ReadFileText(fromCodebook));
  // Equal pictures alone would not reveal axes swapped in both. With xdim 4 as columns and ydim 3
  // as rows, the last unit is row 2, column 3; swapped, there would be no such unit.
  EXPECT_NE(std::string::npos, ReadFileText(fromCodebook).find("data-unit=\"2 3\""));
  std::remove(fromCodebook.c_str());
  std::remove(fromNetwork.c_str());
}

// A SOM_PAK hexa codebook (xdim 4, ydim 3) is drawn as hexagons, one per
// unit, under the line that names its grid; its full U-matrix is refused.
TEST(TesselPlot, DrawsHexagonalCodebooksAsHexagons) {
  const std::string out = TempPath("hexa.svg");
  const TRun run = Plot({TESSEL_TESTDATA "/hexa_3x4.cod", out});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  const std::string svg = ReadFileText(out);
  // Counts the opening tags by searching on from one character behind each hit.
  std::size_t polygons = 0;
  for (std::size_t at = svg.find("<polygon data-unit="); at != std::string::npos;
       at = svg.find("<polygon data-unit=", at + 1))
    ++polygons;
  EXPECT_EQ(12u, polygons);
  // No unit may be drawn as the rectangle of a rectangular grid.
  EXPECT_EQ(std::string::npos, svg.find("<rect data-unit="));
  // The escapes are the UTF-8 bytes of the multiplication sign, and the blank after them also ends
  // the hex escape. The line gives rows before columns, 3 by 4, although the codebook states xdim
  // first.
  EXPECT_NE(std::string::npos, svg.find(">3 \xC3\x97 4 hexagonal</text>"));
  std::remove(out.c_str());
}

// --clusters draws the borders over the kinds asked for and changes
// nothing else: without the border groups the picture is the one drawn
// without --clusters, on a rectangular map and a hexagonal one alike.
TEST(TesselPlot, DrawsClusterBordersOverTheKindsAsked) {
  const std::string plain = TempPath("plain.svg"), bordered = TempPath("bordered.svg");
  const std::string clusters = TempPath("hexa_clusters.csv");
  // One row for each of the 3 x 4 units. Columns 0 and 1 form cluster 0, columns 2 and 3 cluster
  // 1, so there is a border to draw down the middle.
  WriteFileText(clusters, "unit_row,unit_column,cluster\n0,0,0\n0,1,0\n0,2,1\n0,3,1\n1,0,0\n1,1,0\n1,2,1\n"
                          "1,3,1\n2,0,0\n2,1,0\n2,2,1\n2,3,1\n");
  const std::string lib = TESSEL_PLOT_TESTDATA;
  // The weight file stands last in each list, because the output is appended behind it and the
  // trace names the map by it.
  const std::vector<std::vector<std::string>> maps = {
      {"--map", lib + "/map_2x3.map", "--kind", "all", "--data", lib + "/rows_2x3.csv", lib + "/map_2x3.wts"},
      {TESSEL_TESTDATA "/hexa_3x4.cod"}};
  // Matched to `maps` by index, so both lists have to keep the same order and length.
  const std::vector<std::string> clusterFiles = {TESSEL_TESTDATA "/clusters_2x3.dat", clusters};
  for (std::size_t m = 0; m < maps.size(); ++m) {
    SCOPED_TRACE(maps[m].back());
    std::vector<std::string> args = maps[m];
    args.push_back(plain);
    ASSERT_EQ(0, Plot(args).status);
    // Only the output's name and the --clusters option differ between the two runs, so any other
    // difference in the pictures comes from the borders.
    args.back() = bordered;
    args.insert(args.begin(), {"--clusters", clusterFiles[m]});
    const TRun run = Plot(args);
    ASSERT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    std::string svg = ReadFileText(bordered);
    int groups = 0;
    // Cuts out one border group per pass. The search restarts at the front because erasing moves
    // the text behind it, and it ends once no group is left. The first closing tag is taken as the
    // group's end, so a border group must not hold another group.
    for (std::size_t at = svg.find("<g class=\"m borders\""); at != std::string::npos;
         at = svg.find("<g class=\"m borders\"")) {
      const std::size_t end = svg.find("</g>\n", at);
      // A group without a single line would mean that the clusters were read but no border drawn.
      EXPECT_NE(std::string::npos, svg.substr(at, end - at).find("<line "));
      // The 5 is the length of "</g>\n", so the closing tag and its line end go as well. With `at`
      // 100 and `end` 180, 85 characters are erased, 100 to 184.
      svg.erase(at, end + 5 - at);
      ++groups;
    }
    EXPECT_EQ(m == 0 ? 4 : 1, groups);  // hits and labels over the U-matrix, two planes; the U-matrix
    // What remains must match byte for byte, so even a stray blank line left by --clusters would
    // fail.
    EXPECT_EQ(ReadFileText(plain), svg);
  }
  std::remove(plain.c_str());
  std::remove(bordered.c_str());
  std::remove(clusters.c_str());
}

}  // namespace
