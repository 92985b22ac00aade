#ifndef TESSEL_API_TRAIN_H
#define TESSEL_API_TRAIN_H

#include <optional>
#include <vector>

#include <tessel/Map.h>
#include <tessel/Table.h>

namespace tessel {

enum class Init { Linear, Random };  // along the principal axes, or random rows
enum class Training { Batch, Online };
enum class Neighbourhood { Gaussian, Bubble };
enum class RateDecay { Inverse, Linear };  // online training's learning rate
enum class Topology { Rectangular, Hexagonal };  // hexagonal: two dimensions only

// TesselTrain's options, typed. What is left empty is chosen from the data
// as TesselTrain chooses it; the limits are its own.
struct TrainOptions {
  std::vector<int> grid;  // the sizes of the grid dimensions; empty: chosen from the data
  Topology topology = Topology::Rectangular;
  bool toroidal = false;  // every side wraps; a hexagonal torus needs an even number of rows
  Init init = Init::Linear;
  Training training = Training::Batch;
  Neighbourhood neighbourhood = Neighbourhood::Gaussian;
  std::optional<double> radiusStart;
  std::optional<double> radiusEnd;
  std::optional<int> epochs;
  std::optional<double> rate;  // online training only
  RateDecay rateDecay = RateDecay::Inverse;  // Linear applies to online training only
  int threads = 0;  // 0: the tools' default; never changes the result
};

// A new map trained on `rows` exactly as TesselTrain trains it on the same
// rows with the same options: Save gives its network file bit for bit.
// Random initialisation and online training draw the numbers a fresh run of
// TesselTrain draws, so every call gives the same map; such calls take
// turns. Throws tessel::Error for no rows, a value that is not finite,
// values too far apart to measure, and options TesselTrain refuses, the
// message naming the fields here ("epochs = 0 ...").
Map Train(Rows rows, const TrainOptions& options = {});

}  // namespace tessel

#endif
