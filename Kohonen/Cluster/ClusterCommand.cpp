/*
 * Parses the arguments into a TClusterLine, loads the map, reads its codebook, clusters the units,
 * cuts the result at one count and writes it through a TOutputFile. Nothing but that line and the
 * objects passed along carries state between the steps. Failures travel as exceptions: a bad
 * argument as TClusterUsage, a failed run as TRunError, into which the steps turn the errors of
 * the readers, the clustering and the writer. RunTesselCluster catches both and turns them into a
 * message and exit status 1. The order in ClusterMap matters, since an earlier output file must
 * survive until the new one is complete.
 */
#include "ClusterCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <ostream>
#include <utility>

#include "ClusterFile.h"
#include "Codebook.h"
#include "Exception.h"
#include "GzipWriter.h"
#include "InputFile.h"
#include "NumberText.h"
#include "OutputFile.h"
#include "TesselVersion.h"
#include "ToolArguments.h"
#include "UnitClusters.h"

namespace {

// Ends in a newline because it is printed as it stands, both ahead of the help and after a usage
// error.
const char* const kUsage = "Usage: TesselCluster [--clusters K] [--to dataset|csv] [--quiet] WeightFile ClusterFile\n";
const std::string kVersion = std::string("TesselCluster (Tessel) ") + kTesselVersion;
const char* const kHelp =
    "Clusters the units of a self-organizing map and writes the cluster of each\n"
    "unit: one row per unit, in unit order, its grid coordinates and its cluster\n"
    "number (0 to K-1, numbered in the order of each cluster's lowest unit).\n"
    "WeightFile is a network file, a SOM_PAK codebook (.cod) or an ESOM .wts.\n"
    "\n"
    "The units are merged two clusters at a time under Ward's criterion (the\n"
    "least growth of the within-cluster sum of squares), and only clusters that\n"
    "touch on the map's grid may merge: across the wrap on a toroidal map, six\n"
    "ways on a hexagonal one. Equal costs merge the pair of lowest units first,\n"
    "so the clusters are the same on every run and machine.\n"
    "\n"
    "  --clusters K         cut at K clusters, a whole number from 1 to the units\n"
    "                       (default: the K from 2 to the square root of the\n"
    "                       units with the lowest Davies-Bouldin index, the\n"
    "                       smaller K on ties; named on standard error)\n"
    "  --to FORMAT          dataset (a data set file laid out as Tessel's map\n"
    "                       files, the cluster as each unit's label) or csv (a\n"
    "                       header: unit_row, unit_column, cluster); default: csv\n"
    "                       for a name ending in .csv, dataset otherwise\n"
    "  --quiet              print no notes (the count chosen, ignored qualifiers)\n"
    "  -h, --help           show this help\n"
    "  --version            show the version\n"
    "\n"
    "A ClusterFile ending in .gz is written compressed. TesselClassify\n"
    "--clusters gives each row its unit's cluster; TesselPlot --clusters draws\n"
    "the borders between the clusters, and --kind clusters colours them.\n"
    "The exit status is 0 on success and 1 otherwise.\n";

// Being noreturn, it can end a branch that would otherwise have to yield a value; RunTesselCluster
// adds the program's name and the usage line.
[[noreturn]] void Usage(std::string message) { throw TClusterUsage{std::move(message)}; }

// A failure of the run, in full: file, place and what is wrong.
struct TRunError {
  std::string message;
};

[[noreturn]] void Fail(std::string message) { throw TRunError{std::move(message)}; }

std::string Where(const std::string& file, const TInterchangeError& e) {
  return (e.file.empty() ? file : e.file) + PlaceOf(e) + ": " + e.message;
}

// The size test must come first: the sizes are unsigned, so for "csv" against ".csv" the
// subtraction 3 - 4 would wrap around.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether two names reach one existing file.
bool SameFile(const std::string& a, const std::string& b) {
  // Comparing device and inode also catches links and different spellings of one path. An output
  // that does not exist yet fails its stat and so counts as a different file.
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::unique_ptr<TKohonenNetwork> LoadWeights(const TClusterLine& line, std::ostream& err) {
  const std::string& file = line.weightFile;
  try {
    TOpenedMap opened = OpenMap(file);
    if (!line.quiet)
      for (const std::string& note : opened.notes) err << "TesselCluster: " << file << ": " << note << '\n';
    // The map is a member of `opened`, not a local of its own, so it needs an explicit move: a
    // unique_ptr cannot be copied.
    return std::move(opened.map);
  } catch (const TKindError& e) {
    // The error's message continues the sentence, as in "it holds a table (csv), not a map".
    Fail(file + ": it " + e.message + "; give a network file, a SOM_PAK codebook or an ESOM .wts");
  } catch (const TOpenError& e) {
    // The network reader's words for a name that is not a regular file, as
    // TesselPlot says them.
    Fail(file + ": " + (IsRegularFile(file) ? e.message : std::string("Error on File Open")));
  } catch (const TInterchangeError& e) {
    Fail(Where(file, e));
  }
}

TCodebook ReadCodebook(const TKohonenNetwork& map, const std::string& file) {
  try {
    return TCodebook::Read(map, "TesselCluster");
  } catch (const TException& e) {
    Fail(file + ": " + e.message.value_or("Invalid Map") +
         ": its grid does not cover the map layer, or it has no map weights");
  }
}

// An index that is not finite is put in words; others get four decimals, so 0.02 reads "0.0200".
std::string IndexText(double index) {
  if (!std::isfinite(index)) return "infinite: the centres of two clusters coincide";
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", index);
  return text;
}

// The cut asked for, or the one chosen, said in a note.
std::vector<int> Cut(const TUnitClusters& clusters, const TClusterLine& line, std::ostream& err) {
  const int units = clusters.Units();
  if (line.clusters) {
    const int k = *line.clusters;
    if (k > units)
      Fail("--clusters " + std::to_string(k) + ": the map has only " + std::to_string(units) +
           (units == 1 ? " unit" : " units"));
    // Only touching clusters merge, so parts of the grid that do not touch can never become one
    // cluster; their number is the smallest K possible.
    if (k < clusters.Components())
      Fail("--clusters " + std::to_string(k) + ": the map's grid falls into " +
           std::to_string(clusters.Components()) + " parts that do not touch, so it has at least " +
           std::to_string(clusters.Components()) + " clusters");
    return clusters.CutAt(k);
  }
  const int k = clusters.ChooseClusterCount();
  if (!line.quiet) {
    err << "TesselCluster: " << line.weightFile << ": ";
    if (k >= 2) {
      // Finds the whole square root without floating point: for 8 units, 1 and 4 fit but 9 does
      // not, so root is 2. The cast makes the product 64-bit, so it cannot overflow an int.
      int root = 0;
      while (static_cast<long long>(root + 1) * (root + 1) <= units) ++root;
      // No count below the number of separate parts can be reached, so the range named in the note
      // starts no lower.
      const int lowest = std::max(2, clusters.Components());
      const std::string index = IndexText(clusters.DaviesBouldin(k));
      // 16 units on a connected grid give the range 2 to 4; 8 units give 2 to 2, a single
      // candidate, which gets the other wording.
      if (lowest < root)
        err << k << " clusters, the count of the lowest Davies-Bouldin index (" << index << ") among " << lowest
            << " to " << root;
      else
        err << k << " clusters, the one count from 2 to the square root of the units; its Davies-Bouldin index is "
            << index;
      err << "; --clusters K gives another count\n";
    } else {
      err << k << (k == 1 ? " cluster" : " clusters") << ": a map of " << units
          << (units == 1 ? " unit" : " units")
          << " is too small to choose a count of clusters (it takes at least 4 units); --clusters K gives "
             "another count\n";
    }
  }
  return clusters.CutAt(k);
}

// Each step turns its own errors into a TRunError naming the file at fault: the weight file up to
// the cut, the output after it.
void ClusterMap(const TClusterLine& line, std::ostream& err) {
  // Checked before anything is opened, because putting the output in place would replace the map
  // being read.
  if (SameFile(line.weightFile, line.output))
    Fail(line.output + ": the cluster file would be the weight file itself; give it another name");
  const std::unique_ptr<TKohonenNetwork> map = LoadWeights(line, err);
  const TCodebook codebook = ReadCodebook(*map, line.weightFile);
  // Made before the clustering, so that an output that cannot be made is
  // said before the note of the count chosen.
  const std::string& file = line.output;
  TOutputFile target(file);
  if (!target.Ok()) Fail(file + ": cannot create the file (is the folder there and writable?)");
  std::vector<int> cut;
  try {
    // Cut's own refusals are TRunErrors, which pass this handler untouched and keep their wording.
    cut = Cut(Cluster(codebook), line, err);
  } catch (const TUnitClusterError& e) {
    Fail(line.weightFile + ": " + e.what());
  }
  try {
    WriteClusterFile(codebook, cut, line.to ? *line.to : ClusterFormatOf(file), target.Stream());
  } catch (const TInterchangeError& e) {
    Fail(Where(file, e));
  }
  // Prepare finishes the new file and Place then swaps it in; a failure before Place leaves an
  // earlier file as it was.
  if (!target.Prepare()) Fail(file + ": cannot write the file (is the disk full?)");
  if (!target.Place()) Fail(file + ": cannot put the new file in place of the earlier one");
}

}  // namespace

TClusterLine ParseClusterLine(const std::vector<std::string>& args) {
  TClusterLine line;
  TToolArguments split;
  try {
    split = SplitArguments(args, {"--quiet"}, {"--clusters", "--to"});
  } catch (const TArgumentError& bad) {
    Usage(bad.message);
  }
  line.help = split.help;
  line.version = split.version;
  // Returns before option values and the number of files are checked, so "--version x" succeeds.
  if (line.help || line.version) return line;

  for (const auto& [name, value] : split.options) {
    if (name == "--quiet") {
      line.quiet = true;
    } else if (name == "--clusters") {
      // Parsed over the whole long long range, so that a huge K is still a number and fails later
      // against the map's units; -2 parses too and is refused by the test for less than 1.
      const auto k = ParseIntegerText(value, LLONG_MIN, LLONG_MAX);
      if (!k || *k < 1)
        Usage("--clusters: give a whole number of clusters, 1 or more, not \"" + value + "\"");
      // A count beyond the ints is beyond every map's units, and says so.
      line.clusters = *k > INT_MAX ? INT_MAX : static_cast<int>(*k);
    } else if (name == "--to") {
      if (value == "dataset")
        line.to = TFormat::DataSet;
      else if (value == "csv")
        line.to = TFormat::Csv;
      else
        Usage("--to: give dataset or csv, not \"" + value + "\"");
    }
  }
  const std::vector<std::string>& files = split.files;
  // Comes after the options, so a bad option value is reported ahead of a wrong number of files.
  if (files.size() != 2)
    Usage(files.size() < 2 ? "give a weight file and a cluster file" : "more than two files: " + files[2]);
  line.weightFile = files[0];
  line.output = files[1];
  return line;
}

// The .gz is dropped first, so "a.csv.gz" gives csv. The comparison is case-sensitive and includes
// the dot: a file named just "csv" becomes a data set.
TFormat ClusterFormatOf(const std::string& fileName) {
  return EndsWith(WithoutGzip(fileName), ".csv") ? TFormat::Csv : TFormat::DataSet;
}

int RunTesselCluster(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Declared outside the try so that the out-of-memory handler can name the weight file; the name
  // is still empty if memory ran out during parsing.
  TClusterLine line;
  try {
    line = ParseClusterLine(args);
    if (line.help) {
      out << kUsage << kHelp;
      return 0;
    }
    if (line.version) {
      out << kVersion << '\n';
      return 0;
    }
    ClusterMap(line, err);
    return 0;
  } catch (const TClusterUsage& e) {
    err << "TesselCluster: " << e.message << '\n' << kUsage << "Try 'TesselCluster --help' for more.\n";
  } catch (const TRunError& e) {
    err << "TesselCluster: " << e.message << '\n';
  } catch (const std::bad_alloc&) {
    err << "TesselCluster: not enough memory";
    if (!line.weightFile.empty()) err << " to cluster the map in " << line.weightFile;
    err << '\n';
  }
  return 1;
}
