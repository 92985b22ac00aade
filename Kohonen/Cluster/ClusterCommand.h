#ifndef TESSEL_CLUSTER_CLUSTERCOMMAND_H
#define TESSEL_CLUSTER_CLUSTERCOMMAND_H

// The TesselCluster program: "TesselCluster [--clusters K] [--to
// dataset|csv] [--quiet] WeightFile ClusterFile" clusters a map's units
// (Ward's criterion, only clusters that touch on the grid merging) and
// writes which cluster each unit is in, as TesselClassify and TesselPlot
// read it.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "InputFormat.h"

struct TClusterLine {
  bool help = false;
  bool version = false;
  std::optional<int> clusters;  // --clusters K; without it ChooseClusterCount
  std::optional<TFormat> to;    // --to; without it from the name (.csv csv, else dataset)
  bool quiet = false;           // --quiet: no notes
  std::string weightFile, output;
};

// A bad argument: `message` says which and why, without the program's name.
struct TClusterUsage {
  std::string message;
};

// Options and files may be mixed; "--" ends the options; a value follows its
// option as the next argument or after "=". The last of a repeated option
// counts. --help and --version win over everything else. Throws
// TClusterUsage, for a K that is not a whole number of at least 1 too.
TClusterLine ParseClusterLine(const std::vector<std::string>& args);

// The cluster file's format when --to is not given: csv for a name ending in
// .csv (or .csv.gz), a data set file otherwise.
TFormat ClusterFormatOf(const std::string& fileName);

// The whole run: 0 on success, 1 otherwise. Help and version go to `out`;
// every message to `err`, starting "TesselCluster: " and naming the file
// and, where known, the line and column. On success only notes are printed,
// none with --quiet: the map reader's, and without --clusters the count
// chosen with its Davies-Bouldin index. The cluster file appears complete
// or not at all: a failure leaves an earlier file of that name as it was.
int RunTesselCluster(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

#endif
