/*
 * Turns plain nested vectors into training sets and maps, and reads a map's weights back for
 * comparison. The helpers that touch weights use the connection from layer 1 to layer 2, addressed
 * as (input, unit), so they agree on the layout.
 */
#ifndef TESSEL_TRAINING_TRAININGFIXTURE_H
#define TESSEL_TRAINING_TRAININGFIXTURE_H

// For tests only: never installed. The rows, maps and options the training
// tests build, and a plain nearest unit to check winners against.

#include <cstddef>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "KohonenNetwork.h"
#include "MapStart.h"
#include "TrainOptions.h"
#include "TrainingSet.h"

using Points = std::vector<std::vector<double>>;

// Flattens row after row: {{1, 2}, {3, 4}} becomes 1, 2, 3, 4 with two rows of two inputs. The
// first row sets the input count, so `rows` must not be empty and its rows must be equally long.
inline TTrainingSet MakeSet(const Points& rows) {
  std::vector<double> values;
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  return TTrainingSet(static_cast<int>(rows.size()), static_cast<int>(rows.front().size()), values);
}

// A map on `grid` whose unit i has the weight vector points[i].
inline std::unique_ptr<TKohonenNetwork> MakeMap(const std::vector<int>& grid, const Points& points) {
  auto map = NewMap(static_cast<int>(points.front().size()), grid);
  // Only as many units as there are points are written, so `points` must not outnumber the grid's
  // units.
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = 0; j < points[i].size(); ++j)
      *map->priv_conns_index[2][1]->GetWeightPtr(static_cast<int>(j), static_cast<int>(i)) = points[i][j];
  return map;
}

// Unit by unit: weight j of unit i lands at i * inputs + j.
inline std::vector<double> Weights(TKohonenNetwork& map) {
  std::vector<double> w;
  for (int i = 0; i < map.layers[2]->numNeurons; ++i)
    for (int j = 0; j < map.layers[1]->numNeurons; ++j)
      w.push_back(*map.priv_conns_index[2][1]->GetWeightPtr(j, i));
  return w;
}

inline std::vector<double> Unit(TKohonenNetwork& map, int i) {
  std::vector<double> w;
  for (int j = 0; j < map.layers[1]->numNeurons; ++j) w.push_back(*map.priv_conns_index[2][1]->GetWeightPtr(j, i));
  return w;
}

// The nearest unit by the plain rule, written out here on its own.
inline int Nearest(TKohonenNetwork& map, const double* row) {
  int best = -1;
  double bestDistance = 1e30;
  for (int i = 0; i < map.layers[2]->numNeurons; ++i) {
    double d = 0.0;
    for (int j = 0; j < map.layers[1]->numNeurons; ++j) {
      const double diff = row[j] - *map.priv_conns_index[2][1]->GetWeightPtr(j, i);
      d += diff * diff;
    }
    // The strict comparison leaves a tie with the lowest unit number. If no distance is below
    // 1e30, as with a NaN in the row, -1 is returned.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

inline TTrainOptions Options(std::vector<int> grid, TTraining training, TNeighbourhood neighbourhood,
                      double r0, double r1, int epochs) {
  // Fields not set here keep the defaults of TTrainOptions.
  TTrainOptions o;
  o.grid = std::move(grid);
  o.training = training;
  o.neighbourhood = neighbourhood;
  o.radiusStart = r0;
  o.radiusEnd = r1;
  o.epochs = epochs;
  return o;
}

inline Points RandomPoints(int rows, int inputs, unsigned seed) {
  // One generator fills the points row by row, so the same seed and sizes repeat the same points.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  Points points(rows, std::vector<double>(inputs));
  for (auto& p : points)
    for (double& v : p) v = uniform(gen);
  return points;
}

#endif
