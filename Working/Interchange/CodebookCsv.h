#ifndef TESSEL_INTERCHANGE_CODEBOOKCSV_H
#define TESSEL_INTERCHANGE_CODEBOOKCSV_H

// A map's codebook as a CSV table, one row per unit in unit order (the
// grid's last coordinate fastest):
//
//   x1,...,xN,grid1,...,gridD     the header: the N weights, then the D grid
//                                  coordinates
//   w1,...,wN,c1,...,cD            a unit: its weights in the shortest form
//                                  that reads back to the same double, then
//                                  its coordinates counted from 0, as in
//                                  Tessel's map files
//
// Maps keep no names for their inputs, hence x1..xN. The coordinates come
// last, so "--columns 1-N" reads the weights back alone.

#include <iosfwd>

#include "KohonenNetwork.h"

// `delimiter` between fields. Throws TInterchangeError for a map whose grid
// does not cover its units ("Invalid Map: ...").
void WriteCodebookCsv(const TKohonenNetwork& map, std::ostream& out, char delimiter = ',');

#endif
