#ifndef TESSEL_TRAINING_TRAINOPTIONS_H
#define TESSEL_TRAINING_TRAINOPTIONS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "GridTopology.h"
#include "StopCheck.h"
#include "KohonenNetwork.h"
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
  TTopology topology;     // how the units lie on the grid (GridTopology.h)
  TInit init = TInit::Linear;
  TTraining training = TTraining::Batch;
  TNeighbourhood neighbourhood = TNeighbourhood::Gaussian;
  std::optional<double> radiusStart;  // in grid steps, shrinking linearly to radiusEnd
  std::optional<double> radiusEnd;
  std::optional<int> epochs;  // passes over the rows
  double rate = 0.5;          // online only: the learning rate at the start
  TRateDecay decay = TRateDecay::Inverse;
  int threads = 1;            // training and the quality measures
  // The random initialisation's weights and online training's row order
  // drawn from a stream of this seed's own (TrainingDraws.h) instead of the
  // process generator; nothing else depends on it.
  std::optional<std::uint32_t> seed;
  // Called on the caller's thread between chunks of an epoch's rows (batch)
  // and between groups of steps (online), so that it may stop the training
  // by throwing (StopCheck.h); the map is then left as it was. Changes no
  // weight; empty, never called.
  TStopCheck stop;
};

// The defaults for what `given` leaves open, in `given.topology`:
//   grid    about 5 * sqrt(rows) units on two dimensions whose extents stand
//           in the ratio of the data's spread along its two leading principal
//           axes, the longer first (a single row of units when the data has
//           one input or lies on a line). A hexagonal grid's rows are
//           sqrt(3)/2 apart, so it has about 2/sqrt(3) times as many rows
//           per column as a rectangular one of the same proportions; a
//           hexagonal torus rounds its rows to an even number.
//   radius  from a quarter of the grid's extent (half of it after random
//           initialisation, which still has to order the map) down to 1; a
//           start of at least 1. The extent is the longest of a dimension's
//           size times its spacing: 1 along a rectangular dimension and a
//           hexagonal row, sqrt(3)/2 down hexagonal rows; on a torus half
//           that, since no unit is farther round it. A rectangular flat
//           grid's extent is so its longest side.
//   epochs  max(10, ceil(50 * units / rows)), at most 1000, doubled after
//           random initialisation
// An end radius given above the default start makes that start the end radius.
TTrainOptions CompleteOptions(TTrainOptions given, const TTrainingSet& set, const TPrincipalAxes& axes);
// The default grid alone.
std::vector<int> DefaultGrid(const TTrainingSet& set, const TPrincipalAxes& axes,
                             const TTopology& topology = {});
// The grid's extent as above, in grid steps.
double GridExtent(const std::vector<int>& grid, const TTopology& topology);

// How a map records the neighbourhood it was trained with.
TKohonenNetwork::TTrainedWith TrainedWith(TNeighbourhood kind);

// Called after every epoch with the number done and the total.
using TProgress = std::function<void(int done, int total)>;

// The neighbourhood weight of a unit at squared grid distance `d2` from the
// winner. Gaussian: exp(-d2 / (2 r^2)); bubble: 1 within the radius (d2 <=
// r^2), else 0. A radius of 0 leaves the winner alone: 1 at distance 0, else 0.
double Neighbourhood(TNeighbourhood kind, double radius, long long d2);
// The same at d^2 = q / 4, q being four times the squared grid distance in
// any topology (QuarterSquaredDistance): at q = 4 d2 it is the very double
// Neighbourhood gives at d2.
double NeighbourhoodAtQuarter(TNeighbourhood kind, double radius, long long q);

#endif
