#ifndef TESSEL_TRAINING_NEWMAP_H
#define TESSEL_TRAINING_NEWMAP_H

// A new map trained on rows as TesselTrain trains it: the entry points that
// TesselTrain, TesselMPI --train and the array operations share.

#include <memory>
#include <string>

#include "KohonenNetwork.h"
#include "TrainOptions.h"
#include "TrainSettings.h"
#include "TrainingSet.h"

// A refusal: bad options, or data that cannot be trained on. `message` says
// which and why, without the program's name.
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
// The messages name the options as `names` does.
TTrainedMap TrainNewMap(const TTrainingSet& set, const TTrainOptions& given,
                        const TProgress& progress = {},
                        const TSettingNames& names = CommandLineNames());

// TrainNewMap up to the training: the map initialised, the options complete.
TTrainedMap StartNewMap(const TTrainingSet& set, const TTrainOptions& given,
                        const TSettingNames& names = CommandLineNames());
// A map to train on from where it is: its grid and topology are taken (the
// options' topology is set to the map's), nothing is initialised, and the
// defaults are chosen from its grid. Throws TUsageError for a grid given that
// differs from the map's, for a map whose inputs are not the data's, or whose
// layers its grid does not cover (`name` says which map, "the initial map").
TTrainedMap ContinueMap(const TTrainingSet& set, const TTrainOptions& given,
                        std::unique_ptr<TKohonenNetwork> map, const TSettingNames& names,
                        const std::string& name);
// Trains a started map as its options say, and records the neighbourhood
// it was trained with.
void TrainStartedMap(TTrainedMap& started, const TTrainingSet& set, const TProgress& progress = {});
// Writes the weight file (replacing it only once it is whole), compressed
// with gzip when its name ends in .gz (OutputFile.h); throws
// TUsageError.
void SaveTrainedMap(TKohonenNetwork& map, const std::string& weightFile);

#endif
