#include "TrainMap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <utility>

#include "Codebook.h"
#include "ExactSum.h"
#include "Kernels.h"
#include "PackedCodebook.h"
#include "Random.h"
#include "ThreadCount.h"
#include "WinnerSearch.h"
#include "WorkerPool.h"

namespace {

constexpr double kMaxDefaultEpochs = 1000;

// Rows and units are handed to the threads in chunks of fixed size, so which
// thread takes which chunk never matters: each chunk writes only its own slots.
constexpr int kRowChunk = 512;
constexpr int kUnitChunk = 16;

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

int Chunks(int count, int chunk) { return (count + chunk - 1) / chunk; }

std::size_t At(int index, int width) {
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
double Interpolate(double first, double last, double step, double count) {
  if (count <= 1) return last;
  return first + (last - first) * (step / (count - 1));
}

// An integer in [0, n) from two draws of the process generator (30 bits), so
// that tables of more than 32768 rows are shuffled throughout.
int DrawBelow(int n) {
  const unsigned high = static_cast<unsigned>(ProcessRandom().Next());
  const unsigned low = static_cast<unsigned>(ProcessRandom().Next());
  return static_cast<int>(((high << 15) | low) % static_cast<unsigned>(n));
}

// Eigenvalues and eigenvectors of the symmetric n x n matrix `a` (row-major)
// by cyclic Jacobi rotations: slow for hundreds of inputs, but exact to
// rounding and untroubled by equal eigenvalues. Column k of `v` belongs to
// eigenvalue k, which is left on the diagonal of `a`.
void Jacobi(std::vector<double>& a, std::vector<double>& v, int n) {
  v.assign(At(n, n), 0.0);
  for (int i = 0; i < n; ++i) v[At(i, n) + i] = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0, total = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double x = a[At(i, n) + j] * a[At(i, n) + j];
        total += x;
        if (i != j) off += x;
      }
    if (off <= total * 1e-30 || off == 0.0) return;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[At(p, n) + q];
        if (apq == 0.0) continue;
        const double app = a[At(p, n) + p], aqq = a[At(q, n) + q];
        const double theta = (aqq - app) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {  // columns p and q
          const double akp = a[At(k, n) + p], akq = a[At(k, n) + q];
          a[At(k, n) + p] = c * akp - s * akq;
          a[At(k, n) + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {  // rows p and q
          const double apk = a[At(p, n) + k], aqk = a[At(q, n) + k];
          a[At(p, n) + k] = c * apk - s * aqk;
          a[At(q, n) + k] = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = v[At(k, n) + p], vkq = v[At(k, n) + q];
          v[At(k, n) + p] = c * vkp - s * vkq;
          v[At(k, n) + q] = s * vkp + c * vkq;
        }
      }
  }
}

// Grid dimensions of size > 1, the longest first (the lower index first among
// equals): the order in which they take the principal axes.
std::vector<int> DimensionsBySize(const std::vector<int>& grid) {
  std::vector<int> order;
  for (int d = 0; d < static_cast<int>(grid.size()); ++d)
    if (grid[d] > 1) order.push_back(d);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return grid[a] > grid[b]; });
  return order;
}

