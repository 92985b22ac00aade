/*
 * Creates maps, gives them their first weights and hands them to training. TrainMap calls InitMap,
 * which picks InitLinear or InitRandom, and then runs batch or online training from those weights,
 * so whatever the map held before is replaced. Both initialisations work on a codebook and store
 * it in the map at the end.
 */
#include "MapStart.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "BatchTraining.h"
#include "Codebook.h"
#include "GridDistances.h"
#include "OnlineTraining.h"
#include "Random.h"
#include "TrainingDraws.h"

namespace {

// Grid dimensions of size > 1, the longest first (the lower index first among
// equals): the order in which they take the principal axes.
std::vector<int> DimensionsBySize(const std::vector<int>& grid) {
  // Sizes {3, 5, 1, 5} give the order 1, 3, 0. Dropping size 1 also keeps the division by grid[d]
  // - 1 in InitLinear away from zero.
  std::vector<int> order;
  for (int d = 0; d < static_cast<int>(grid.size()); ++d)
    if (grid[d] > 1) order.push_back(d);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return grid[a] > grid[b]; });
  return order;
}

}  // namespace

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
    // Stops at whichever runs out first; units that differ only in a dimension left without an
    // axis start with equal weights.
    for (std::size_t k = 0; k < order.size() && k < axes.axes.size(); ++k) {
      const int d = order[k];
      // -1 at the first place of the dimension, +1 at the last.
      const double t = 2.0 * coords.Coordinate(i, d) / (grid[d] - 1) - 1.0;
      // The root turns the variance into a standard deviation: in a dimension of size 5, t runs
      // -1, -0.5, 0, 0.5, 1, so with variance 4 the units sit at -2, -1, 0, 1, 2 along the axis.
      const double reach = t * std::sqrt(axes.variances[k]);
      for (int j = 0; j < n; ++j) unit[j] += reach * axes.axes[k][j];
    }
  }
  TCodebook(n, coords.Units(), std::move(w)).Store(map);
}

void InitRandom(TKohonenNetwork& map, const TTrainingSet& set, std::optional<std::uint32_t> seed) {
  const int n = set.Inputs();
  // Without rows there is no range to stretch to, so the weights stay as they are and nothing is
  // drawn.
  if (set.Rows() == 0) return;
  if (seed) {
    TCodebook drawn = TCodebook::ReadWeights(map);
    TTrainingDraws draws(seed, TDrawStream::Weights);
    for (int i = 0; i < drawn.Units(); ++i)
      for (int j = 0; j < n; ++j) drawn.Unit(i)[j] = UniformFromDraw(draws.Next(), 0.0, 1.0);
    // Stored so that the stretch below reads its draws from the map whichever generator made them.
    drawn.Store(map);
  } else {
    map.Randomize(0.0, 1.0);
  }
  // Both bounds start at row 0, so the loop begins with row 1.
  std::vector<double> lo(set.Row(0), set.Row(0) + n), hi = lo;
  for (int r = 1; r < set.Rows(); ++r)
    for (int j = 0; j < n; ++j) {
      lo[j] = std::min(lo[j], set.Row(r)[j]);
      hi[j] = std::max(hi[j], set.Row(r)[j]);
    }
  TCodebook codebook = TCodebook::ReadWeights(map);
  for (int i = 0; i < codebook.Units(); ++i) {
    double* unit = codebook.Unit(i);
    // A draw of 0.25 for an input ranging from -5 to 5 becomes -2.5; an input with the same value
    // in every row gives every unit that value.
    for (int j = 0; j < n; ++j) unit[j] = lo[j] + unit[j] * (hi[j] - lo[j]);
  }
  codebook.Store(map);
}

// ---------------------------------------------------------------------------
// Initialisation and training

void InitMap(TKohonenNetwork& map, const TTrainingSet& set, const TPrincipalAxes& axes,
             const TTrainOptions& options) {
  if (options.init == TInit::Linear)
    InitLinear(map, set, axes);
  else
    InitRandom(map, set, options.seed);
}

void TrainMap(TKohonenNetwork& map, const TTrainingSet& set, const TPrincipalAxes& axes,
              const TTrainOptions& options, const TProgress& progress) {
  InitMap(map, set, axes, options);
  if (options.training == TTraining::Batch)
    TrainBatch(map, set, options, progress);
  else
    TrainOnline(map, set, options, progress);
}
