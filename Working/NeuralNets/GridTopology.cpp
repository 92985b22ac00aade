#include "GridTopology.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Assertion.h"

namespace {

// The shorter way between two places `d` apart on a ring of `n`.
long long RingDistance(long long d, long long n) {
  d = std::llabs(d);
  return std::min(d, n - d);
}

long long HexQuarter(const std::vector<int>& grid, bool toroidal, int r1, int c1, int r2, int c2) {
  const long long rows = grid[0], columns = grid[1];
  // Across in half columns: odd rows sit half a column to the right. A
  // torus has an even number of rows, so a row keeps its parity across the
  // wrap and the shift is the same on every way round.
  const long long across = 2LL * (c1 - c2) + (r1 & 1) - (r2 & 1);
  const long long down = r1 - r2;
  if (!toroidal) return across * across + 3 * down * down;
  long long best = -1;
  for (long long dr : {down, down - rows, down + rows}) {
    for (long long dc : {across, across - 2 * columns, across + 2 * columns}) {
      const long long q = dc * dc + 3 * dr * dr;
      if (best < 0 || q < best) best = q;
    }
  }
  return best;
}

int IndexOf(const std::vector<int>& grid, const std::vector<int>& cell) {
  int index = 0;
  for (std::size_t k = 0; k < grid.size(); ++k) index = index * grid[k] + cell[k];
  return index;
}

}  // namespace

std::string TopologyFault(const TTopology& topology, const std::vector<int>& grid) {
  if (topology.shape != TGridShape::Hexagonal) return "";
  if (grid.size() != 2)
    return "a hexagonal grid has two dimensions, not " + std::to_string(grid.size());
  if (topology.toroidal && grid[0] % 2 != 0)
    return "a hexagonal torus needs an even number of rows, so that the rows meet across the wrap "
           "as they do inside, not " +
           std::to_string(grid[0]);
  return "";
}

void GridCoordinates(const std::vector<int>& grid, int unit, int* coordinates) {
  for (std::size_t k = grid.size(); k-- > 0;) {
    coordinates[k] = unit % grid[k];
    unit /= grid[k];
  }
}

long long QuarterSquaredDistance(const TTopology& topology, const std::vector<int>& grid,
                                 const int* a, const int* b) {
  if (topology.shape == TGridShape::Hexagonal) {
    TS_ASSERT(grid.size() == 2);
    return HexQuarter(grid, topology.toroidal, a[0], a[1], b[0], b[1]);
  }
  long long sum = 0;
  for (std::size_t k = 0; k < grid.size(); ++k) {
    const long long d = topology.toroidal ? RingDistance(a[k] - b[k], grid[k]) : std::llabs(a[k] - b[k]);
    sum += d * d;
  }
  return 4 * sum;
}

long long QuarterSquaredDistance(const TTopology& topology, const std::vector<int>& grid, int a,
                                 int b) {
  std::vector<int> ca(grid.size()), cb(grid.size());
  GridCoordinates(grid, a, ca.data());
  GridCoordinates(grid, b, cb.data());
  return QuarterSquaredDistance(topology, grid, ca.data(), cb.data());
}

bool AreGridNeighbours(const TTopology& topology, const std::vector<int>& grid, int a, int b) {
  return a != b && QuarterSquaredDistance(topology, grid, a, b) == 4;
}

std::vector<int> GridNeighbours(const TTopology& topology, const std::vector<int>& grid, int unit) {
  std::vector<int> cell(grid.size());
  GridCoordinates(grid, unit, cell.data());
  std::vector<int> found;
  // Each way one step from the unit, wrapped on a torus; the steps that leave
  // a flat grid are dropped.
  const auto consider = [&](std::vector<int> other) {
    for (std::size_t k = 0; k < grid.size(); ++k) {
      if (other[k] >= 0 && other[k] < grid[k]) continue;
      if (!topology.toroidal) return;
      other[k] = (other[k] % grid[k] + grid[k]) % grid[k];
    }
    const int index = IndexOf(grid, other);
    if (AreGridNeighbours(topology, grid, unit, index)) found.push_back(index);
  };
  if (topology.shape == TGridShape::Hexagonal) {
    const int r = cell[0], c = cell[1];
    // The row above and below meet this one at columns c and c - 1 from an
    // even row, at c and c + 1 from an odd one.
    const int side = r % 2 == 0 ? -1 : 1;
    for (const auto& [dr, dc] : {std::pair{0, -1}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{-1, side},
                                 std::pair{1, 0}, std::pair{1, side}})
      consider({r + dr, c + dc});
  } else {
    for (std::size_t k = 0; k < grid.size(); ++k) {
      for (int step : {-1, 1}) {
        std::vector<int> other = cell;
        other[k] += step;
        consider(other);
      }
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::string TopologyName(const TTopology& topology) {
  std::string name = topology.shape == TGridShape::Hexagonal ? "hexagonal" : "rectangular";
  if (topology.toroidal) name += " toroidal";
  return name;
}
