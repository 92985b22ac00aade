#ifndef TESSEL_NEURALNETS_UMATRIX_H
#define TESSEL_NEURALNETS_UMATRIX_H

#include <vector>

#include "Codebook.h"

// The U-matrix: how far each unit's weight vector lies from those of its grid
// neighbours, the units at grid distance 1 in the codebook's topology
// (GridTopology.h: one step in one coordinate on a rectangular grid, up to
// six on a hexagonal one, across the wrap on a torus). Written once, so the
// pictures and the Python module show the same doubles.
//
// Distances are Euclidean, the square root of the winner rule's squared
// distance (inputs summed in order). A unit's value sums its neighbours'
// distances and divides by their number; a unit without neighbours (a map of
// one unit) has 0. On a rectangular flat grid the sum goes dimension by
// dimension, first to last, the step back before the step forward; in every
// other topology it goes in ascending unit order (GridNeighbours), each
// neighbour once.

// One value per unit, in unit order (the grid's last coordinate fastest).
// The codebook must carry a grid (TCodebook::Read gives one); one without a
// grid asserts.
std::vector<double> UnitDistances(const TCodebook& codebook);

// The full U-matrix of SOM_PAK and SOM Toolbox, drawn between the units as
// well (the rectangular layout in every topology: its own cells follow the
// topology, the cells between follow the rows and columns of the grid): the grid's last two dimensions make a panel of (2 rows - 1) x
// (2 columns - 1) cells, one panel for each value of the leading
// coordinates, panels one after the other. A 1-D map is one row of units.
//   (2r, 2c)          the unit's own value from UnitDistances
//   (2r + 1, 2c)      the distance between units (r, c) and (r + 1, c)
//   (2r, 2c + 1)      the distance between units (r, c) and (r, c + 1)
//   (2r + 1, 2c + 1)  the mean of the four in-between cells around it, in
//                     the order above, left, right, below
struct TFullUMatrix {
  int panels = 0;
  int rows = 0;               // cells down a panel
  int columns = 0;            // cells across a panel
  std::vector<double> cells;  // panel by panel, row by row

  double At(int panel, int row, int column) const {
    return cells[(static_cast<std::size_t>(panel) * rows + row) * columns + column];
  }
};
TFullUMatrix FullUMatrix(const TCodebook& codebook);

#endif
