#ifndef TESSEL_INTERCHANGE_SOMPAKCODEBOOK_H
#define TESSEL_INTERCHANGE_SOMPAKCODEBOOK_H

// SOM_PAK codebook files (.cod) as Kohonen maps, both ways.
//
//   file   = *comment header *(comment | blank | unit)   xdim x ydim units
//   header = dim topology xdim ydim [neighbourhood]     topology "rect" or "hexa"
//   unit   = value{dim} *label                          labels are left out, with a note
//   comment= "#" ... lineend                             "#n names" too
//
// Unit line i is unit (x, y) with i = y * xdim + x; it becomes our unit of
// index i on Dimensions (ydim, xdim), the same unit in the same order.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "KohonenNetwork.h"
#include "RowSource.h"

// A "hexa" codebook is refused ("the network file has no hexagonal grid")
// unless `hexagonalAsRect`, and then converted unit by unit with a note in
// `notes`; unit labels (vcal's) are counted in one note there. Throws TInterchangeError with line and column for every fault.
std::unique_ptr<TKohonenNetwork> ReadSomPakCodebook(TBufferedReader& in, bool hexagonalAsRect,
                                                    std::vector<std::string>& notes);

// "dim rect xdim ydim gaussian", then each unit's weights in the shortest
// form that reads back to the same double, separated by blanks. 1-D maps
// (xdim n, ydim 1) and 2-D maps; more dimensions throw TInterchangeError.
void WriteSomPakCodebook(const TKohonenNetwork& map, std::ostream& out);

#endif
