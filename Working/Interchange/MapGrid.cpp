/*
 * Creates, reads and writes Kohonen maps as grids with one line of weights per unit, the line
 * order being the unit index. Weights are reached through UnitWeight and SetUnitWeight, which hide
 * where the network stores them. Counts taken from a file's header are tested against a memory
 * limit in NewGridMap and against the bytes left in CheckUnitsFit. Failures from FileTools are
 * rethrown as interchange errors, so callers handle one kind.
 */
#include "MapGrid.h"

#include <climits>
#include <ostream>

#include "NumberText.h"
#include "RowSource.h"

std::unique_ptr<TKohonenNetwork> NewGridMap(long long rows, long long columns, long long inputs,
                                            long long line) {
  const unsigned long long limit = FileTools::NetworkByteLimit() / sizeof(double);
  // Divides instead of multiplying, so huge counts cannot overflow, and the order keeps each
  // divisor at 1 or more. With a limit of 100 weights, 10 x 10 units pass, but 2 inputs exceed 100
  // / 100 = 1.
  const bool fits = rows >= 1 && columns >= 1 && inputs >= 1 &&
                    static_cast<unsigned long long>(rows) <= limit &&
                    static_cast<unsigned long long>(columns) <= limit / static_cast<unsigned long long>(rows) &&
                    static_cast<unsigned long long>(inputs) <=
                        limit / static_cast<unsigned long long>(rows * columns);
  if (!fits)
    ThrowInterchange("a map of " + std::to_string(rows) + " x " + std::to_string(columns) + " units with " +
                         std::to_string(inputs) + " inputs is out of range",
                     line);
  const int dims[2] = {static_cast<int>(rows), static_cast<int>(columns)};
  return std::make_unique<TKohonenNetwork>(static_cast<int>(inputs), 2, dims);
}

// The weights are those of the connections into layer 2, the units, from layer 1, the inputs.
double UnitWeight(const TKohonenNetwork& map, int unit, int input) {
  return *map.priv_conns_index[2][1]->GetWeightPtr(input, unit);
}

void SetUnitWeight(TKohonenNetwork& map, int unit, int input, double value) {
  *map.priv_conns_index[2][1]->GetWeightPtr(input, unit) = value;
}

int MapInputs(const TKohonenNetwork& map) { return map.layers[1]->numNeurons; }
int MapUnits(const TKohonenNetwork& map) { return map.layers[2]->numNeurons; }

void GridOf(const TKohonenNetwork& map, const char* format, int& rows, int& columns) {
  if (map.numDimensions == 1) {
    rows = 1;
    columns = map.dimensions[0];
  } else if (map.numDimensions == 2) {
    rows = map.dimensions[0];
    columns = map.dimensions[1];
  } else {
    ThrowInterchange(std::string("a map of ") + std::to_string(map.numDimensions) + " dimensions cannot be a " +
                     format + " file, which holds 1-D and 2-D maps only");
  }
}

std::unique_ptr<TKohonenNetwork> LoadMapFile(const std::string& fileName) {
  std::unique_ptr<TBasicNetwork> net;
  try {
    net.reset(FileTools().LoadNetwork(fileName.c_str()));
  } catch (const FileTools::Error& e) {
    ThrowInterchange(e.message, e.line);
  }
  auto* map = dynamic_cast<TKohonenNetwork*>(net.get());
  if (map == nullptr) ThrowInterchange("the network is not a Kohonen map");
  // Released only after the cast has succeeded; until then `net` deletes the network if the
  // function throws.
  net.release();
  return std::unique_ptr<TKohonenNetwork>(map);
}

// The caller must supply at least MapInputs() tokens, as the count is not checked here. The column
// reported is the value's position from 1, and weights before a bad token are already set.
void SetUnitFromTokens(TKohonenNetwork& map, int unit, const std::vector<std::string_view>& tokens, long long line) {
  for (int i = 0; i < MapInputs(map); ++i) {
    const std::string_view token = tokens[static_cast<std::size_t>(i)];
    double v = 0;
    if (ParseNumberText(token, v) != TNumberParse::Number)
      ThrowInterchange("\"" + std::string(token) + "\" is not a finite number", line, i + 1);
    SetUnitWeight(map, unit, i, v);
  }
}

void WriteUnits(const TKohonenNetwork& map, char separator, std::ostream& out) {
  std::string line;
  for (int unit = 0; unit < MapUnits(map); ++unit) {
    line.clear();
    for (int i = 0; i < MapInputs(map); ++i) {
      if (i > 0) line += separator;
      AppendNumber(line, UnitWeight(map, unit, i));
    }
    line += '\n';
    out << line;
  }
}

// Needs `inputs` of at least 1, being a divisor, and does nothing when Size() is LLONG_MAX. The
// extra 1 allows for a last line without its line end: with 10 bytes left and 2 inputs, 10 / 4 + 1
// = 3 units pass and 4 are refused.
void CheckUnitsFit(const TBufferedReader& in, long long units, long long inputs, long long line) {
  // The smallest a unit line can be: one digit and one separator per value.
  if (in.Size() != LLONG_MAX && units > (in.Size() - in.Tell()) / (2 * inputs) + 1)
    ThrowInterchange("the header asks for " + std::to_string(units) + " units, more than the file holds", line);
}

std::vector<std::string> GridCoordinateNames(int dimensions) {
  if (dimensions == 1) return {"unit_column"};
  if (dimensions == 2) return {"unit_row", "unit_column"};
  std::vector<std::string> names;
  for (int d = 1; d <= dimensions; ++d) names.push_back("unit_coordinate" + std::to_string(d));
  return names;
}
