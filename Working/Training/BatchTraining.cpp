#include "BatchTraining.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "Codebook.h"
#include "ExactSum.h"
#include "GridDistances.h"
#include "Kernels.h"
#include "WinnerSearch.h"
#include "WorkerPool.h"

namespace {

// Units whose new weights are formed together: each row of sums loaded
// serves all of them (the kernels' weighted sums, ActiveKernels().weightRows).
constexpr int kBlockUnits = kWeightedUnits;

// One unit's sums as the plain loop forms them, skipping every row whose
// weight is 0: for sums that are not all finite, where 0 times infinity
// would add a NaN.
void WeightRowsSkippingZeros(const TWeightedRows& rows, const double* weights, double* out) {
  std::fill(out, out + rows.width, 0.0);
  for (int a = 0; a < rows.count; ++a) {
    if (weights[a] == 0.0) continue;
    const double* row = rows.values + static_cast<std::size_t>(a) * rows.width;
    for (std::size_t j = 0; j < rows.width; ++j) out[j] += weights[a] * row[j];
  }
}

}  // namespace

TUnitSums::TUnitSums(int units, int lanes) : sums(At(units, lanes)), counts(units) {}

void TUnitSums::Clear() {
  std::fill(sums.begin(), sums.end(), TLane{0});
  std::fill(counts.begin(), counts.end(), 0);
}

void TUnitSums::Add(const TUnitSums& other) {
  for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += other.sums[k];
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += other.counts[i];
}

struct TBatchEpochs::TState {
  TState(const TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options,
         int threads)
      : grid(map), neighbourhood(options.neighbourhood, grid), pool(threads) {
    rowPtrs.resize(set.Rows());
    for (int r = 0; r < set.Rows(); ++r) rowPtrs[r] = set.Row(r);
    winners.assign(set.Rows(), -1);
    // Centred once at the first codebook's mean, near every later one's.
    centred = std::make_unique<TWinnerSearch::TCentredRows>(
        rowPtrs.data(), set.Rows(), set.Inputs(),
        TWinnerSearch::MeanOf(TCodebook::ReadWeights(map)));
  }
  TGrid grid;
  TNeighbourhoodTable neighbourhood;
  TWorkerPool pool;  // started once: an epoch is two short rounds of work
  std::vector<const double*> rowPtrs;
  std::unique_ptr<TWinnerSearch::TCentredRows> centred;
  std::vector<int> winners;
  std::vector<TUnitSums> helperSums;  // one per thread beyond the first
  std::vector<int> active;            // units that won a row, ascending
  // The active units' rounded sums, one row of TWeightedRows::Width() each:
  // the inputs, then the unit's count, then zeros.
  std::vector<double> activeRows;
  std::vector<std::vector<double>> weights;  // per thread: kBlockUnits rows of neighbourhood weights
  std::vector<std::vector<double>> out;      // per thread: kBlockUnits weighted sums
};

TBatchEpochs::TBatchEpochs(const TKohonenNetwork& map, const TTrainingSet& set,
                           const TLaneLayout& layout, const TTrainOptions& options)
    : set_(set),
      layout_(layout),
      options_(options),
      state_(std::make_unique<TState>(
          map, set, options,
          std::max(1, std::min(options.threads, Chunks(set.Rows(), kRowChunk))))) {
  TState& s = *state_;
  const int units = s.grid.Units();
  const int threads = s.pool.Threads();
  const std::size_t width = TWeightedRows::Width(set.Inputs());
  // Work space made once, not per epoch.
  s.helperSums.assign(threads - 1, TUnitSums(units, layout.Lanes()));
  s.activeRows.resize(At(units, static_cast<int>(width)));
  s.weights.assign(threads, std::vector<double>(At(kBlockUnits, units)));
  s.out.assign(threads, std::vector<double>(kBlockUnits * width));
}

TBatchEpochs::~TBatchEpochs() = default;

int TBatchEpochs::Units() const { return state_->grid.Units(); }

