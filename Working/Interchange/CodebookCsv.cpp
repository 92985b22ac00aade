/*
 * Streams a map out as CSV, building one line at a time in a reused string. A trial read of the
 * codebook comes first, so a map whose grid does not fit is refused before anything reaches the
 * stream.
 */
#include "CodebookCsv.h"

#include <ostream>
#include <string>
#include <vector>

#include "Codebook.h"
#include "Exception.h"
#include "MapGrid.h"
#include "NumberText.h"
#include "RowSource.h"

void WriteCodebookCsv(const TKohonenNetwork& map, std::ostream& out, char delimiter) {
  try {
    TCodebook::Read(map, "WriteCodebookCsv");  // the grid must cover the units before any is asked for
  } catch (const TException& e) {
    ThrowInterchange(e.message.value_or("Invalid Map") + ": its grid does not cover the map layer");
  }
  const int inputs = MapInputs(map), dims = map.numDimensions;
  std::string line;
  for (int i = 0; i < inputs; ++i) line += (i > 0 ? std::string(1, delimiter) : "") + "x" + std::to_string(i + 1);
  // The std::string is needed for + to join text; a char added to a bare literal would only move a
  // pointer.
  for (int d = 0; d < dims; ++d) line += delimiter + std::string("grid") + std::to_string(d + 1);
  out << line << '\n';
  std::vector<int> at(static_cast<std::size_t>(dims));
  for (int unit = 0; unit < MapUnits(map); ++unit) {
    line.clear();
    for (int i = 0; i < inputs; ++i) {
      if (i > 0) line += delimiter;
      AppendNumber(line, UnitWeight(map, unit, i));
    }
    map.UnitCoordinates(at.data(), unit);
    for (const int c : at) line += delimiter + std::to_string(c);
    line += '\n';
    out << line;
  }
}
