#ifndef TESSEL_API_MAP_H
#define TESSEL_API_MAP_H

#include <memory>
#include <string>
#include <vector>

#include <tessel/Table.h>

namespace tessel {

class MapFile;

// A trained self-organizing map: Units() units on a rectangular grid, each
// with a weight vector of Inputs() values. Unit i sits at the grid
// coordinates Coordinates(i), the last coordinate varying fastest: on a
// {rows, columns} grid unit i is at {i / columns, i % columns}.
//
// Every result is the one the Tessel tools give: the winner is the unit
// nearest by squared Euclidean distance summed over the inputs in order, the
// lower index on ties; a map file is written byte for byte as Tessel writes
// it. A map never changes once made, so its const members may run on several
// threads at once. `threads` 0 means the tools' default (the CPUs this
// process may use, at most TESSEL_THREADS); it changes the speed, never the
// result.
//
// Every member throws tessel::Error for what it cannot take: rows whose
// inputs differ from the map's, a value that is not finite, a row that lies
// so far from every unit that no squared distance is below 1e30, a unit or a
// thread count out of range.
//
// Movable, not copyable; a moved-from map may only be assigned to or
// destroyed.
class Map {
 public:
  // A network file (as TesselTrain writes it), a SOM_PAK codebook (.cod) or
  // an ESOM codebook (.wts), told apart by content.
  static Map Load(const std::string& file);
  // `weights` holds every unit's weight vector, unit after unit; `grid` the
  // sizes of the grid dimensions, whose product is the number of units.
  Map(const std::vector<double>& weights, const std::vector<int>& grid);

  Map(Map&&) noexcept;
  Map& operator=(Map&&) noexcept;
  ~Map();

  // As a network file; `file` is replaced only once complete.
  void Save(const std::string& file) const;

  int Inputs() const;
  int Units() const;
  const std::vector<int>& Grid() const;
  // A copy of the weights, unit after unit (Units() * Inputs() values).
  std::vector<double> Weights() const;
  std::vector<int> Coordinates(int unit) const;

  // The winning unit of every row.
  std::vector<int> Winners(Rows rows, int threads = 0) const;
  // How many rows each unit wins, in unit order.
  std::vector<int> Hits(Rows rows, int threads = 0) const;
  // The mean over the rows of the Euclidean distance from a row to its
  // winner's weights, as TesselTrain prints it; 0 for no rows.
  double QuantizationError(Rows rows, int threads = 0) const;
  // The share of rows whose best and second-best units are not grid
  // neighbours (one step apart in one coordinate), as TesselTrain prints it;
  // 0 for no rows.
  double TopographicError(Rows rows, int threads = 0) const;
  // Each unit's mean Euclidean distance to the weights of its grid
  // neighbours, in unit order, as TesselPlot draws it.
  std::vector<double> UMatrix() const;

  // The map file Tessel writes for these rows and their label lists (one
  // list per row, an empty list for a row without labels; only the first
  // label of a row counts). Also refuses a count of lists that differs from
  // the rows, a label that is not one word of the characters ! to ~ other
  // than , [ ] / * = < >, and a weight that is not finite.
  MapFile BuildMapFile(Rows rows, const std::vector<std::vector<Label>>& labels) const;

 private:
  struct Impl;
  explicit Map(std::unique_ptr<Impl> impl);
  friend struct MapAccess;
  std::unique_ptr<Impl> impl_;
};

// What Tessel writes as its map file: one entry per unit of the map, in unit
// order, with the unit's grid coordinates and the labels its rows won, their
// weights summed in row order. Movable, not copyable.
class MapFile {
 public:
  MapFile(MapFile&&) noexcept;
  MapFile& operator=(MapFile&&) noexcept;
  ~MapFile();

  int Units() const;
  // The labels unit `unit` won, in the order they first appear.
  std::vector<Label> UnitLabels(int unit) const;
  // Byte for byte as Tessel writes it; `file` is replaced only once complete.
  void Save(const std::string& file) const;

 private:
  struct Impl;
  explicit MapFile(std::unique_ptr<Impl> impl);
  friend class Map;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessel

#endif
