/*
 * Computes the U-matrix values of a codebook from the distances between its units' weight vectors.
 * UnitDistances averages each unit's distances to its grid neighbours, taking a separate path for
 * the plain grid. FullUMatrix starts from those averages, spreads them over the even cells of each
 * panel, fills the cells between with single distances, and last averages these into the
 * crossings.
 */
#include "UMatrix.h"

#include <cmath>
#include <cstddef>

#include "Assertion.h"

namespace {

double Distance(const TCodebook& codebook, int a, int b) {
  return std::sqrt(SquaredDistance(codebook.Unit(a), codebook.Unit(b), codebook.Inputs()));
}

}  // namespace

std::vector<double> UnitDistances(const TCodebook& codebook) {
  const std::vector<int>& grid = codebook.Grid();
  TS_ASSERT(!grid.empty());
  const int units = codebook.Units();
  const int dims = static_cast<int>(grid.size());
  // stride[d]: how many units one step in coordinate d skips.
  std::vector<int> stride(grid.size(), 1);
  // Runs from the last coordinate back, as each stride builds on the one after it: a 2 x 1 x 2
  // grid gives 2, 2, 1.
  for (int d = dims - 2; d >= 0; --d) stride[d] = stride[d + 1] * grid[d + 1];

  std::vector<double> values(static_cast<std::size_t>(units), 0.0);
  const TTopology& topology = codebook.Topology();
  if (!topology.Plain()) {
    for (int i = 0; i < units; ++i) {
      const std::vector<int> neighbours = GridNeighbours(topology, grid, i);
      double sum = 0.0;
      for (const int other : neighbours) sum += Distance(codebook, i, other);
      values[i] = neighbours.empty() ? 0.0 : sum / static_cast<double>(neighbours.size());
    }
    return values;
  }
  // The plain grid keeps its own order of the neighbours, so that its values
  // stay the doubles they were before topologies.
  for (int i = 0; i < units; ++i) {
    double sum = 0.0;
    int count = 0;
    for (int d = 0; d < dims; ++d) {
      // On a 2 x 3 grid the strides are 3 and 1, so unit 5 has coordinates (5 / 3) % 2 = 1 and (5
      // / 1) % 3 = 2.
      const int coordinate = (i / stride[d]) % grid[d];
      // The two bounds checks keep a step from leaving the grid or slipping into the next row;
      // border units therefore divide by a smaller count.
      if (coordinate > 0) {
        sum += Distance(codebook, i, i - stride[d]);
        ++count;
      }
      if (coordinate + 1 < grid[d]) {
        sum += Distance(codebook, i, i + stride[d]);
        ++count;
      }
    }
    values[i] = count == 0 ? 0.0 : sum / count;
  }
  return values;
}

TFullUMatrix FullUMatrix(const TCodebook& codebook) {
  const std::vector<int>& grid = codebook.Grid();
  TS_ASSERT(!grid.empty());
  const int dims = static_cast<int>(grid.size());
  const int unitColumns = grid[dims - 1];
  // A 1-D grid has no second-last dimension and counts as one row, which gives panels one cell
  // high.
  const int unitRows = dims >= 2 ? grid[dims - 2] : 1;
  const int perPanel = unitRows * unitColumns;
  const std::vector<double> own = UnitDistances(codebook);

  TFullUMatrix full;
  full.panels = codebook.Units() / perPanel;
  full.rows = 2 * unitRows - 1;
  full.columns = 2 * unitColumns - 1;
  full.cells.assign(static_cast<std::size_t>(full.panels) * full.rows * full.columns, 0.0);
  auto cell = [&full](int panel, int row, int column) -> double& {
    // The cast comes first so that the whole index is computed in std::size_t and not in int.
    return full.cells[(static_cast<std::size_t>(panel) * full.rows + row) * full.columns + column];
  };

  for (int p = 0; p < full.panels; ++p) {
    // The leading coordinates vary slowest, so the units of one panel are consecutive.
    const int first = p * perPanel;
    for (int r = 0; r < unitRows; ++r)
      for (int c = 0; c < unitColumns; ++c) {
        const int unit = first + r * unitColumns + c;
        cell(p, 2 * r, 2 * c) = own[unit];
        if (r + 1 < unitRows)
          cell(p, 2 * r + 1, 2 * c) = Distance(codebook, unit, unit + unitColumns);
        if (c + 1 < unitColumns) cell(p, 2 * r, 2 * c + 1) = Distance(codebook, unit, unit + 1);
      }
    // Crossings lie between four in-between cells, which exist whenever the
    // crossing does.
    for (int r = 1; r < full.rows; r += 2)
      for (int c = 1; c < full.columns; c += 2)
        cell(p, r, c) =
            (cell(p, r - 1, c) + cell(p, r, c - 1) + cell(p, r, c + 1) + cell(p, r + 1, c)) / 4.0;
  }
  return full;
}
