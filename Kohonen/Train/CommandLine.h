#ifndef TESSEL_TRAIN_COMMANDLINE_H
#define TESSEL_TRAIN_COMMANDLINE_H

#include <iosfwd>
#include <string>
#include <vector>

#include "InputFormat.h"
#include "TrainMap.h"

// The TesselTrain program: "TesselTrain [options] DataFile WeightFile" reads
// the inputs of a data set, CSV, SOM_PAK data or ESOM .lrn file (told apart
// by content), trains a map and writes it as a network file.

// What the arguments ask for. Options the user left out stay empty in
// `options` and are chosen from the data; `threads` defaults to the
// machine's hardware threads.
struct TCommandLine {
  bool help = false;
  bool version = false;
  bool quiet = false;
  std::string dataFile;
  std::string weightFile;
  TTrainOptions options;
  TTableOptions table;  // how a DataFile in another format is read
};

// A bad argument. `message` says which and why, without the program's name.
struct TUsageError {
  std::string message;
};

// Largest map accepted: more units, or more weights (units x inputs), than
// this would take memory by the gigabyte, so they are refused up front.
constexpr int kMaxUnits = 1000000;
constexpr long long kMaxWeights = 1LL << 24;

// `args` are the arguments after the program name. Options and file names may
// be mixed; "--" ends the options; a value follows its option as the next
// argument or after "=". When an option repeats, the last one counts. --help
// (or -h) and --version win over everything else on the line, errors
// included. Throws TUsageError.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The whole run: 0 on success, 1 after a bad argument or a file that cannot
// be read or written. Help, version and the measures go to `out`; messages
// to `err`, each starting "TesselTrain: ". With `showProgress` the epochs
// are counted on `err` as training goes (the program passes whether standard
// error is a terminal). With --quiet nothing goes to `out` and the measures
// are not computed.
int RunTesselTrain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool showProgress);

#endif
