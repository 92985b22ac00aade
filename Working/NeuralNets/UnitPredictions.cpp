#include "UnitPredictions.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <unordered_map>

#include "GridTopology.h"

namespace {

using TCandidates = std::vector<int>;

// The unit that is not empty nearest to `unit` (lowest index on ties) among
// `owners`, by looking at every one: for grids of other than two dimensions.
int NearestByScan(const TTopology& topology, const std::vector<int>& grid, int unit,
                  const TCandidates& owners) {
  long long best = LLONG_MAX;
  int nearest = -1;
  for (const int other : owners) {
    const long long d = QuarterSquaredDistance(topology, grid, unit, other);
    if (d < best) {  // owners ascend, so an equal distance keeps the lower index
      best = d;
      nearest = other;
    }
  }
  return nearest;
}

// The same on a 2-D grid, row by row outwards from the unit's own row. A
// unit k rows away (the shorter way round on a torus) is at least 4 k^2
// (rectangular) or 3 k^2 (hexagonal: 4 d^2 = (2 dx)^2 + 3 dr^2) away in
// QuarterSquaredDistance, so the rows stop once that bound passes the best
// distance found; rows at the bound itself are still looked at, since a
// unit there may tie the best with a lower index.
int NearestByRows(const TTopology& topology, const std::vector<int>& grid, int unit,
                  const std::vector<char>& owns) {
  const int rows = grid[0];
  const int columns = grid[1];
  const int row = unit / columns;
  const long long perRow = topology.shape == TGridShape::Hexagonal ? 3 : 4;
  const int reach = topology.toroidal ? rows / 2 : rows - 1;
  long long best = LLONG_MAX;
  int nearest = -1;
  for (int k = 0; k <= reach; ++k) {
    if (perRow * k * k > best) break;
    int near[2] = {row - k, row + k};
    const int sides = k == 0 ? 1 : 2;
    for (int side = 0; side < sides; ++side) {
      int r = near[side];
      if (topology.toroidal) {
        r = ((r % rows) + rows) % rows;
        near[side] = r;
        if (side == 1 && r == near[0]) continue;  // half way round: one row both ways
      } else if (r < 0 || r >= rows) {
        continue;
      }
      for (int c = 0; c < columns; ++c) {
        const int other = r * columns + c;
        if (!owns[static_cast<std::size_t>(other)]) continue;
        const long long d = QuarterSquaredDistance(topology, grid, unit, other);
        if (d < best || (d == best && other < nearest)) {
          best = d;
          nearest = other;
        }
      }
    }
  }
  return nearest;
}

}  // namespace

TUnitPredictions::TUnitPredictions(const TCodebook& codebook, const std::vector<TLabelList>& labels,
                                   TEmptyUnits empty) {
  const int units = codebook.Units();
  if (static_cast<long long>(labels.size()) != units)
    throw std::invalid_argument(std::to_string(labels.size()) + " label lists for a map of " +
                                std::to_string(units) + " units");
  const std::vector<int>& grid = codebook.Grid();
  if (units > 0 && grid.empty()) throw std::invalid_argument("the map has no grid");
  units_.assign(static_cast<std::size_t>(units), TUnitPrediction{});

  std::unordered_map<std::string, int> ids;
  std::vector<char> owns(static_cast<std::size_t>(units), 0);
  TCandidates owners;
  for (int u = 0; u < units; ++u) {
    const TLabelList& list = labels[static_cast<std::size_t>(u)];
    double total = 0.0;
    const TLabel* best = nullptr;
    bool weighable = true;  // every weight finite and not negative: a share is then in (0, 1]
    for (const TLabel& label : list) {
      if (!label.text) continue;
      if (!(label.weight >= 0.0) || !std::isfinite(label.weight)) weighable = false;
      total += label.weight;
      if (best == nullptr || label.weight > best->weight) best = &label;
    }
    if (best == nullptr || !weighable || !(total > 0.0) || !std::isfinite(total)) continue;
    const auto id = ids.emplace(*best->text, static_cast<int>(labels_.size()));
    if (id.second) labels_.push_back(*best->text);
    units_[static_cast<std::size_t>(u)] = TUnitPrediction{id.first->second, best->weight / total, u};
    owns[static_cast<std::size_t>(u)] = 1;
    owners.push_back(u);
  }
  if (empty == TEmptyUnits::None || owners.empty()) return;

  const TTopology& topology = codebook.Topology();
  for (int u = 0; u < units; ++u) {
    if (owns[static_cast<std::size_t>(u)]) continue;
    const int from = grid.size() == 2 ? NearestByRows(topology, grid, u, owns)
                                      : NearestByScan(topology, grid, u, owners);
    units_[static_cast<std::size_t>(u)] = units_[static_cast<std::size_t>(from)];
  }
}
