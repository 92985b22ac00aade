// Fuzz target for reading a map file's labels for a map, and the predictions
// made from them. The first byte chooses the map's grid and topology; the
// rest is the file. Labels read must be one list per unit, and every unit's
// prediction, empty units filled from the nearest, a label of the map with a
// share in (0, 1].

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "InterchangeFuzz.h"
#include "KohonenNetwork.h"
#include "MapLabels.h"
#include "Scratch.h"
#include "UnitPredictions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TScratch scratch("map_labels_fuzz");
  if (size == 0) return 0;
  const int rows = 1 + (data[0] & 3), columns = 1 + ((data[0] >> 2) & 3);
  TTopology topology;
  if (data[0] & 16) topology.shape = TGridShape::Hexagonal;
  if (data[0] & 32) topology.toroidal = true;
  const std::vector<int> grid = {rows, columns};
  if (!TopologyFault(topology, grid).empty()) return 0;
  TKohonenNetwork map(1, 2, grid.data());
  map.topology = topology;
  const TCodebook codebook = TCodebook::Read(map, "fuzz");

  const std::string path = scratch.File("labels.map");
  scratch.Write(path, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  std::vector<TLabelList> lists;
  try {
    lists = ReadMapLabels(path, codebook);
  } catch (const TInterchangeError& e) {
    Require(!e.message.empty(), "an error without a message");
    Require(e.file == path, "an error that names another file");
    return 0;
  }
  Require(static_cast<int>(lists.size()) == codebook.Units(), "not one label list per unit");
  const TUnitPredictions predictions(codebook, lists, TEmptyUnits::Nearest);
  for (int u = 0; u < codebook.Units(); ++u) {
    const TUnitPrediction& p = predictions.ForUnit(u);
    if (p.label < 0) continue;
    Require(p.label < static_cast<int>(predictions.Labels().size()), "a label beyond the map's");
    Require(p.share > 0.0 && p.share <= 1.0, "a share outside (0, 1]");
    Require(p.from >= 0 && p.from < codebook.Units(), "a prediction from no unit");
  }
  return 0;
}
