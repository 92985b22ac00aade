// Fuzz target for reading a cluster file against a map (ReadClusterFile).
//
// The input is written to a file and read against three fixed maps: a 2 x 3
// rectangular one, a 1-D strip of 4 units and a 3 x 4 hexagonal torus. Each
// read must either throw TInterchangeError with a message and the file's
// name, or give one cluster per unit, every number below the units and none
// skipped; the clusters so read are written in both formats and must read
// back the same. Anything else (a crash, a sanitizer report, an assertion, an
// uncaught exception, a slow input) is a finding.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ClusterFile.h"
#include "InterchangeFuzz.h"
#include "MapGrid.h"
#include "Scratch.h"

namespace {

const TScratch& Scratch() {
  static const TScratch scratch("cluster-file-fuzz");
  return scratch;
}

TCodebook Map(std::vector<int> grid, TTopology topology) {
  const auto map = std::make_unique<TKohonenNetwork>(1, static_cast<int>(grid.size()), grid.data());
  map->topology = topology;
  return TCodebook::Read(*map, "cluster_file_fuzz");
}

const std::vector<TCodebook>& Maps() {
  static const std::vector<TCodebook> maps = {Map({2, 3}, {TGridShape::Rectangular, false}),
                                              Map({4}, {TGridShape::Rectangular, false}),
                                              Map({4, 4}, {TGridShape::Hexagonal, true})};
  return maps;
}

void CheckClusters(const std::vector<int>& clusters, int units) {
  Require(static_cast<int>(clusters.size()) == units, "not one cluster per unit");
  std::vector<bool> used(static_cast<std::size_t>(units), false);
  int highest = -1;
  for (const int c : clusters) {
    Require(c >= 0 && c < units, "a cluster outside 0 .. the units less one");
    used[static_cast<std::size_t>(c)] = true;
    if (c > highest) highest = c;
  }
  for (int c = 0; c < highest; ++c) Require(used[static_cast<std::size_t>(c)], "a cluster skipped");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = Scratch().File("clusters");
  Scratch().Write(input, std::string_view(reinterpret_cast<const char*>(data), size));
  for (const TCodebook& map : Maps()) {
    std::vector<int> clusters;
    try {
      clusters = ReadClusterFile(input, map);
    } catch (const TInterchangeError& e) {
      Require(!e.message.empty(), "an error without a message");
      Require(e.file == input, "an error that does not name the file");
      continue;
    }
    CheckClusters(clusters, map.Units());
    for (const TFormat format : {TFormat::DataSet, TFormat::Csv}) {
      std::ostringstream out;
      WriteClusterFile(map, clusters, format, out);
      const std::string written = Scratch().File("written");
      Scratch().Write(written, out.str());
      try {
        Require(ReadClusterFile(written, map) == clusters, "a written cluster file reads back otherwise");
      } catch (const TInterchangeError&) {
        Fail("a written cluster file does not read back");
      }
    }
  }
  return 0;
}