int TBatchEpochs::Sum(const TCodebook& codebook, TUnitSums& sums) {
  TState& s = *state_;
  const int rows = set_.Rows();
  sums.Clear();
  for (TUnitSums& helper : s.helperSums) helper.Clear();
  const TWinnerSearch search(codebook, *s.centred);
  const int lanes = layout_.Lanes();
  // Integer lane sums add up to the same whichever thread takes which chunk.
  s.pool.Run(Chunks(rows, kRowChunk), [&](int c, int thread) {
    if (thread == 0 && options_.stop) options_.stop();
    TUnitSums& mine = thread == 0 ? sums : s.helperSums[thread - 1];
    const int first = c * kRowChunk;
    const int count = std::min(kRowChunk, rows - first);
    // Last epoch's winner is a good guess and never changes the result.
    search.FindCentred(*s.centred, first, count, s.winners[first], s.winners.data() + first);
    for (int r = first; r < first + count; ++r) {
      const int winner = s.winners[r];
      if (winner < 0) continue;
      layout_.Add(s.rowPtrs[r], &mine.sums[At(winner, lanes)]);
      ++mine.counts[winner];
    }
  });
  for (const TUnitSums& helper : s.helperSums) sums.Add(helper);
  for (int r = 0; r < rows; ++r)
    if (s.winners[r] < 0) return r;
  return -1;
}

void TBatchEpochs::Update(int epoch, const TUnitSums& sums, TCodebook& codebook) {
  TState& s = *state_;
  const int n = set_.Inputs();
  const int units = s.grid.Units();
  const int epochs = *options_.epochs;
  s.neighbourhood.Fill(Interpolate(*options_.radiusStart, *options_.radiusEnd, epoch, epochs));
  s.active.clear();
  for (int i = 0; i < units; ++i)
    if (sums.counts[i] > 0) s.active.push_back(i);
  const int active = static_cast<int>(s.active.size());
  const int lanes = layout_.Lanes();
  const std::size_t width = TWeightedRows::Width(n);
  bool finite = true;
  for (int a = 0; a < active; ++a) {
    const int i = s.active[a];
    double* row = &s.activeRows[a * width];
    layout_.Round(&sums.sums[At(i, lanes)], row);
    row[n] = static_cast<double>(sums.counts[i]);
    std::fill(row + n + 1, row + width, 0.0);
    for (int j = 0; j < n; ++j) finite = finite && std::isfinite(row[j]);
  }
  const TWeightedRows rows{s.activeRows.data(), active, width};

  // Each unit's numerator (its neighbourhood's sums weighted) and denominator
  // (their counts weighted) are the plain loop's: the weighted terms of the
  // units that won rows, added in unit order. A unit that won nothing adds
  // nothing, so leaving it out changes no bit; a weight of 0 adds +0, which
  // changes no sum either, as long as no sum is infinite (0 times infinity).
  TCodebook next = codebook;
  const TWeightRowsFn weightRows = ActiveKernels().weightRows;
  s.pool.Run(Chunks(units, kUnitChunk), [&](int c, int thread) {
    if (thread == 0 && options_.stop) options_.stop();
    double* weights = s.weights[thread].data();
    double* out = s.out[thread].data();
    const int last = std::min(units, (c + 1) * kUnitChunk);
    for (int first = c * kUnitChunk; first < last; first += kBlockUnits) {
      const int block = std::min(kBlockUnits, last - first);
      for (int b = 0; b < kBlockUnits; ++b)
        for (int a = 0; a < active; ++a)
          weights[At(b, active) + a] =
              b < block ? s.neighbourhood.Filled(s.grid.QuarterDistance(first + b, s.active[a]))
                        : 0.0;
      if (finite) {
        weightRows(rows, weights, out);
      } else {
        for (int b = 0; b < block; ++b)
          WeightRowsSkippingZeros(rows, weights + At(b, active), out + b * width);
      }
      for (int b = 0; b < block; ++b) {
        const double* numerator = out + b * width;
        const double denominator = numerator[n];
        if (denominator > 0.0) {
          double* unit = next.Unit(first + b);
          for (int j = 0; j < n; ++j) unit[j] = numerator[j] / denominator;
        }
      }
    }
  });
  codebook = std::move(next);
}

void TrainBatch(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options,
                const TProgress& progress) {
  const int rows = set.Rows();
  const TLaneLayout layout(TLaneLayout::Scan(rows > 0 ? set.Row(0) : nullptr, rows, set.Inputs()));
  TBatchEpochs epochs(map, set, layout, options);
  TUnitSums sums(epochs.Units(), layout.Lanes());
  TCodebook codebook = TCodebook::ReadWeights(map);
  for (int epoch = 0; epoch < *options.epochs; ++epoch) {
    const int lost = epochs.Sum(codebook, sums);
    if (lost >= 0) throw TNoWinner{lost};
    epochs.Update(epoch, sums, codebook);
    if (progress) progress(epoch + 1, *options.epochs);
  }
  codebook.Store(map);
  map.trainedWith = TrainedWith(options.neighbourhood);
}
