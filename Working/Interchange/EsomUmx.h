#ifndef TESSEL_INTERCHANGE_ESOMUMX_H
#define TESSEL_INTERCHANGE_ESOMUMX_H

// ESOM U-matrix files (.umx), written from a 2-D map:
//
//   "%" rows columns      the map's grid
//   height ...            one line per grid row, `columns` heights, tab-separated
//
// A unit's height is its value in UnitDistances (the mean distance to its
// grid neighbours), the same doubles the pictures and the Python module
// show, in the shortest form that reads back to the same double.

#include <iosfwd>

#include "KohonenNetwork.h"

// Throws TInterchangeError for a map that is not 2-D ("a map of N
// dimensions cannot be an ESOM .umx file, which holds 2-D maps only") and
// for a map that is not consistent ("Invalid Map: ...").
void WriteEsomUmx(const TKohonenNetwork& map, std::ostream& out);

#endif
