#ifndef TESSEL_TRAINING_TRAINOPTIONS_H
#define TESSEL_TRAINING_TRAINOPTIONS_H

#include <functional>
#include <optional>
#include <vector>

#include "TrainingSet.h"

// How a self-organizing map is trained: the options, the defaults chosen
// from the data, and the neighbourhood weight both trainings use. The rows
// are in TrainingSet.h, the initialisations and TrainMap in MapStart.h, the
// trainings in BatchTraining.h and OnlineTraining.h, the two measures of a
// map's quality in MapQuality.h.
//
// Every result of these is a function of the rows, the options and the process
// generator alone: the thread count changes how fast, never what. Work that
// runs on several threads writes each result into a slot of its own, and
// every sum is either taken in a fixed order (unit order for a
// neighbourhood's) or exact and rounded once (a unit's sum over the rows it
// won, the quantization error's over all rows: ExactSum.h), so one thread
// and many, and rows split between processes, give the same bits.

enum class TInit { Linear, Random };
enum class TTraining { Batch, Online };
enum class TNeighbourhood { Gaussian, Bubble };
enum class TRateDecay { Linear, Inverse };

// How to train. An option left empty is chosen from the data by CompleteOptions.
struct TTrainOptions {
  std::vector<int> grid;  // sizes of the grid dimensions, the last varying fastest
  TInit init = TInit::Linear;
  TTraining training = TTraining::Batch;
  TNeighbourhood neighbourhood = TNeighbourhood::Gaussian;
  std::optional<double> radiusStart;  // in grid steps, shrinking linearly to radiusEnd
  std::optional<double> radiusEnd;
  std::optional<int> epochs;  // passes over the rows
  double rate = 0.5;          // online only: the learning rate at the start
  TRateDecay decay = TRateDecay::Inverse;
  int threads = 1;            // training and the quality measures
};

// The defaults for what `given` leaves open:
//   grid    about 5 * sqrt(rows) units on two dimensions whose sides stand in
//           the ratio of the data's spread along its two leading principal
//           axes, the longer side first (a single row of units when the data
//           has one input or lies on a line)
//   radius  from a quarter of the longest side (half of it after random
//           initialisation, which still has to order the map) down to 1; a
//           start of at least 1
//   epochs  max(10, ceil(50 * units / rows)), at most 1000, doubled after
//           random initialisation
// An end radius given above the default start makes that start the end radius.
TTrainOptions CompleteOptions(TTrainOptions given, const TTrainingSet& set, const TPrincipalAxes& axes);
// The default grid alone.
std::vector<int> DefaultGrid(const TTrainingSet& set, const TPrincipalAxes& axes);

// Called after every epoch with the number done and the total.
using TProgress = std::function<void(int done, int total)>;

// The neighbourhood weight of a unit at squared grid distance `d2` from the
// winner. Gaussian: exp(-d2 / (2 r^2)); bubble: 1 within the radius (d2 <=
// r^2), else 0. A radius of 0 leaves the winner alone: 1 at distance 0, else 0.
double Neighbourhood(TNeighbourhood kind, double radius, long long d2);

#endif
