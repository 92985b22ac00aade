#ifndef TESSEL_TRAINING_TRAINARGUMENTS_H
#define TESSEL_TRAINING_TRAINARGUMENTS_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "InputFormat.h"
#include "KohonenNetwork.h"
#include "MapQuality.h"
#include "TrainOptions.h"
#include "TrainingSet.h"

// The TesselTrain program: "TesselTrain [options] DataFile WeightFile" reads
// the inputs of a data set, CSV, SOM_PAK data or ESOM .lrn file (told apart
// by content), trains a map and writes it as a network file.

// What the arguments ask for. Options the user left out stay empty in
// `options` and are chosen from the data; `threads` is --threads exactly, or
// DefaultThreads() when that is not given.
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

// The principal axes take time cubic in the inputs: about 15 s for 1000.
constexpr int kMaxAxesInputs = 1000;
// Weights stay inside the data's bounding box (or, after linear
// initialisation, a few spreads from its mean); below this squared span no
// distance can reach the winner search's limit of 1e30.
constexpr double kMaxSquaredSpan = 1e28;

// `args` are the arguments after the program name. Options and file names may
// be mixed; "--" ends the options; a value follows its option as the next
// argument or after "=". When an option repeats, the last one counts. --help
// (or -h) and --version win over everything else on the line, errors
// included. Throws TUsageError, also for a TESSEL_THREADS that is not a
// positive whole number when --threads is not given.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The whole run: 0 on success, 1 after a bad argument or a file that cannot
// be read or written. Help, version and the measures go to `out`; messages
// to `err`, each starting "TesselTrain: ". With `showProgress` the epochs
// are counted on `err` as training goes (the program passes whether standard
// error is a terminal). With --quiet nothing goes to `out` and the measures
// are not computed.
// A new map trained on `set` as the program trains it, and the options it
// chose for what `given` left open. The size is checked before any slow work
// when the grid is given and again once it is chosen; the principal axes are
// found only when the default grid or the linear start needs them. Throws
// TUsageError for a map of more than kMaxWeights weights or for data of more
// than kMaxAxesInputs inputs that needs the axes (both messages name the
// options to change), and TNoWinner as training does. `set` must hold what
// the program's reading lets through: at least one row, every value finite,
// a SquaredSpan below kMaxSquaredSpan.
struct TTrainedMap {
  std::unique_ptr<TKohonenNetwork> map;
  TTrainOptions options;
};
TTrainedMap TrainNewMap(const TTrainingSet& set, const TTrainOptions& given,
                        const TProgress& progress = {});

int RunTesselTrain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool showProgress);

// The steps of the run, for a run that trains on rows held by several
// processes (TesselMPI --train) and must say and write what TesselTrain
// says and writes. Messages start "TesselTrain: " and end with a newline.

// The rows of a data file as the program reads and checks them, a data set
// file read on `threads` threads. Throws TUsageError with what is wrong with
// the file.
TTrainingSet ReadTrainingRows(const std::string& fileName, const TTableOptions& options,
                              int threads);
// TrainNewMap up to the training: the map initialised, the options complete.
TTrainedMap StartNewMap(const TTrainingSet& set, const TTrainOptions& given);
// Writes the weight file (replacing it only once it is whole); throws
// TUsageError.
void SaveTrainedMap(TKohonenNetwork& map, const std::string& weightFile);
// A bad argument's lines: the message, the usage line and the hint.
std::string UsageFailureText(const std::string& message);
std::string HelpText();
std::string VersionText();
// For TNoWinner: `row` counts from 0 over the whole file.
std::string NoWinnerText(const std::string& dataFile, long long row);
extern const char* const kNoMemoryText;
// What the program prints on success without --quiet.
std::string ResultText(const TTrainOptions& options, long long rows, const TMapQuality& quality);

#endif
