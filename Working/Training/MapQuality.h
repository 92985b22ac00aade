#ifndef TESSEL_TRAINING_MAPQUALITY_H
#define TESSEL_TRAINING_MAPQUALITY_H

#include <vector>

#include "ExactSum.h"
#include "KohonenNetwork.h"
#include "StopCheck.h"
#include "TrainingSet.h"

struct TMapQuality {
  // The mean over the rows of the Euclidean distance from a row to its best
  // unit's weight vector.
  double quantization = 0.0;
  // The share of rows whose best and second-best units are not neighbours on
  // the grid in the map's topology (AreGridNeighbours: on a rectangular flat
  // grid they differ by one step in one coordinate). Ties go to the
  // lower unit index for both places, so of two equally near units the lower
  // one is best and the other second. With a single unit there is no second
  // unit and no error.
  double topographic = 0.0;
};
// One exact pass over every unit for every row; throws TNoWinner as the
// training does. The distances are summed exactly and rounded once before
// the division, so the measures do not depend on how the rows are split.
// `stop` is called on the caller's thread between chunks of rows (StopCheck.h).
TMapQuality MeasureMap(TKohonenNetwork& map, const TTrainingSet& set, int threads,
                       const TStopCheck& stop = {});

// MeasureMap in two steps, for rows split between processes: the sums of
// one part, which add up part by part, and the measures of the whole.
struct TQualitySums {
  std::vector<TLane> distance;  // lane sums of the distances (TLaneLayout::Full(1))
  long long apart = 0;          // rows whose best two units are not neighbours
  long long rows = 0;
  void Add(const TQualitySums& other);
};
TQualitySums MeasureSums(TKohonenNetwork& map, const TTrainingSet& set, int threads,
                         const TStopCheck& stop = {});
TMapQuality QualityOf(const TQualitySums& sums);

#endif
