#ifndef TESSEL_TRAINING_TRAININGROWS_H
#define TESSEL_TRAINING_TRAININGROWS_H

// The rows a map is trained on, read from a file as TesselTrain reads them.

#include <string>
#include <vector>

#include "InputFormat.h"
#include "TrainingSet.h"

// The rows of a data file as the program reads and checks them: a data set
// file read on `threads` threads, or a CSV, SOM_PAK data or ESOM .lrn file
// told apart by its content and read as `options` say. Throws TUsageError
// (NewMap.h) with what is wrong with the file. What the user should hear
// of the reading (columns left out, weights not used) is appended to
// `notes`, each naming the file, when it is given.
TTrainingSet ReadTrainingRows(const std::string& fileName, const TTableOptions& options,
                              int threads, std::vector<std::string>* notes = nullptr);

#endif
