#ifndef TESSEL_INTERCHANGE_ESOMBM_H
#define TESSEL_INTERCHANGE_ESOMBM_H

// ESOM best-match files (.bm), written from a table projected on a map:
//
//   "%" rows columns      the map's grid (a 1-D map of n units is 1 x n)
//   "%" n                 the number of data rows
//   key row column        one line per data row, tab-separated
//
// Rows and columns count from 0, as ESOM and somoclu count them (R's readers
// count from 1 and convert). Keys are the row numbers 1..n, the keys
// WriteEsomLrn gives the same rows. A row's unit is the map's own winner
// (TKohonenNetwork::Classify): the nearest unit, the lowest index on ties.

#include <iosfwd>

#include "KohonenNetwork.h"
#include "RowSource.h"

// Reads the rows twice (the count first). Throws TInterchangeError for a
// source whose inputs differ from the map's, a map of three or more
// dimensions, or a row no unit can win.
void WriteEsomBm(TKohonenNetwork& map, TRowSource& source, std::ostream& out);

#endif
