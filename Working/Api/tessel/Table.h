#ifndef TESSEL_API_TABLE_H
#define TESSEL_API_TABLE_H

#include <cstddef>
#include <string>
#include <vector>

namespace tessel {

// Rows borrowed from the caller: `rows` rows of `inputs` doubles, row after
// row, read while the call that takes them runs and never kept. Every
// operation refuses (tessel::Error) a value that is not finite, naming the
// row; more than 2147483647 rows or inputs are refused too.
struct Rows {
  const double* values = nullptr;
  std::size_t rows = 0;
  std::size_t inputs = 0;

  Rows() = default;
  Rows(const double* rowValues, std::size_t rowCount, std::size_t inputCount)
      : values(rowValues), rows(rowCount), inputs(inputCount) {}
  // All of `all` as rows of `inputCount` values. Throws tessel::Error when
  // `inputCount` is 0 or does not divide all.size(). The vector must outlive
  // the view, so a temporary is refused at compile time.
  Rows(const std::vector<double>& all, std::size_t inputCount);
  Rows(std::vector<double>&&, std::size_t) = delete;
};

// One label of a row, as a data set file holds it: a word and its weight
// ("orange=0.5" in a file is {"orange", 0.5}). A map file counts only the
// first label of each row.
struct Label {
  std::string text;
  double weight = 1.0;
};

// A table read from a file: its inputs and one label list per row, each
// empty where the row has none (all of them when the file keeps no labels),
// as Map::BuildMapFile takes them.
struct Table {
  std::size_t rows = 0;
  std::size_t inputs = 0;
  std::vector<double> values;  // rows * inputs, row after row
  bool labelled = false;       // whether the file keeps labels
  std::vector<std::vector<Label>> labels;

  Rows View() const { return Rows(values.data(), rows, inputs); }
};

// The first table of a data set file (its inputs and labels), or a CSV,
// SOM_PAK data or ESOM .lrn file, told apart by content and read as
// TesselTrain reads it. Throws tessel::Error naming the file, its line and
// column.
Table ReadTable(const std::string& file);

}  // namespace tessel

#endif
