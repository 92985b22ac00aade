#ifndef TESSEL_TRAINING_MAPSTART_H
#define TESSEL_TRAINING_MAPSTART_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "KohonenNetwork.h"
#include "TrainOptions.h"
#include "TrainingSet.h"

// A new map, its first weights, and TrainMap: initialisation, then batch or
// online training.

// A map with `inputs` inputs on `grid`, every weight 0.0.
std::unique_ptr<TKohonenNetwork> NewMap(int inputs, const std::vector<int>& grid);

// Spreads the units over the plane of the two leading principal axes (more
// generally: grid dimension by grid dimension, the longest first, each along
// the next axis): a unit at the first and last place of a dimension sits one
// standard deviation either side of the mean, the others evenly between. A
// dimension of size 1 and one beyond the data's inputs add nothing.
void InitLinear(TKohonenNetwork& map, const TTrainingSet& set, const TPrincipalAxes& axes);
// Uniform random weights inside the range of each input: Randomize(0, 1)
// draws from the process generator, in the block's order, and each weight is
// then stretched to its input's [min, max]. With a seed the draws in [0, 1)
// are the seed's weights stream (TrainingDraws.h), unit by unit, input by
// input, through the same formula as the process generator's.
void InitRandom(TKohonenNetwork& map, const TTrainingSet& set,
                std::optional<std::uint32_t> seed = std::nullopt);

// Initialises as `options.init` says.
void InitMap(TKohonenNetwork& map, const TTrainingSet& set, const TPrincipalAxes& axes,
             const TTrainOptions& options);
// Initialises as `options.init` says and trains as `options.training` says.
// `options` must be complete.
void TrainMap(TKohonenNetwork& map, const TTrainingSet& set, const TPrincipalAxes& axes,
              const TTrainOptions& options, const TProgress& progress = {});

#endif
