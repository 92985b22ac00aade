#include "TrainOptions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr double kMaxDefaultEpochs = 1000;

}  // namespace

// ---------------------------------------------------------------------------
// Defaults

std::vector<int> DefaultGrid(const TTrainingSet& set, const TPrincipalAxes& axes, const TTopology& topology) {
  const int units = static_cast<int>(std::ceil(5.0 * std::sqrt(static_cast<double>(set.Rows()))));
  const double first = axes.variances.empty() ? 0.0 : axes.variances[0];
  const double second = axes.variances.size() < 2 ? 0.0 : axes.variances[1];
  const bool hexagonal = topology.shape == TGridShape::Hexagonal;
  // The extents follow the spread: a map over data twice as long as wide is
  // twice as long as wide too, so that neighbouring units stay about equally
  // far apart in both directions. Hexagonal rows, sqrt(3)/2 apart, need
  // 2/sqrt(3) times as many of them for the same length.
  int shortSide = 1;
  if (second > 0.0) {
    double ratio = std::sqrt(first / second);
    if (hexagonal) ratio *= 2.0 / std::sqrt(3.0);
    shortSide = std::max(1, static_cast<int>(std::lround(std::sqrt(units / ratio))));
  }
  int longSide = std::max(1, static_cast<int>(std::lround(static_cast<double>(units) / shortSide)));
  // A hexagonal torus needs an even number of rows: the nearest, at least 2.
  if (hexagonal && topology.toroidal)
    longSide = 2 * std::max(1, static_cast<int>(std::lround(static_cast<double>(units) / shortSide / 2.0)));
  return {longSide, shortSide};
}

double GridExtent(const std::vector<int>& grid, const TTopology& topology) {
  double extent = 0.0;
  for (std::size_t d = 0; d < grid.size(); ++d) {
    double side = grid[d];
    if (topology.shape == TGridShape::Hexagonal && d == 0) side *= std::sqrt(3.0) / 2.0;
    if (topology.toroidal) side /= 2.0;
    extent = std::max(extent, side);
  }
  return extent;
}

TTrainOptions CompleteOptions(TTrainOptions given, const TTrainingSet& set, const TPrincipalAxes& axes) {
  if (given.grid.empty()) given.grid = DefaultGrid(set, axes, given.topology);
  const double longest = GridExtent(given.grid, given.topology);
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
// Neighbourhood

TKohonenNetwork::TTrainedWith TrainedWith(TNeighbourhood kind) {
  return kind == TNeighbourhood::Gaussian ? TKohonenNetwork::TTrainedWith::Gaussian
                                          : TKohonenNetwork::TTrainedWith::Bubble;
}

namespace {

double NeighbourhoodAt(TNeighbourhood kind, double radius, double d2) {
  // A radius whose square underflows acts as 0: the Gaussian would be 0 / 0.
  const double r2 = radius * radius;
  if (!(radius > 0.0) || !(r2 > 0.0)) return d2 == 0.0 ? 1.0 : 0.0;
  if (kind == TNeighbourhood::Bubble) return d2 <= r2 ? 1.0 : 0.0;
  return std::exp(-d2 / (2.0 * r2));
}

}  // namespace

double Neighbourhood(TNeighbourhood kind, double radius, long long d2) {
  return NeighbourhoodAt(kind, radius, static_cast<double>(d2));
}

// Exact: q is far below 2^53 and dividing by 4 only moves the exponent.
double NeighbourhoodAtQuarter(TNeighbourhood kind, double radius, long long q) {
  return NeighbourhoodAt(kind, radius, static_cast<double>(q) / 4.0);
}
