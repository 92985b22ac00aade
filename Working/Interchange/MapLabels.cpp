/*
 * Reads the labels of a map's units back from a map file, refusing the file unless it matches the
 * codebook row for row. The format, the number of inputs and the presence of labels are checked
 * before the rows are read, then the coordinates of each row, and last the row count. A refusal is
 * a TInterchangeError that names the file.
 */
#include "MapLabels.h"

#include <cstddef>
#include <string>
#include <utility>

#include "GridTopology.h"
#include "InputFile.h"
#include "NumberText.h"
#include "RowSource.h"

namespace {

[[noreturn]] void Fault(const std::string& fileName, std::string message, long long line = 0) {
  TInterchangeError error{std::move(message), line, 0, fileName};
  throw error;
}

std::string CoordinatesText(const std::vector<int>& coordinates) {
  std::string text;
  for (std::size_t d = 0; d < coordinates.size(); ++d)
    text += (d == 0 ? "" : " ") + std::to_string(coordinates[d]);
  return text;
}

}  // namespace

std::vector<TLabelList> ReadMapLabels(const std::string& fileName, const TCodebook& codebook) {
  const std::vector<int>& grid = codebook.Grid();
  const int units = codebook.Units();
  const int dims = static_cast<int>(grid.size());
  // The format is checked before OpenTable takes the input over, while `input` can still be asked
  // for it.
  TOpenedTable table = [&] {
    TInputFile input(fileName);
    if (input.Format() != TFormat::DataSet)
      Fault(fileName, std::string("not a map file that Tessel wrote: it holds ") + FormatName(input.Format()) +
                          ", not a data set");
    return OpenTable(std::move(input), TTableOptions{});
  }();
  TRowSource& rows = *table.rows;
  if (rows.Inputs() != dims)
    Fault(fileName, "its rows hold " + std::to_string(rows.Inputs()) + " coordinates, the map's grid has " +
                        std::to_string(dims) + " dimensions");
  if (!rows.Labelled())
    Fault(fileName, "it keeps no labels: its header does not say [ExpectedOutputs = Labels]");

  std::vector<TLabelList> lists;
  lists.reserve(static_cast<std::size_t>(units));
  std::vector<int> expected(grid.size());
  TRow row;
  long long count = 0;
  try {
    while (rows.Next(row)) {
      ++count;
      // Surplus rows are neither checked nor kept, so `lists` stays within its reserved size and
      // GridCoordinates gets no unit beyond the grid.
      if (count > units) continue;  // counted on, for the message
      const int unit = static_cast<int>(count - 1);
      GridCoordinates(grid, unit, expected.data());
      // The test is a negated == so that a NaN coordinate counts as a mismatch too. On a 2 by 2
      // grid, row 2 is unit 1 and must hold 0 1.
      for (int d = 0; d < dims; ++d)
        if (!(row.values[static_cast<std::size_t>(d)] == expected[static_cast<std::size_t>(d)])) {
          std::string got;
          for (int k = 0; k < dims; ++k)
          {
            if (k > 0) got += ' ';
            AppendNumber(got, row.values[static_cast<std::size_t>(k)]);
          }
          Fault(fileName, "row " + std::to_string(count) + " is at " + got + ", where unit " +
                              std::to_string(unit) + " of the map lies at " + CoordinatesText(expected));
        }
      TLabelList list;
      for (const TLabel& label : row.labels)
        if (label.text) list.AddLabel(label.Text(), label.weight);
      lists.push_back(std::move(list));
    }
  } catch (TInterchangeError& e) {
    // An error from the row source may come without a file name. It is caught by reference, so the
    // bare throw passes on the name filled in here.
    if (e.file.empty()) e.file = fileName;
    throw;
  }
  if (count != units)
    Fault(fileName, "it has " + std::to_string(count) + " rows, the map " + std::to_string(units) + " units");
  return lists;
}