void CheckWinner(int winner, int row) {
  if (winner < 0) throw TNoWinner{row};
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows

TTrainingSet::TTrainingSet(const Data& table)
    : rows_(table.GetNumDataRows()), inputs_(table.GetNumInputs()), values_(At(rows_, inputs_)) {
  for (int r = 0; r < rows_; ++r) {
    const int slot = (table.GetFirst() + r) % table.GetNumRows();
    table.GetInputRow(slot, values_.data() + At(r, inputs_));
  }
}

TTrainingSet::TTrainingSet(int rows, int inputs, std::vector<double> values)
    : rows_(rows), inputs_(inputs), values_(std::move(values)) {
  values_.resize(At(rows_, inputs_));
}

int TTrainingSet::FirstNonFiniteRow() const {
  for (int r = 0; r < rows_; ++r)
    for (int j = 0; j < inputs_; ++j)
      if (!std::isfinite(Row(r)[j])) return r;
  return -1;
}

double TTrainingSet::SquaredSpan() const {
  double sum = 0.0;
  if (rows_ == 0) return sum;
  for (int j = 0; j < inputs_; ++j) {
    double lo = Row(0)[j], hi = lo;
    for (int r = 1; r < rows_; ++r) {
      lo = std::min(lo, Row(r)[j]);
      hi = std::max(hi, Row(r)[j]);
    }
    sum += (hi - lo) * (hi - lo);
  }
  return sum;
}

// ---------------------------------------------------------------------------
// Principal axes and defaults

TPrincipalAxes PrincipalAxes(const TTrainingSet& set) {
  const int n = set.Inputs();
  const int rows = set.Rows();
  TPrincipalAxes result;
  result.mean.assign(n, 0.0);
  if (rows == 0) return result;
  for (int r = 0; r < rows; ++r)
    for (int j = 0; j < n; ++j) result.mean[j] += set.Row(r)[j];
  for (double& m : result.mean) m /= rows;

  std::vector<double> cov(At(n, n), 0.0);
  std::vector<double> centred(n);
  for (int r = 0; r < rows; ++r) {
    for (int j = 0; j < n; ++j) centred[j] = set.Row(r)[j] - result.mean[j];
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) cov[At(i, n) + j] += centred[i] * centred[j];
  }
  const double divisor = rows > 1 ? rows - 1 : 1;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      cov[At(i, n) + j] /= divisor;
      cov[At(j, n) + i] = cov[At(i, n) + j];
    }

  std::vector<double> vectors;
  Jacobi(cov, vectors, n);
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return cov[At(a, n) + a] > cov[At(b, n) + b]; });
  for (int k : order) {
    result.variances.push_back(std::max(0.0, cov[At(k, n) + k]));
    std::vector<double> axis(n);
    int largest = 0;
    for (int j = 0; j < n; ++j) {
      axis[j] = vectors[At(j, n) + k];
      if (std::fabs(axis[j]) > std::fabs(axis[largest])) largest = j;
    }
    if (axis[largest] < 0)
      for (double& x : axis) x = -x;
    result.axes.push_back(std::move(axis));
  }
  return result;
}

std::vector<int> DefaultGrid(const TTrainingSet& set, const TPrincipalAxes& axes) {
  const int units = static_cast<int>(std::ceil(5.0 * std::sqrt(static_cast<double>(set.Rows()))));
  const double first = axes.variances.empty() ? 0.0 : axes.variances[0];
  const double second = axes.variances.size() < 2 ? 0.0 : axes.variances[1];
  // The sides follow the spread: a map over data twice as long as wide is
  // twice as long as wide too, so that neighbouring units stay about equally
  // far apart in both directions.
  int shortSide = 1;
  if (second > 0.0) {
    const double ratio = std::sqrt(first / second);
    shortSide = std::max(1, static_cast<int>(std::lround(std::sqrt(units / ratio))));
  }
  const int longSide = std::max(1, static_cast<int>(std::lround(static_cast<double>(units) / shortSide)));
  return {longSide, shortSide};
}

TTrainOptions CompleteOptions(TTrainOptions given, const TTrainingSet& set, const TPrincipalAxes& axes) {
  if (given.grid.empty()) given.grid = DefaultGrid(set, axes);
  const int longest = *std::max_element(given.grid.begin(), given.grid.end());
  int units = 1;
  for (int size : given.grid) units *= size;
  const bool random = given.init == TInit::Random;
  if (!given.radiusStart) {
    double start = std::max(1.0, longest / (random ? 2.0 : 4.0));
    if (given.radiusEnd) start = std::max(start, *given.radiusEnd);
    given.radiusStart = start;
  }
  if (!given.radiusEnd) given.radiusEnd = std::min(1.0, *given.radiusStart);
  if (!given.epochs) {
    // A grid far larger than the data would ask for epochs by the million.
    const double perRow = 50.0 * units / set.Rows();
    const int epochs = std::max(10, static_cast<int>(std::min(kMaxDefaultEpochs, std::ceil(perRow))));
    given.epochs = random ? 2 * epochs : epochs;
  }
  return given;
}

// ---------------------------------------------------------------------------
// Initialisation

std::unique_ptr<TKohonenNetwork> NewMap(int inputs, const std::vector<int>& grid) {
  return std::make_unique<TKohonenNetwork>(inputs, static_cast<int>(grid.size()), grid.data());
}

