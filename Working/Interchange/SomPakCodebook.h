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
// index i on Dimensions (ydim, xdim), the same unit in the same order. A
// "hexa" grid is our hexagonal one (GridTopology.h): SOM_PAK shifts its odd
// rows (y) half a unit along x, as we shift our odd rows along the columns,
// so every unit keeps its place and its neighbours.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "KohonenNetwork.h"
#include "RowSource.h"

// A "hexa" codebook reads as a hexagonal map; with `hexagonalAsRect` its
// units alone are taken, in order, onto a rectangular grid, with a note in
// `notes`. The header's neighbourhood, "bubble" or "gaussian", becomes the
// map's trainedWith (unknown for any other, or none, or a grid taken as
// rectangular). Unit labels (vcal's) are counted in one note in `notes`.
// Throws TInterchangeError with line and column for every fault.
std::unique_ptr<TKohonenNetwork> ReadSomPakCodebook(TBufferedReader& in, bool hexagonalAsRect,
                                                    std::vector<std::string>& notes);

// "dim topology xdim ydim neighbourhood" ("hexa" for a hexagonal map, else
// "rect"; "bubble" for a map trained with it, else "gaussian"), then each
// unit's weights in the shortest form that reads back to the same double,
// separated by blanks. 1-D maps (xdim n, ydim 1) and 2-D maps; more
// dimensions, and a toroidal map, which SOM_PAK cannot hold, throw
// TInterchangeError.
void WriteSomPakCodebook(const TKohonenNetwork& map, std::ostream& out);

#endif
