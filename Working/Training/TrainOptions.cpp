#include "TrainOptions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxDefaultEpochs = 1000;

}  // namespace

// ---------------------------------------------------------------------------
// Defaults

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
// Neighbourhood

double Neighbourhood(TNeighbourhood kind, double radius, long long d2) {
  // A radius whose square underflows acts as 0: the Gaussian would be 0 / 0.
  const double r2 = radius * radius;
  if (!(radius > 0.0) || !(r2 > 0.0)) return d2 == 0 ? 1.0 : 0.0;
  if (kind == TNeighbourhood::Bubble) return static_cast<double>(d2) <= r2 ? 1.0 : 0.0;
  return std::exp(-static_cast<double>(d2) / (2.0 * r2));
}
