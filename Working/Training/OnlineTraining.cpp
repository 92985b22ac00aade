#include "OnlineTraining.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "Codebook.h"
#include "GridDistances.h"
#include "PackedCodebook.h"
#include "ThreadCount.h"
#include "TrainingDraws.h"

namespace {
constexpr int kStepsPerCheck = 16;
}  // namespace

void TrainOnline(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options,
                 const TProgress& progress) {
  const int rows = set.Rows();
  TGrid grid(map);
  const int units = grid.Units();
  const int epochs = *options.epochs;
  const double steps = static_cast<double>(epochs) * rows;
  // Packed once: the search runs over the weights the steps change in place.
  TPackedCodebook codebook(TCodebook::ReadWeights(map));
  // Threads beyond the CPUs would only wait for one another at every step.
  const int threads = std::max(1, std::min(options.threads, ProcessCpus()));
  codebook.UseThreads(threads);
  // A table for each thread that fills in neighbourhood weights.
  std::vector<TNeighbourhoodTable> tables(threads, TNeighbourhoodTable(options.neighbourhood, grid));
  std::vector<double> weights(units);
  // A row's winner one epoch ago is near its winner now (the shuffled order
  // makes the previous row's a poor guess); a hint never changes the result.
  std::vector<int> hints(rows, -1);
  std::vector<int> order(rows);
  TTrainingDraws draws(options.seed, TDrawStream::RowOrder);
  double t = 0.0;
  double radius = 0.0;
  int winner = -1;
  std::vector<std::vector<long long>> distances(tables.size(), std::vector<long long>(units));
  const TPackedCodebook::TNeighbourhoodFill fill = [&](int first, int last, int thread,
                                                       double* h) {
    TNeighbourhoodTable& table = tables[thread];
    long long* q = distances[thread].data();
    table.Start(radius);
    grid.QuarterDistancesFrom(winner, first, last, q);
    for (int k = 0; k < last - first; ++k) h[k] = table(q[k]);
  };
  for (int epoch = 0; epoch < epochs; ++epoch) {
    std::iota(order.begin(), order.end(), 0);
    for (int i = rows - 1; i > 0; --i) std::swap(order[i], order[draws.Below(i + 1)]);
    // Each step finds the next row's winner as it moves the weights (a
    // pass over them saved), so a winner is at hand when its row comes.
    if (rows > 0) winner = codebook.Winner(set.Row(order[0]), hints[order[0]]);
    for (int i = 0; i < rows; ++i) {
      // A step on a large map takes a millisecond or more: a few of them
      // between checks keep a stop prompt.
      if (options.stop && i % kStepsPerCheck == 0) options.stop();
      const int r = order[i];
      const double* row = set.Row(r);
      CheckWinner(winner, r);
      hints[r] = winner;
      radius = Interpolate(*options.radiusStart, *options.radiusEnd, t, steps);
      const double rate = options.decay == TRateDecay::Linear
                              ? options.rate * (1.0 - t / steps)
                              : options.rate / (1.0 + 100.0 * t / steps);
      if (i + 1 < rows) {
        winner = codebook.PullThenWinner(row, rate, fill, set.Row(order[i + 1]));
      } else {
        fill(0, units, 0, weights.data());
        codebook.Pull(row, rate, weights.data());
      }
      t += 1.0;
    }
    if (progress) progress(epoch + 1, epochs);
  }
  codebook.Unpack().Store(map);
  map.trainedWith = TrainedWith(options.neighbourhood);
}
