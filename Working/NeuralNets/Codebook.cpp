/*
 * Moves a map's weights between its block and a flat copy, and searches that copy for the unit
 * nearest to a row. Read validates the map before ReadWeights, which checks nothing, fills the
 * copy; grid and topology are attached afterwards. Store is the inverse of ReadWeights and takes
 * its loop bounds from the codebook, not the map.
 */
#include "Codebook.h"

#include <cstdint>
#include <utility>

#include "Exception.h"
#include "KohonenNetwork.h"

namespace {

[[noreturn]] void RejectMap(const char* location) {
  throw TException("Invalid Map", "Bad Parameter", location);
}

int AtLeastZero(int count) { return count < 0 ? 0 : count; }

}  // namespace

TCodebook::TCodebook(int inputs, int units, std::vector<double> unitMajor)
    : inputs_(AtLeastZero(inputs)), units_(AtLeastZero(units)), unitMajor_(std::move(unitMajor)) {
  // Needs the clamped counts, since Offset casts to an unsigned type and a negative count would
  // become a huge size.
  unitMajor_.resize(Offset(units_));
}

TCodebook TCodebook::Read(const TKohonenNetwork& map, const char* location) {
  // The layer count is tested first because indices 1 and 2 exist only in a three-layer map.
  if (map.numLayers != 3 || map.inLayer != 1 || map.outLayer != 2 || map.layers == nullptr ||
      map.layers[1] == nullptr || map.layers[2] == nullptr ||
      !map.priv_conns_index[2][1]->IsConnected())
    RejectMap(location);
  const int units = map.layers[2]->numNeurons;
  if (map.numDimensions < 1 || map.dimensions == nullptr) RejectMap(location);
  // Stops as soon as the product passes the units, so it never overflows.
  std::int64_t cells = 1;
  for (int d = 0; d < map.numDimensions; ++d) {
    const int size = map.dimensions[d];
    if (size < 1) RejectMap(location);
    // Sizes of at least 1 never shrink the product, so passing the units is final: with 12 units,
    // sizes 4 and 5 stop at 20.
    cells *= size;
    if (cells > units) RejectMap(location);
  }
  if (cells != units) RejectMap(location);
  TCodebook codebook = ReadWeights(map);
  codebook.grid_.assign(map.dimensions, map.dimensions + map.numDimensions);
  // A topology the grid cannot hold (a hexagonal grid of three dimensions)
  // would give no distances.
  if (!TopologyFault(map.topology, codebook.grid_).empty()) RejectMap(location);
  codebook.topology_ = map.topology;
  return codebook;
}

TCodebook TCodebook::ReadWeights(const TKohonenNetwork& map) {
  const int inputs = map.layers[1]->numNeurons;
  const int units = map.layers[2]->numNeurons;
  TBasicConnections* block = map.priv_conns_index[2][1];
  std::vector<double> weights(static_cast<std::size_t>(AtLeastZero(inputs)) *
                              static_cast<std::size_t>(AtLeastZero(units)));
  // The block is addressed source first, the copy unit first: with 3 inputs, input 2 of unit 1
  // lands at 1 * 3 + 2 = 5.
  for (int i = 0; i < units; ++i)
    for (int j = 0; j < inputs; ++j)
      weights[static_cast<std::size_t>(i) * inputs + j] = *block->GetWeightPtr(j, i);
  return TCodebook(inputs, units, std::move(weights));
}

void TCodebook::Store(TKohonenNetwork& map) const {
  TBasicConnections* block = map.priv_conns_index[2][1];
  for (int i = 0; i < units_; ++i) {
    const double* unit = Unit(i);
    for (int j = 0; j < inputs_; ++j) *block->GetWeightPtr(j, i) = unit[j];
  }
}

int TCodebook::Winner(const double* row) const {
  double best = kFarAway;
  int winner = -1;
  for (int i = 0; i < units_; ++i) {
    const double d = SquaredDistance(row, Unit(i), inputs_);
    if (Nearer(d, best)) {
      best = d;
      winner = i;
    }
  }
  // Check for -1 before passing the result to Unit, which does no range check.
  return winner;
}