void InitLinear(TKohonenNetwork& map, const TTrainingSet& set, const TPrincipalAxes& axes) {
  const int n = set.Inputs();
  const std::vector<int> grid(map.dimensions, map.dimensions + map.numDimensions);
  const std::vector<int> order = DimensionsBySize(grid);
  const TGrid coords(map);
  std::vector<double> w(At(coords.Units(), n));
  for (int i = 0; i < coords.Units(); ++i) {
    double* unit = &w[At(i, n)];
    std::copy(axes.mean.begin(), axes.mean.end(), unit);
    for (std::size_t k = 0; k < order.size() && k < axes.axes.size(); ++k) {
      const int d = order[k];
      // -1 at the first place of the dimension, +1 at the last.
      const double t = 2.0 * coords.Coordinate(i, d) / (grid[d] - 1) - 1.0;
      const double reach = t * std::sqrt(axes.variances[k]);
      for (int j = 0; j < n; ++j) unit[j] += reach * axes.axes[k][j];
    }
  }
  TCodebook(n, coords.Units(), std::move(w)).Store(map);
}

void InitRandom(TKohonenNetwork& map, const TTrainingSet& set) {
  const int n = set.Inputs();
  if (set.Rows() == 0) return;
  map.Randomize(0.0, 1.0);
  std::vector<double> lo(set.Row(0), set.Row(0) + n), hi = lo;
  for (int r = 1; r < set.Rows(); ++r)
    for (int j = 0; j < n; ++j) {
      lo[j] = std::min(lo[j], set.Row(r)[j]);
      hi[j] = std::max(hi[j], set.Row(r)[j]);
    }
  TCodebook codebook = TCodebook::ReadWeights(map);
  for (int i = 0; i < codebook.Units(); ++i) {
    double* unit = codebook.Unit(i);
    for (int j = 0; j < n; ++j) unit[j] = lo[j] + unit[j] * (hi[j] - lo[j]);
  }
  codebook.Store(map);
}

// ---------------------------------------------------------------------------
// Training

