#ifndef TESSEL_INTERCHANGE_MAPGRID_H
#define TESSEL_INTERCHANGE_MAPGRID_H

// Maps as the codebook files of other tools hold them: a grid of rows and
// columns, one weight vector per unit, row by row. Our Kohonen network keeps
// the same order with Dimensions (rows, columns), since its last coordinate
// runs fastest, so a unit's line number is its index and every winner and
// lowest-index tie stays where the other tool put it.

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KohonenNetwork.h"
#include "ParseTools.h"

// A map of `rows` x `columns` units with `inputs` inputs, every weight 0.0.
// Counts are checked first: a map whose weights would take more than
// FileTools::NetworkByteLimit() throws TInterchangeError "a map of ... is
// too large", with `line`.
std::unique_ptr<TKohonenNetwork> NewGridMap(long long rows, long long columns, long long inputs, long long line);

// The weight `input` of unit `unit`.
double UnitWeight(const TKohonenNetwork& map, int unit, int input);
void SetUnitWeight(TKohonenNetwork& map, int unit, int input, double value);
int MapInputs(const TKohonenNetwork& map);
int MapUnits(const TKohonenNetwork& map);

// Sets unit `unit`'s weights from the first MapInputs() tokens, which must be
// finite numbers; throws TInterchangeError naming `line` and the column.
void SetUnitFromTokens(TKohonenNetwork& map, int unit, const std::vector<std::string_view>& tokens, long long line);
// Writes every unit on a line of its own, its weights in the shortest form
// that reads back to the same double, `separator` between them.
void WriteUnits(const TKohonenNetwork& map, char separator, std::ostream& out);
// Throws "the header asks for N units, more than the file holds" when the
// rest of `in` cannot hold `units` lines of `inputs` values.
void CheckUnitsFit(const TBufferedReader& in, long long units, long long inputs, long long line);

// The grid as rows and columns: a 1-D map of n units is 1 x n. Throws
// TInterchangeError for a map of three or more dimensions, naming `format`.
void GridOf(const TKohonenNetwork& map, const char* format, int& rows, int& columns);

// The names of a unit's grid coordinates in the header of a CSV that
// lists units or rows with their units: "unit_column" for a 1-D map,
// "unit_row" and "unit_column" for a 2-D one (the first coordinate is the
// row), "unit_coordinate1" ... beyond.
std::vector<std::string> GridCoordinateNames(int dimensions);

// The network of a network file, which must be a Kohonen map; throws
// TInterchangeError (with the line) otherwise.
std::unique_ptr<TKohonenNetwork> LoadMapFile(const std::string& fileName);

#endif
