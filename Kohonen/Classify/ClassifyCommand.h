#ifndef TESSEL_CLASSIFY_CLASSIFYCOMMAND_H
#define TESSEL_CLASSIFY_CLASSIFYCOMMAND_H

// The TesselClassify program: "TesselClassify [options] WeightFile DataFile
// OUTPUT" writes, for every row of the data file in order, the unit of the
// map it falls on, and with the options the second unit, the label the map
// predicts and the unit's cluster.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "AnswerFile.h"
#include "InputFormat.h"
#include "UnitPredictions.h"

struct TClassifyLine {
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool second = false;
  std::string mapFile;        // --map: the map file of labels
  TEmptyUnits empty = TEmptyUnits::None;
  bool emptyGiven = false;
  std::string clusterFile;    // --clusters
  std::string confusionFile;  // --confusion
  std::optional<TAnswerFormat> to;
  int threads = 1;  // --threads, or DefaultThreads()
  TTableOptions table;
  std::string weightFile, dataFile, output;
};

// A bad argument: `message` says which and why, without the program's name.
struct TClassifyUsage {
  std::string message;
};

// Options and files may be mixed; "--" ends the options; a value follows its
// option as the next argument or after "=". The last of a repeated option
// counts. --help and --version win over everything else. Throws
// TClassifyUsage, also for a TESSEL_THREADS that is not a positive whole
// number when --threads is not given.
TClassifyLine ParseClassifyLine(const std::vector<std::string>& args);

// The layout OUTPUT is written in: --to, else ".vis" and ".bm" (before a
// ".gz"), else CSV.
TAnswerFormat AnswerFormatOf(const TClassifyLine& line);

// The whole run: 0 on success, 1 otherwise. Help and version go to `out`;
// notes, the summary and every message to `err`, starting
// "TesselClassify: " and naming the file, the line and, where known, the
// column. OUTPUT (and the --confusion file) appear complete or not at all:
// a failure leaves earlier files of those names as they were. "-" as OUTPUT
// or as the --confusion file is standard output.
int RunTesselClassify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

#endif