double Neighbourhood(TNeighbourhood kind, double radius, long long d2) {
  // A radius whose square underflows acts as 0: the Gaussian would be 0 / 0.
  const double r2 = radius * radius;
  if (!(radius > 0.0) || !(r2 > 0.0)) return d2 == 0 ? 1.0 : 0.0;
  if (kind == TNeighbourhood::Bubble) return static_cast<double>(d2) <= r2 ? 1.0 : 0.0;
  return std::exp(-static_cast<double>(d2) / (2.0 * r2));
}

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
    double* weights = s.weights[thread].data();
    double* out = s.out[thread].data();
    const int last = std::min(units, (c + 1) * kUnitChunk);
    for (int first = c * kUnitChunk; first < last; first += kBlockUnits) {
      const int block = std::min(kBlockUnits, last - first);
      for (int b = 0; b < kBlockUnits; ++b)
        for (int a = 0; a < active; ++a)
          weights[At(b, active) + a] =
              b < block ? s.neighbourhood.Filled(s.grid.SquaredDistance(first + b, s.active[a]))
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
}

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
  double t = 0.0;
  double radius = 0.0;
  int winner = -1;
  std::vector<std::vector<long long>> distances(tables.size(), std::vector<long long>(units));
  const TPackedCodebook::TNeighbourhoodFill fill = [&](int first, int last, int thread,
                                                       double* h) {
    TNeighbourhoodTable& table = tables[thread];
    long long* d2 = distances[thread].data();
    table.Start(radius);
    grid.SquaredDistancesFrom(winner, first, last, d2);
    for (int k = 0; k < last - first; ++k) h[k] = table(d2[k]);
  };
  for (int epoch = 0; epoch < epochs; ++epoch) {
    std::iota(order.begin(), order.end(), 0);
    for (int i = rows - 1; i > 0; --i) std::swap(order[i], order[DrawBelow(i + 1)]);
    // Each step finds the next row's winner as it moves the weights (a
    // pass over them saved), so a winner is at hand when its row comes.
    if (rows > 0) winner = codebook.Winner(set.Row(order[0]), hints[order[0]]);
    for (int i = 0; i < rows; ++i) {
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
}

// The slow twins: each step written once, plainly, in the order whose
// doubles the fast versions above must reproduce.

void TrainBatchPlain(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options) {
  const int n = set.Inputs();
  const TGrid grid(map);
  const int units = grid.Units();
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
      full.Add(set.Row(r), &lanes[At(winner, full.Lanes())]);
      ++counts[winner];
    }
    std::vector<double> sums(At(units, n));
    for (int i = 0; i < units; ++i) full.Round(&lanes[At(i, full.Lanes())], &sums[At(i, n)]);
    TCodebook next = codebook;
    for (int k = 0; k < units; ++k) {
      std::vector<double> numerator(n, 0.0);
      double denominator = 0.0;
      for (int i = 0; i < units; ++i) {
        if (counts[i] == 0) continue;
        const double h = Neighbourhood(options.neighbourhood, radius, grid.SquaredDistance(k, i));
        if (h == 0.0) continue;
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
  const TGrid grid(map);
  const int epochs = *options.epochs;
  const double steps = static_cast<double>(epochs) * rows;
  TCodebook codebook = TCodebook::ReadWeights(map);
  std::vector<int> order(rows);
  double t = 0.0;
  for (int epoch = 0; epoch < epochs; ++epoch) {
    std::iota(order.begin(), order.end(), 0);
    for (int i = rows - 1; i > 0; --i) std::swap(order[i], order[DrawBelow(i + 1)]);
    for (int r : order) {
      const double* row = set.Row(r);
      const int winner = codebook.Winner(row);
      CheckWinner(winner, r);
      const double radius = Interpolate(*options.radiusStart, *options.radiusEnd, t, steps);
      const double rate = options.decay == TRateDecay::Linear ? options.rate * (1.0 - t / steps)
                                                              : options.rate / (1.0 + 100.0 * t / steps);
      for (int k = 0; k < grid.Units(); ++k) {
        const double h = Neighbourhood(options.neighbourhood, radius, grid.SquaredDistance(k, winner));
        if (h == 0.0) continue;
        const double step = rate * h;
        double* unit = codebook.Unit(k);
        for (int j = 0; j < n; ++j) unit[j] += step * (row[j] - unit[j]);
      }
      t += 1.0;
    }
  }
  codebook.Store(map);
}

void InitMap(TKohonenNetwork& map, const TTrainingSet& set, const TPrincipalAxes& axes,
             const TTrainOptions& options) {
  if (options.init == TInit::Linear)
    InitLinear(map, set, axes);
  else
    InitRandom(map, set);
}

void TrainMap(TKohonenNetwork& map, const TTrainingSet& set, const TPrincipalAxes& axes,
              const TTrainOptions& options, const TProgress& progress) {
  InitMap(map, set, axes, options);
  if (options.training == TTraining::Batch)
    TrainBatch(map, set, options, progress);
  else
    TrainOnline(map, set, options, progress);
}

// ---------------------------------------------------------------------------
// Quality

TQualitySums MeasureSums(TKohonenNetwork& map, const TTrainingSet& set, int threads) {
  const int n = set.Inputs();
  const int rows = set.Rows();
  const TGrid grid(map);
  const int units = grid.Units();
  const TCodebook codebook = TCodebook::ReadWeights(map);
  std::vector<double> distance(rows);
  std::vector<char> apart(rows);
  std::vector<int> best(rows);
  TWorkerPool(std::max(1, std::min(threads, Chunks(rows, kRowChunk))))
      .Run(Chunks(rows, kRowChunk), [&](int c, int) {
    const int last = std::min(rows, (c + 1) * kRowChunk);
    for (int r = c * kRowChunk; r < last; ++r) {
      // The winner search's rule for both places: a unit must be strictly
      // nearer to take a place, so of equals the lower index goes first.
      double d1 = kFarAway, d2 = kFarAway;
      int u1 = -1, u2 = -1;
      for (int i = 0; i < units; ++i) {
        const double d = SquaredDistance(set.Row(r), codebook.Unit(i), n);
        if (Nearer(d, d1)) {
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
      apart[r] = u1 >= 0 && u2 >= 0 && grid.SquaredDistance(u1, u2) != 1;
    }
  });
  const TLaneLayout full = TLaneLayout::Full(1);
  TQualitySums sums;
  sums.distance.assign(full.Lanes(), 0);
  sums.rows = rows;
  for (int r = 0; r < rows; ++r) {
    CheckWinner(best[r], r);
    full.Add(&distance[r], sums.distance.data());
    sums.apart += apart[r];
  }
  return sums;
}

void TQualitySums::Add(const TQualitySums& other) {
  distance.resize(std::max(distance.size(), other.distance.size()), 0);
  for (std::size_t k = 0; k < other.distance.size(); ++k) distance[k] += other.distance[k];
  apart += other.apart;
  rows += other.rows;
}

TMapQuality QualityOf(const TQualitySums& sums) {
  TMapQuality quality;
  if (sums.rows == 0) return quality;
  double total = 0.0;
  TLaneLayout::Full(1).Round(sums.distance.data(), &total);
  quality.quantization = total / static_cast<double>(sums.rows);
  quality.topographic = static_cast<double>(sums.apart) / static_cast<double>(sums.rows);
  return quality;
}

TMapQuality MeasureMap(TKohonenNetwork& map, const TTrainingSet& set, int threads) {
  return QualityOf(MeasureSums(map, set, threads));
}
