#ifndef TESSEL_INTERCHANGE_MAPLABELS_H
#define TESSEL_INTERCHANGE_MAPLABELS_H

// The labels each unit of a map won, from the map file Tessel wrote for it:
// what predictions for new rows start from (UnitPredictions.h).

#include <string>
#include <vector>

#include "Codebook.h"
#include "Label.h"

// One list per unit of `codebook` (which carries a grid), in unit order,
// each text once with its weights summed as the file gives them; labels
// without text are left out. The file is a data set (a pipe or gzip data
// too) of one row per unit in unit order, the unit's grid coordinates as
// inputs, keeping labels. Throws TInterchangeError, `file` filled, with the
// line where known: a file that cannot be read or is not a data set, rows
// whose count or number of coordinates is not the map's, a row at another
// unit's coordinates, a table that keeps no labels.
std::vector<TLabelList> ReadMapLabels(const std::string& fileName, const TCodebook& codebook);

#endif
