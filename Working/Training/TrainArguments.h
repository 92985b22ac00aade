#ifndef TESSEL_TRAINING_TRAINARGUMENTS_H
#define TESSEL_TRAINING_TRAINARGUMENTS_H

#include <string>
#include <vector>

#include "InputFormat.h"
#include "MapQuality.h"
#include "NewMap.h"
#include "TrainOptions.h"

// TesselTrain's arguments and what it prints: "TesselTrain [options]
// DataFile WeightFile" reads the inputs of a data set, CSV, SOM_PAK data or
// ESOM .lrn file (told apart by content), trains a map and writes it as a
// network file. TesselMPI --train takes the same arguments and must say
// what TesselTrain says, so both programs build on this.

// What the arguments ask for. Options the user left out stay empty in
// `options` and are chosen from the data; `threads` is --threads exactly, or
// DefaultThreads() when that is not given.
struct TCommandLine {
  bool help = false;
  bool version = false;
  bool quiet = false;
  std::string dataFile;
  std::string weightFile;
  // --initial: the map to continue from, whose grid and topology the
  // options take (ContinueMap); "" for a new map.
  std::string initialFile;
  bool topologyGiven = false;  // --topology, --toroidal: to refuse one that
  bool toroidalGiven = false;  // differs from the initial map's
  TTrainOptions options;
  TTableOptions table;  // how a DataFile in another format is read
};

// `args` are the arguments after the program name. Options and file names may
// be mixed; "--" ends the options; a value follows its option as the next
// argument or after "=". When an option repeats, the last one counts. --help
// (or -h) and --version win over everything else on the line, errors
// included. Throws TUsageError, also for a TESSEL_THREADS that is not a
// positive whole number when --threads is not given.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The program's texts. Messages start "TesselTrain: " and end with a newline.
// A bad argument's lines: the message, the usage line and the hint.
std::string UsageFailureText(const std::string& message);
std::string HelpText();
std::string VersionText();
// For TNoWinner: `row` counts from 0 over the whole file.
std::string NoWinnerText(const std::string& dataFile, long long row);
extern const char* const kNoMemoryText;
// What the program prints on success without --quiet.
// `continued`: trained on from an --initial map, not initialised.
std::string ResultText(const TTrainOptions& options, long long rows, const TMapQuality& quality,
                       bool continued = false);

// The map to train, as the command line asks: a new one (StartNewMap), or the
// --initial map read and checked against the options and the data
// (ContinueMap), its options complete. Throws TUsageError.
TTrainedMap StartCommandLineMap(const TCommandLine& line, const TTrainingSet& set);

#endif
