#ifndef TESSEL_TRAINING_BATCHTRAINING_H
#define TESSEL_TRAINING_BATCHTRAINING_H

#include <memory>
#include <vector>

#include "Codebook.h"
#include "ExactSum.h"
#include "KohonenNetwork.h"
#include "TrainOptions.h"
#include "TrainingSet.h"

// Batch training, starting from the map's weights. Per epoch: every row's
// winner with the packed winner search; per unit the sum of the rows it won
// (exact, rounded once) and their count; then each unit becomes the mean of all rows,
// each weighted by the neighbourhood between the unit and the row's winner. A
// unit with no weight at all keeps its vector. The radius shrinks linearly
// from radiusStart in the first epoch to radiusEnd in the last.
// `options` must be complete.
void TrainBatch(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options,
                const TProgress& progress = {});

// Batch training in the steps that processes holding parts of the rows run
// apart: each sums its own rows, the sums of all parts are added (as
// integers, in any order), and each process updates its codebook alike.
// TrainBatch is Sum and Update on all rows in one process.

// Per unit the lane sums (TLaneLayout) of the rows it won and their count.
struct TUnitSums {
  TUnitSums(int units, int lanes);
  void Clear();
  void Add(const TUnitSums& other);  // of the same size

  std::vector<TLane> sums;        // units x lanes, unit after unit
  std::vector<long long> counts;  // per unit
};

class TBatchEpochs {
 public:
  // For the map's grid, the rows of `set` (kept by reference), whose columns
  // `layout` must cover, and complete `options`. `set` and `layout` must
  // outlive this object.
  TBatchEpochs(const TKohonenNetwork& map, const TTrainingSet& set, const TLaneLayout& layout,
               const TTrainOptions& options);
  ~TBatchEpochs();
  TBatchEpochs(const TBatchEpochs&) = delete;
  TBatchEpochs& operator=(const TBatchEpochs&) = delete;

  int Units() const;
  // The winners of the set's rows under `codebook` (on options.threads
  // threads) and their sums into `sums`, which is cleared first. Returns the
  // first row that has no winner (TNoWinner), or -1.
  int Sum(const TCodebook& codebook, TUnitSums& sums);
  // Epoch `epoch`'s new codebook from the sums over all rows: each unit's
  // lane sums are rounded once, then weighted by the neighbourhood.
  void Update(int epoch, const TUnitSums& sums, TCodebook& codebook);

 private:
  struct TState;
  const TTrainingSet& set_;
  const TLaneLayout& layout_;
  TTrainOptions options_;
  std::unique_ptr<TState> state_;
};

#endif
