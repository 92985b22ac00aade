#ifndef TESSEL_TRAINING_TRAININGREFERENCE_H
#define TESSEL_TRAINING_TRAININGREFERENCE_H

// For tests and benchmarks only (the training_reference library): never
// installed, never linked into a tool.

#include "KohonenNetwork.h"
#include "TrainOptions.h"
#include "TrainingSet.h"

// The same two trainings written plainly (the plain winner loop, one
// Neighbourhood call per pair of units, one unit after another), giving the
// same weights bit for bit: the reference that tests and benchmarks hold the
// fast versions to. Single-threaded; no progress.
void TrainBatchPlain(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options);
void TrainOnlinePlain(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options);

#endif
