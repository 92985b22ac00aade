#ifndef TESSEL_NEURALNETS_CODEBOOK_H
#define TESSEL_NEURALNETS_CODEBOOK_H

#include <cstddef>
#include <vector>

#include "GridTopology.h"
#include "WinnerRule.h"

class TKohonenNetwork;

// A map's codebook: the weight vectors of its units, each stored whole, unit
// after unit, so that unitMajor[i * inputs + j] = w(j, i) of the block from
// layer 1 to layer 2, and the grid the units lie on. The map operations, the
// winner search and training all work on this copy, never on the block
// itself; training stores its result back with Store.
//
// A value: copying copies the weights, and nothing refers to the map it was
// read from. Weights change only through Unit(i), and a TWinnerSearch made
// over a codebook reads its weights until it is destroyed (see WinnerSearch.h).
class TCodebook {
 public:
  // Weights from elsewhere, without a grid. Negative counts count as 0;
  // `unitMajor` is cut or padded with 0.0 to inputs * units values.
  TCodebook(int inputs, int units, std::vector<double> unitMajor);

  // The map operations' read. A map read from a file or built by hand may be
  // inconsistent, and nothing may read past its arrays: three layers with
  // inputs in layer 1 and units in layer 2 (callers size rows by the input
  // layer, so a map whose layer roles moved is refused too), a weight block
  // from layer 1 to layer 2, and a grid of at least one dimension, every size
  // at least 1, whose product is the number of units. Anything else throws
  // TException "Invalid Map", category "Bad Parameter", at `location`.
  static TCodebook Read(const TKohonenNetwork& map, const char* location);
  // The weights as they stand, without a grid and checking nothing: layers 1
  // and 2 must stand, and a block that is not connected asserts as its
  // GetWeightPtr does. For FindWinner, which asserts rather than throws, and
  // for training, which makes its own maps.
  static TCodebook ReadWeights(const TKohonenNetwork& map);
  // Writes every weight into the map's block from layer 1 to layer 2, whose
  // layers must have this codebook's inputs and units.
  void Store(TKohonenNetwork& map) const;

  int Inputs() const { return inputs_; }
  int Units() const { return units_; }
  // The sizes of the grid's dimensions, the last varying fastest; empty for a
  // codebook that Read did not make.
  const std::vector<int>& Grid() const { return grid_; }
  // How the units lie on the grid, as the map it was read from says.
  const TTopology& Topology() const { return topology_; }
  const double* UnitMajor() const { return unitMajor_.data(); }
  const double* Unit(int i) const { return unitMajor_.data() + Offset(i); }
  double* Unit(int i) { return unitMajor_.data() + Offset(i); }

  // The plain loop: every unit in increasing order under the winner rule
  // above. The unit for `row` (Inputs() values), or -1 when no unit is nearer
  // than kFarAway. The fast searches are measured against this.
  int Winner(const double* row) const;

 private:
  std::size_t Offset(int i) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(inputs_);
  }

  int inputs_;
  int units_;
  std::vector<double> unitMajor_;
  std::vector<int> grid_;
  TTopology topology_;
};

#endif
