#ifndef TESSEL_FUZZ_INTERCHANGEFUZZ_H
#define TESSEL_FUZZ_INTERCHANGEFUZZ_H

// What the interchange fuzz targets share: a finding aborts with a reason,
// and a table is compared as one string of its exact values.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KohonenNetwork.h"
#include "MapGrid.h"
#include "RowSource.h"

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "interchange fuzz: %s\n", what);
  std::abort();
}

inline void Require(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Every value by its bits, every label with its weight's bits.
inline std::string TableBits(TRowSource& source) {
  std::string bits = std::to_string(source.Inputs()) + (source.Labelled() ? "L" : "-");
  TRow row;
  source.Rewind();
  while (source.Next(row)) {
    bits += '|';
    bits.append(reinterpret_cast<const char*>(row.values.data()), row.values.size() * sizeof(double));
    for (const TLabel& l : row.labels) {
      bits += '[' + (l.text ? *l.text : std::string("(none)")) + '=';
      bits.append(reinterpret_cast<const char*>(&l.weight), sizeof l.weight);
    }
  }
  return bits;
}

inline std::string MapBits(const TKohonenNetwork& map) {
  std::string bits;
  for (int d = 0; d < map.numDimensions; ++d) bits += std::to_string(map.dimensions[d]) + "x";
  for (int u = 0; u < MapUnits(map); ++u)
    for (int i = 0; i < MapInputs(map); ++i) {
      const double w = UnitWeight(map, u, i);
      bits.append(reinterpret_cast<const char*>(&w), sizeof w);
    }
  return bits;
}

#endif
