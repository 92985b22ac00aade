#ifndef TESSEL_INTERCHANGE_ESOMWTS_H
#define TESSEL_INTERCHANGE_ESOMWTS_H

// ESOM codebook files (.wts) as Kohonen maps, both ways.
//
//   file   = "%" rows columns [toroid]  "%" dim  *("%" ... | "#" ...)  unit{rows x columns}
//   unit   = value{dim}                         blanks or tabs between them
//
// Units run row by row (row outer, column inner), which is our unit order on
// Dimensions (rows, columns). Extra "%" and "#" lines of other writers (column
// flags, names) are skipped wherever they stand. A toroid flag of 1 (the
// third field of the first line, as some writers put it) makes a toroidal
// map; any other or none a flat one.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "KohonenNetwork.h"
#include "RowSource.h"

// `notes` is for what a file says that a map cannot keep; nothing at present.
std::unique_ptr<TKohonenNetwork> ReadEsomWts(TBufferedReader& in, std::vector<std::string>& notes);

// "% rows columns", with " 1" after it for a toroidal map, "% dim", then one
// unit per line, its weights in the shortest form that reads back to the
// same double, tab-separated. 1-D maps are 1 x n; more than two dimensions,
// and a hexagonal map, which ESOM's grids cannot hold, throw
// TInterchangeError.
void WriteEsomWts(const TKohonenNetwork& map, std::ostream& out);

#endif
