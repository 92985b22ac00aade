#ifndef TESSEL_PLOT_PLOTCOMMAND_H
#define TESSEL_PLOT_PLOTCOMMAND_H

// The TesselPlot program: "TesselPlot [options] WeightFile OUTPUT" draws a
// map as an SVG picture (OUTPUT ending in .svg) or a self-contained HTML
// page (.html): its U-matrix, hit map, label map and component planes.

#include <iosfwd>
#include <string>
#include <vector>

#include "InputFormat.h"
#include "MapPicture.h"

struct TPlotLine {
  bool help = false;
  bool version = false;
  std::string mapFile;   // --map: a map file that Tessel wrote
  std::string dataFile;  // --data: rows to project, in any table format
  std::string clusterFile;  // --clusters: a cluster file of the map (TesselCluster)
  TTableOptions table;   // how the data file is read
  bool kindGiven = false;
  TPictureOptions picture;  // the kinds asked for, --umatrix full, --title
  std::string weightFile, output;
  bool html = false;  // OUTPUT ends in .html
  bool quiet = false; // --quiet: no notes
};

// A bad argument: `message` says which and why, without the program's name.
struct TPlotUsage {
  std::string message;
};

// Options and files may be mixed; "--" ends the options; a value follows its
// option as the next argument or after "=". The last of a repeated option
// counts; --kind takes a comma-separated list. --help and --version win over
// everything else. Throws TPlotUsage.
TPlotLine ParsePlotLine(const std::vector<std::string>& args);

// The whole run: 0 on success, 1 otherwise. Help and version go to `out`;
// every message to `err`, starting "TesselPlot: " and naming the file and,
// where known, the line or row. Nothing is printed on success but the notes
// the readers have (SOM_PAK's ignored qualifiers, a CSV's columns left out),
// and those not with --quiet. The output
// appears complete or not at all: a failure leaves an earlier file of that
// name as it was.
int RunTesselPlot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

#endif
