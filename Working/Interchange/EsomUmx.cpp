/*
 * Writes a 2-D map's unit heights as a .umx text grid, computing them all before the first byte
 * goes out, so a refused map leaves the stream untouched.
 */
#include "EsomUmx.h"

#include <ostream>
#include <string>
#include <vector>

#include "Codebook.h"
#include "Exception.h"
#include "NumberText.h"
#include "RowSource.h"
#include "UMatrix.h"

void WriteEsomUmx(const TKohonenNetwork& map, std::ostream& out) {
  if (map.numDimensions != 2)
    ThrowInterchange("a map of " + std::to_string(map.numDimensions) +
                     (map.numDimensions == 1 ? " dimension" : " dimensions") +
                     " cannot be an ESOM .umx file, which holds 2-D maps only");
  std::vector<double> heights;
  try {
    // A map that fails here throws TException, which is turned into the error type that callers of
    // the interchange code expect.
    heights = UnitDistances(TCodebook::Read(map, "WriteEsomUmx"));
  } catch (const TException& e) {
    ThrowInterchange(e.message.value_or("Invalid Map") + ": its grid does not cover the map layer");
  }
  const int rows = map.dimensions[0], columns = map.dimensions[1];
  out << "% " << rows << ' ' << columns << '\n';
  std::string line;
  for (int r = 0; r < rows; ++r) {
    line.clear();
    for (int c = 0; c < columns; ++c) {
      if (c > 0) line += '\t';
      // Heights lie row by row: with 3 columns, row 1, column 2 is unit 5.
      AppendNumber(line, heights[static_cast<std::size_t>(r) * columns + c]);
    }
    line += '\n';
    out << line;
  }
}
