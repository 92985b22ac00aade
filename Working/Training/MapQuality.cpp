/*
 * Measures how well a map fits a training set by finding the two nearest units of every row.
 * MeasureSums searches the rows in chunks on a worker pool, each chunk writing only its own rows'
 * slots, and then adds the slots up on the calling thread. TQualitySums::Add joins the sums of
 * separate parts, and QualityOf turns sums into means, so it belongs after the last Add.
 * MeasureMap does both steps for a single set.
 */
#include "MapQuality.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "Codebook.h"
#include "GridDistances.h"
#include "WinnerRule.h"
#include "WorkerPool.h"

TQualitySums MeasureSums(TKohonenNetwork& map, const TTrainingSet& set, int threads,
                         const TStopCheck& stop) {
  const int n = set.Inputs();
  const int rows = set.Rows();
  const TGrid grid(map);
  const int units = grid.Units();
  const TCodebook codebook = TCodebook::ReadWeights(map);
  // Neighbours in the map's own topology; on a rectangular flat grid these
  // are the units one step apart in one coordinate, as they always were.
  const std::vector<int> sizes(map.dimensions, map.dimensions + map.numDimensions);
  const TTopology topology = map.topology;
  std::vector<double> distance(rows);
  // One char per row rather than vector<bool>, whose packed bits would make workers on
  // neighbouring rows write to the same memory.
  std::vector<char> apart(rows);
  std::vector<int> best(rows);
  TWorkerPool(std::max(1, std::min(threads, Chunks(rows, kRowChunk))))
      .Run(Chunks(rows, kRowChunk), [&](int c, int thread) {
    if (thread == 0 && stop) stop();
    const int last = std::min(rows, (c + 1) * kRowChunk);
    for (int r = c * kRowChunk; r < last; ++r) {
      // The winner search's rule for both places: a unit must be strictly
      // nearer to take a place, so of equals the lower index goes first.
      double d1 = kFarAway, d2 = kFarAway;
      int u1 = -1, u2 = -1;
      for (int i = 0; i < units; ++i) {
        const double d = SquaredDistance(set.Row(r), codebook.Unit(i), n);
        if (Nearer(d, d1)) {
          // The old best moves to second place before it is overwritten: squared distances 4, 1, 2
          // leave unit 1 best and unit 2 second.
          d2 = d1;
          u2 = u1;
          d1 = d;
          u1 = i;
        } else if (Nearer(d, d2)) {
          d2 = d;
          u2 = i;
        }
      }
      best[r] = u1;
      distance[r] = std::sqrt(d1);
      apart[r] = u1 >= 0 && u2 >= 0 && !AreGridNeighbours(topology, sizes, u1, u2);
    }
  });
  const TLaneLayout full = TLaneLayout::Full(1);
  TQualitySums sums;
  sums.distance.assign(full.Lanes(), 0);
  sums.rows = rows;
  for (int r = 0; r < rows; ++r) {
    // Checked after the workers have finished and in row order, so the lowest row without a winner
    // is the one reported.
    CheckWinner(best[r], r);
    full.Add(&distance[r], sums.distance.data());
    sums.apart += apart[r];
  }
  return sums;
}

void TQualitySums::Add(const TQualitySums& other) {
  // A total that starts empty grows to the other's lanes, the new ones at 0.
  distance.resize(std::max(distance.size(), other.distance.size()), 0);
  for (std::size_t k = 0; k < other.distance.size(); ++k) distance[k] += other.distance[k];
  apart += other.apart;
  rows += other.rows;
}

TMapQuality QualityOf(const TQualitySums& sums) {
  TMapQuality quality;
  // No rows leave both measures at 0.0 instead of dividing by zero.
  if (sums.rows == 0) return quality;
  double total = 0.0;
  TLaneLayout::Full(1).Round(sums.distance.data(), &total);
  quality.quantization = total / static_cast<double>(sums.rows);
  quality.topographic = static_cast<double>(sums.apart) / static_cast<double>(sums.rows);
  return quality;
}

TMapQuality MeasureMap(TKohonenNetwork& map, const TTrainingSet& set, int threads,
                       const TStopCheck& stop) {
  return QualityOf(MeasureSums(map, set, threads, stop));
}
