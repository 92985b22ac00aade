#include "Codebook.h"

#include <cstdint>

#include "Exception.h"
#include "KohonenNetwork.h"

namespace {

[[noreturn]] void Reject(const char* message, const char* location) {
  throw TException(message, "Bad Parameter", location);
}

}  // namespace

// The map's weights and grid, after checking that the grid covers the map
// layer and that the map weights exist: a map read from a file or built by
// hand may be inconsistent, and nothing may read past its arrays. Callers size
// rows by the input layer, so a map whose layer roles moved is refused too.
TMapView ViewMap(TKohonenNetwork& map, const char* location) {
  TMapView view;
  if (map.numLayers != 3 || map.inLayer != 1 || map.outLayer != 2 || map.layers == nullptr ||
      map.layers[1] == nullptr || map.layers[2] == nullptr ||
      !map.priv_conns_index[2][1]->IsConnected())
    Reject("Invalid Map", location);
  view.inputs = map.layers[1]->numNeurons;
  view.units = map.layers[2]->numNeurons;
  if (map.numDimensions < 1 || map.dimensions == nullptr) Reject("Invalid Map", location);
  std::int64_t cells = 1;
  for (int d = 0; d < map.numDimensions; ++d) {
    const int size = map.dimensions[d];
    if (size < 1) Reject("Invalid Map", location);
    cells *= size;
    if (cells > view.units) Reject("Invalid Map", location);
  }
  if (cells != view.units) Reject("Invalid Map", location);
  view.dimensions = map.numDimensions;
  TBasicConnections* block = map.priv_conns_index[2][1];
  view.unitMajor.resize(static_cast<std::size_t>(view.inputs) * view.units);
  for (int i = 0; i < view.units; ++i)
    for (int j = 0; j < view.inputs; ++j)
      view.unitMajor[static_cast<std::size_t>(i) * view.inputs + j] = *block->GetWeightPtr(j, i);
  return view;
}
