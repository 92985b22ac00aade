/*
 * Trains a map in two plain ways, batch and online, as the yardstick for the fast versions. Both
 * copy the weights into a codebook, work on that copy for all epochs and store it into the map
 * only at the end. The options must already hold epochs and both radii, which are read without a
 * check.
 */
#include "TrainingReference.h"

#include <numeric>
#include <utility>
#include <vector>

#include "Codebook.h"
#include "ExactSum.h"
#include "GridDistances.h"
#include "GridTopology.h"
#include "TrainingDraws.h"

// The slow twins: each step written once, plainly, in the order whose
// doubles the fast versions (BatchTraining.cpp, OnlineTraining.cpp) must
// reproduce.

void TrainBatchPlain(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options) {
  const int n = set.Inputs();
  const std::vector<int> sizes(map.dimensions, map.dimensions + map.numDimensions);
  const int units = map.layers[2]->numNeurons;
  const int epochs = *options.epochs;
  const TLaneLayout full = TLaneLayout::Full(n);
  TCodebook codebook = TCodebook::ReadWeights(map);
  for (int epoch = 0; epoch < epochs; ++epoch) {
    const double radius = Interpolate(*options.radiusStart, *options.radiusEnd, epoch, epochs);
    // Each unit's rows summed exactly over the whole range of a double,
    // then rounded once.
    std::vector<TLane> lanes(At(units, full.Lanes()), 0);
    std::vector<int> counts(units, 0);
    for (int r = 0; r < set.Rows(); ++r) {
      const int winner = codebook.Winner(set.Row(r));
      CheckWinner(winner, r);
      // The winner is used as an index only after CheckWinner.
      full.Add(set.Row(r), &lanes[At(winner, full.Lanes())]);
      ++counts[winner];
    }
    std::vector<double> sums(At(units, n));
    for (int i = 0; i < units; ++i) full.Round(&lanes[At(i, full.Lanes())], &sums[At(i, n)]);
    // Starts as a copy so that a unit no row reaches keeps its weights.
    TCodebook next = codebook;
    for (int k = 0; k < units; ++k) {
      std::vector<double> numerator(n, 0.0);
      double denominator = 0.0;
      for (int i = 0; i < units; ++i) {
        if (counts[i] == 0) continue;
        const double h = NeighbourhoodAtQuarter(options.neighbourhood, radius,
                                                QuarterSquaredDistance(map.topology, sizes, k, i));
        if (h == 0.0) continue;
        // With sums 4 and 10 over two rows each, and h of 1 and 0.5, the new weight is (4 + 5) /
        // (2 + 1) = 3.
        for (int j = 0; j < n; ++j) numerator[j] += h * sums[At(i, n) + j];
        denominator += h * counts[i];
      }
      if (denominator > 0.0)
        for (int j = 0; j < n; ++j) next.Unit(k)[j] = numerator[j] / denominator;
    }
    codebook = std::move(next);
  }
  codebook.Store(map);
}

void TrainOnlinePlain(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options) {
  const int n = set.Inputs();
  const int rows = set.Rows();
  const std::vector<int> sizes(map.dimensions, map.dimensions + map.numDimensions);
  const int units = map.layers[2]->numNeurons;
  const int epochs = *options.epochs;
  // Computed as a double, since epochs times rows can exceed an int.
  const double steps = static_cast<double>(epochs) * rows;
  TCodebook codebook = TCodebook::ReadWeights(map);
  std::vector<int> order(rows);
  TTrainingDraws draws(options.seed, TDrawStream::RowOrder);
  double t = 0.0;
  for (int epoch = 0; epoch < epochs; ++epoch) {
    // Restarting from the sorted order makes each epoch's shuffle depend on its draws alone.
    std::iota(order.begin(), order.end(), 0);
    // Each place swaps with one at or below it, taking rows - 1 calls of Below; another loop order
    // would use the same draws for a different row order.
    for (int i = rows - 1; i > 0; --i) std::swap(order[i], order[draws.Below(i + 1)]);
    for (int r : order) {
      const double* row = set.Row(r);
      const int winner = codebook.Winner(row);
      CheckWinner(winner, r);
      const double radius = Interpolate(*options.radiusStart, *options.radiusEnd, t, steps);
      // For a rate of 0.5 halfway through, the linear decay gives 0.25 and the inverse one 0.5 /
      // 51, about 0.0098.
      const double rate = options.decay == TRateDecay::Linear ? options.rate * (1.0 - t / steps)
                                                              : options.rate / (1.0 + 100.0 * t / steps);
      for (int k = 0; k < units; ++k) {
        const double h = NeighbourhoodAtQuarter(options.neighbourhood, radius,
                                                QuarterSquaredDistance(map.topology, sizes, k, winner));
        if (h == 0.0) continue;
        const double step = rate * h;
        double* unit = codebook.Unit(k);
        // Weights move in place, so the next row's winner is sought among the moved units, unlike
        // in batch training.
        for (int j = 0; j < n; ++j) unit[j] += step * (row[j] - unit[j]);
      }
      // Counts rows across epochs, so radius and rate change with every row and t stays below
      // `steps`.
      t += 1.0;
    }
  }
  codebook.Store(map);
}
