#ifndef TESSEL_TRAINING_GRIDDISTANCES_H
#define TESSEL_TRAINING_GRIDDISTANCES_H

// What the trainings, their plain twins and the measures share: the units'
// grid coordinates and squared distances, the neighbourhood weights by
// distance, the chunks work is handed out in, the schedules and the
// shuffle's draws. Private to this folder's sources: never installed.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "KohonenNetwork.h"
#include "TrainOptions.h"
#include "TrainingSet.h"

// Rows and units are handed to the threads in chunks of fixed size, so which
// thread takes which chunk never matters: each chunk writes only its own slots.
constexpr int kRowChunk = 512;
constexpr int kUnitChunk = 16;

inline int Chunks(int count, int chunk) { return (count + chunk - 1) / chunk; }

inline std::size_t At(int index, int width) {
  return static_cast<std::size_t>(index) * static_cast<std::size_t>(width);
}

// Every unit's grid coordinates, for squared grid distances between units.
class TGrid {
 public:
  explicit TGrid(const TKohonenNetwork& map)
      : dims_(map.numDimensions),
        units_(map.layers[2]->numNeurons),
        coords_(At(units_, dims_)) {
    for (int i = 0; i < units_; ++i) map.UnitCoordinates(&coords_[At(i, dims_)], i);
  }

  int Units() const { return units_; }
  int Dims() const { return dims_; }
  int Coordinate(int unit, int d) const { return coords_[At(unit, dims_) + d]; }

  // SquaredDistance(from, k) for the units k in [first, last), in unit
  // order, into out[k - first]: the last dimension runs innermost, so along
  // it only its own step changes.
  void SquaredDistancesFrom(int from, int first, int last, long long* out) const {
    if (dims_ == 0) {
      std::fill(out, out + (last - first), 0LL);
      return;
    }
    const int side = Coordinate(units_ - 1, dims_ - 1) + 1;
    const long long at = Coordinate(from, dims_ - 1);
    for (int k = first; k < last;) {
      long long base = 0;
      for (int d = 0; d + 1 < dims_; ++d) {
        const long long step = Coordinate(k, d) - Coordinate(from, d);
        base += step * step;
      }
      const int stop = std::min(last, k - Coordinate(k, dims_ - 1) + side);
      for (long long c = Coordinate(k, dims_ - 1); k < stop; ++k, ++c)
        out[k - first] = base + (c - at) * (c - at);
    }
  }

  long long SquaredDistance(int a, int b) const {
    const int* ca = &coords_[At(a, dims_)];
    const int* cb = &coords_[At(b, dims_)];
    long long sum = 0;
    for (int d = 0; d < dims_; ++d) {
      const long long step = ca[d] - cb[d];
      sum += step * step;
    }
    return sum;
  }

 private:
  int dims_;
  int units_;
  std::vector<int> coords_;
};

// The neighbourhood weights of one radius by squared grid distance, each
// computed by Neighbourhood itself, so that a weight from the table is the
// very double the function returns: one exp per distance instead of one per
// pair of units. Distances up to a bound in proportion to the units are kept
// (a long grid of one dimension would otherwise need the square of its
// length); a farther one is computed whenever it is asked for.
class TNeighbourhoodTable {
 public:
  TNeighbourhoodTable(TNeighbourhood kind, const TGrid& grid) : kind_(kind) {
    long long largest = 0;
    for (int d = 0; d < grid.Dims() && grid.Units() > 0; ++d) {
      // The last unit's coordinates are the largest.
      const long long side = grid.Coordinate(grid.Units() - 1, d);
      largest += side * side;
    }
    const long long kept = std::min(largest, std::max<long long>(4096, 4LL * grid.Units()));
    weights_.resize(static_cast<std::size_t>(kept) + 1);
    stamps_.resize(weights_.size(), 0);
  }

  // Every kept weight for `radius` at once, for threads that then only read.
  void Fill(double radius) {
    radius_ = radius;
    for (std::size_t d2 = 0; d2 < weights_.size(); ++d2)
      weights_[d2] = Neighbourhood(kind_, radius, static_cast<long long>(d2));
  }
  double Filled(long long d2) const {
    return d2 < static_cast<long long>(weights_.size()) ? weights_[static_cast<std::size_t>(d2)]
                                                        : Neighbourhood(kind_, radius_, d2);
  }

  // Forgets the weights and computes each when first asked: online training
  // changes the radius after every row, and a row needs only the distances
  // from its winner.
  void Start(double radius) {
    radius_ = radius;
    if (++stamp_ == 0) {  // after 2^32 rows: no stamp may look current
      std::fill(stamps_.begin(), stamps_.end(), 0);
      stamp_ = 1;
    }
  }
  double operator()(long long d2) {
    if (d2 >= static_cast<long long>(weights_.size())) return Neighbourhood(kind_, radius_, d2);
    const std::size_t at = static_cast<std::size_t>(d2);
    if (stamps_[at] != stamp_) {
      weights_[at] = Neighbourhood(kind_, radius_, d2);
      stamps_[at] = stamp_;
    }
    return weights_[at];
  }

 private:
  TNeighbourhood kind_;
  double radius_ = 0.0;
  std::vector<double> weights_;
  std::vector<unsigned> stamps_;  // weights_[d2] is for radius_ when stamps_[d2] == stamp_
  unsigned stamp_ = 0;
};

// Linear in the step: `first` at step 0, `last` at step count - 1. A single
// step takes `last`, so a one-epoch run ends where a longer one would.
double Interpolate(double first, double last, double step, double count);

// An integer in [0, n) from two draws of the process generator (30 bits), so
// that tables of more than 32768 rows are shuffled throughout.
int DrawBelow(int n);

inline void CheckWinner(int winner, int row) {
  if (winner < 0) throw TNoWinner{row};
}

#endif
