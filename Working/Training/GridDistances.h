#ifndef TESSEL_TRAINING_GRIDDISTANCES_H
#define TESSEL_TRAINING_GRIDDISTANCES_H

// What the trainings, their plain twins and the measures share: the units'
// grid coordinates and squared distances, the neighbourhood weights by
// distance, the chunks work is handed out in, the schedules and the
// shuffle's draws. Private to this folder's sources: never installed.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "Assertion.h"
#include "GridTopology.h"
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

// Every unit's grid coordinates, for grid distances between units in the
// map's topology (GridTopology.h), given as four times their square (q):
// d^2 = q / 4 is exact, and on a rectangular flat grid q / 4 is the whole
// squared distance the trainings have always used.
class TGrid {
 public:
  explicit TGrid(const TKohonenNetwork& map)
      : dims_(map.numDimensions),
        units_(map.layers[2]->numNeurons),
        topology_(map.topology),
        sizes_(map.dimensions, map.dimensions + map.numDimensions),
        coords_(At(units_, dims_)) {
    TS_ASSERT(TopologyFault(topology_, sizes_).empty());
    for (int i = 0; i < units_; ++i) map.UnitCoordinates(&coords_[At(i, dims_)], i);
  }

  int Units() const { return units_; }
  int Dims() const { return dims_; }
  const TTopology& Topology() const { return topology_; }
  const std::vector<int>& Sizes() const { return sizes_; }
  int Coordinate(int unit, int d) const { return coords_[At(unit, dims_) + d]; }

  // QuarterDistance(from, k) for the units k in [first, last), in unit
  // order, into out[k - first]. On a rectangular flat grid the last
  // dimension runs innermost, so along it only its own step changes.
  void QuarterDistancesFrom(int from, int first, int last, long long* out) const {
    if (!topology_.Plain()) {
      const int* at = &coords_[At(from, dims_)];
      for (int k = first; k < last; ++k) out[k - first] = Quarter(at, &coords_[At(k, dims_)]);
      return;
    }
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
        out[k - first] = 4 * (base + (c - at) * (c - at));
    }
  }

  long long QuarterDistance(int a, int b) const {
    if (!topology_.Plain()) return Quarter(&coords_[At(a, dims_)], &coords_[At(b, dims_)]);
    return 4 * SquaredDistance(a, b);
  }

  // The whole squared distance of a rectangular flat grid, in coordinates.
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

  // The largest q between two units: on a flat grid between opposite
  // corners, on a torus across half of every side.
  long long LargestQuarter() const {
    if (units_ == 0) return 0;
    if (topology_.shape == TGridShape::Hexagonal) {
      const long long rows = sizes_[0], columns = sizes_[1];
      if (topology_.toroidal) return columns * columns + 3 * (rows / 2) * (rows / 2);
      const long long across = 2 * (columns - 1) + (rows > 1 ? 1 : 0);
      return across * across + 3 * (rows - 1) * (rows - 1);
    }
    long long sum = 0;
    for (int size : sizes_) {
      const long long side = topology_.toroidal ? size / 2 : size - 1;
      sum += side * side;
    }
    return 4 * sum;
  }

 private:
  // QuarterSquaredDistance written out for the trainings' inner loops: the
  // shorter way round is taken in each coordinate on its own, as the sum of
  // squares it minimises is separable.
  long long Quarter(const int* a, const int* b) const {
    if (topology_.shape == TGridShape::Hexagonal) {
      long long across = 2LL * (a[1] - b[1]) + (a[0] & 1) - (b[0] & 1);
      long long down = a[0] - b[0];
      if (topology_.toroidal) {
        across = std::min(std::llabs(across), 2LL * sizes_[1] - std::llabs(across));
        down = std::min(std::llabs(down), sizes_[0] - std::llabs(down));
      }
      return across * across + 3 * down * down;
    }
    long long sum = 0;
    for (int d = 0; d < dims_; ++d) {
      long long step = std::llabs(static_cast<long long>(a[d]) - b[d]);
      if (topology_.toroidal) step = std::min(step, sizes_[d] - step);
      sum += step * step;
    }
    return 4 * sum;
  }

  int dims_;
  int units_;
  TTopology topology_;
  std::vector<int> sizes_;
  std::vector<int> coords_;
};

// The neighbourhood weights of one radius by grid distance, each computed by
// NeighbourhoodAtQuarter itself, so that a weight from the table is the very
// double the function returns: one exp per distance instead of one per pair
// of units. The table is keyed by q, and on a rectangular grid, where every
// q is a multiple of 4, by q / 4, so that it is as small as it ever was.
// Distances up to a bound in proportion to the units are kept (a long grid
// of one dimension would otherwise need the square of its length); a
// farther one is computed whenever it is asked for.
class TNeighbourhoodTable {
 public:
  TNeighbourhoodTable(TNeighbourhood kind, const TGrid& grid)
      : kind_(kind), shift_(grid.Topology().shape == TGridShape::Rectangular ? 2 : 0) {
    const long long largest = grid.LargestQuarter() >> shift_;
    const long long bound = std::max<long long>(4096, 4LL * grid.Units()) << (2 - shift_);
    const long long kept = std::min(largest, bound);
    weights_.resize(static_cast<std::size_t>(kept) + 1);
    stamps_.resize(weights_.size(), 0);
  }

  // Every kept weight for `radius` at once, for threads that then only read.
  void Fill(double radius) {
    radius_ = radius;
    for (std::size_t key = 0; key < weights_.size(); ++key)
      weights_[key] = NeighbourhoodAtQuarter(kind_, radius, static_cast<long long>(key) << shift_);
  }
  double Filled(long long q) const {
    const long long key = q >> shift_;
    return key < static_cast<long long>(weights_.size()) ? weights_[static_cast<std::size_t>(key)]
                                                         : NeighbourhoodAtQuarter(kind_, radius_, q);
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
  double operator()(long long q) {
    const long long key = q >> shift_;
    if (key >= static_cast<long long>(weights_.size())) return NeighbourhoodAtQuarter(kind_, radius_, q);
    const std::size_t at = static_cast<std::size_t>(key);
    if (stamps_[at] != stamp_) {
      weights_[at] = NeighbourhoodAtQuarter(kind_, radius_, q);
      stamps_[at] = stamp_;
    }
    return weights_[at];
  }

 private:
  TNeighbourhood kind_;
  int shift_;  // key = q >> shift_
  double radius_ = 0.0;
  std::vector<double> weights_;
  std::vector<unsigned> stamps_;  // weights_[key] is for radius_ when stamps_[key] == stamp_
  unsigned stamp_ = 0;
};

// Linear in the step: `first` at step 0, `last` at step count - 1. A single
// step takes `last`, so a one-epoch run ends where a longer one would.
double Interpolate(double first, double last, double step, double count);

// An integer in [0, n) from two draws of the process generator (30 bits), so
// that tables of more than 32768 rows are shuffled throughout: the unseeded
// TTrainingDraws' Below, which the trainings draw through.
int DrawBelow(int n);

inline void CheckWinner(int winner, int row) {
  if (winner < 0) throw TNoWinner{row};
}

#endif
