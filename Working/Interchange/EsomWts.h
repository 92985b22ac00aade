#ifndef TESSEL_INTERCHANGE_ESOMWTS_H
#define TESSEL_INTERCHANGE_ESOMWTS_H

// ESOM codebook files (.wts) as Kohonen maps, both ways.
//
//   file   = "%" rows columns [toroid]  "%" dim  *("%" ... | "#" ...)  unit{rows x columns}
//   unit   = value{dim}                         blanks or tabs between them
//
// Units run row by row (row outer, column inner), which is our unit order on
// Dimensions (rows, columns). Extra "%" and "#" lines of other writers (column
// flags, names) are skipped wherever they stand. A toroid flag of 1 is kept
// as a note: the network file has no wrapping grid.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "KohonenNetwork.h"
#include "RowSource.h"

std::unique_ptr<TKohonenNetwork> ReadEsomWts(TBufferedReader& in, std::vector<std::string>& notes);

// "% rows columns", "% dim", then one unit per line, its weights in the
// shortest form that reads back to the same double, tab-separated. 1-D maps
// are 1 x n; more than two dimensions throw TInterchangeError.
void WriteEsomWts(const TKohonenNetwork& map, std::ostream& out);

#endif
