#ifndef TESSEL_TRAINING_ONLINETRAINING_H
#define TESSEL_TRAINING_ONLINETRAINING_H

#include "KohonenNetwork.h"
#include "TrainOptions.h"
#include "TrainingSet.h"

// Online training: each epoch visits the rows in an order shuffled with the
// process generator; each row moves every unit towards it by rate *
// neighbourhood. Radius and rate change after every row: the radius linearly
// from radiusStart to radiusEnd over all steps, the rate from `rate` either
// linearly towards 0 (rate * (1 - t/T)) or inversely (rate / (1 + 100 t/T)),
// t counting the steps and T their total. Each step needs the previous one's
// weights, so the steps run in turn; on a large map each step may be shared
// by ranges of units among options.threads threads, at most as many as the
// process has CPUs, wherever that proves faster than one thread on the CPUs
// the process gets as it runs (PackedCodebook::UseThreads); either way gives
// the same weights. The weights stay packed for the vector search and step
// throughout (PackedCodebook.h).
void TrainOnline(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options,
                 const TProgress& progress = {});

#endif
