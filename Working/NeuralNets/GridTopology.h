#ifndef TESSEL_NEURALNETS_GRIDTOPOLOGY_H
#define TESSEL_NEURALNETS_GRIDTOPOLOGY_H

// Where a map's units sit on its grid, and how far apart two of them are.
//
// A unit's coordinates are those the map file lists: on a 2-D grid the
// first is the row r, the second the column c, and the unit's index is
// r * columns + c (the last coordinate varies fastest).
//
//   rectangular  units one step apart in one coordinate are neighbours; the
//                grid distance is Euclidean in the coordinates.
//   hexagonal    2-D only. Unit (r, c) sits at x = c + 0.5 when r is odd,
//                x = c otherwise, y = r * sqrt(3) / 2 (SOM_PAK's layout,
//                its x our column and its y our row), and the grid distance
//                is the Euclidean distance of the positions: each inner unit
//                has six neighbours at distance 1.
//   toroidal     any number of dimensions, either shape: every coordinate
//                wraps and the distance takes the shorter way round in each.
//                A hexagonal torus needs an even number of rows, so that
//                rows of both parities meet across the wrap as they do
//                inside.
//
// Distances are given as four times their square, which is a whole number in
// every topology: hexagonal positions are multiples of 1/2 across and of
// sqrt(3)/2 down, so 4 d^2 = (2 dx)^2 + 3 dr^2; on a rectangular grid 4 d^2
// is four times today's whole squared distance, so that d^2 = q / 4 is
// exact and every rectangular result stays what it was.

#include <string>
#include <vector>

enum class TGridShape { Rectangular, Hexagonal };

struct TTopology {
  TGridShape shape = TGridShape::Rectangular;
  bool toroidal = false;

  bool operator==(const TTopology& other) const {
    return shape == other.shape && toroidal == other.toroidal;
  }
  bool operator!=(const TTopology& other) const { return !(*this == other); }
  // The rectangular flat grid that every map had before topologies.
  bool Plain() const { return shape == TGridShape::Rectangular && !toroidal; }
};

// Why `topology` cannot be laid on `grid` (sizes, the last varying fastest),
// or "" when it can: a hexagonal grid of other than two dimensions, a
// hexagonal torus of an odd number of rows.
std::string TopologyFault(const TTopology& topology, const std::vector<int>& grid);

// Four times the squared grid distance between the units at coordinates `a`
// and `b` (grid.size() values each). `topology` must suit `grid`
// (TopologyFault empty).
long long QuarterSquaredDistance(const TTopology& topology, const std::vector<int>& grid,
                                 const int* a, const int* b);

// The same for two units given by index.
long long QuarterSquaredDistance(const TTopology& topology, const std::vector<int>& grid, int a,
                                 int b);

// The units at grid distance 1 from `unit`, in ascending order, each once
// (on a torus of two rows or columns the way round meets the way across).
std::vector<int> GridNeighbours(const TTopology& topology, const std::vector<int>& grid, int unit);

// Whether units `a` and `b` are at grid distance 1.
bool AreGridNeighbours(const TTopology& topology, const std::vector<int>& grid, int a, int b);

// The unit's coordinates, `grid.size()` values, from its index.
void GridCoordinates(const std::vector<int>& grid, int unit, int* coordinates);

// "rectangular", "hexagonal", and " toroidal" after either when it wraps.
std::string TopologyName(const TTopology& topology);

#endif
