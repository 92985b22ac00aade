/*
 * Finds the winning unit for the rows of a table and writes its grid position under the row's
 * number. Grid, inputs and row count are settled before the header goes out; after that, rows are
 * collected into a chunk, classified together and printed in order.
 */
#include "EsomBm.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "DataSetStream.h"
#include "MapGrid.h"

void WriteEsomBm(TKohonenNetwork& map, TRowSource& source, std::ostream& out) {
  int gridRows = 0, gridColumns = 0;
  GridOf(map, "ESOM .bm", gridRows, gridColumns);
  if (source.Inputs() != MapInputs(map))
    ThrowInterchange("the data has " + std::to_string(source.Inputs()) + " inputs, the map " +
                     std::to_string(MapInputs(map)));
  const int rows = CountRows(source);
  out << "% " << gridRows << ' ' << gridColumns << "\n% " << rows << '\n';
  TRow row;
  std::string line;
  // With 4100 rows the chunks hold 4096 and 4; `done` carries the numbering on, so the second
  // chunk starts at key 4097.
  for (int done = 0; done < rows;) {
    const int count = std::min(kChunkRows, rows - done);
    Data chunk(count, source.Inputs(), 0, false);
    for (int i = 0; i < count; ++i) {
      if (!source.Next(row)) ThrowInterchange("the input changed while it was read");
      chunk.AppendRow(row.values.data(), nullptr, nullptr);
    }
    std::unique_ptr<Data> classified;
    try {
      classified.reset(map.Classify(&chunk, nullptr));
    } catch (const TException& e) {
      ThrowInterchange("a row no unit can win: " + e.message.value_or("no winning unit"));
    }
    const int dims = map.numDimensions;
    for (int i = 0; i < count; ++i) {
      double first = 0, second = 0;
      classified->GetOutputDatum(i, 0, first);
      if (dims == 2) classified->GetOutputDatum(i, 1, second);
      // A 1-D map has one output, which is the column: an output of 4 is written as row 0, column
      // 4.
      const long r = dims == 2 ? static_cast<long>(first) : 0;
      const long c = dims == 2 ? static_cast<long>(second) : static_cast<long>(first);
      line = std::to_string(done + i + 1) + '\t' + std::to_string(r) + '\t' + std::to_string(c) + '\n';
      out << line;
    }
    done += count;
  }
}
