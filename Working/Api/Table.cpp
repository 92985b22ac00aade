/*
 * Turns plain vectors and data set files into rows the library can read, refusing a vector that
 * does not divide into whole rows.
 */
#include <tessel/Table.h>

#include <utility>

#include <tessel/Error.h>

#include "Bridge.h"

namespace tessel {

// The view keeps a pointer into the vector, which must outlive it and not reallocate.
Rows::Rows(const std::vector<double>& all, std::size_t inputCount)
    : values(all.data()), rows(0), inputs(inputCount) {
  // Must come first, as the remainder by zero below is undefined.
  if (inputCount == 0) throw Error("rows must have at least one input");
  if (all.size() % inputCount != 0)
    throw Error(std::to_string(all.size()) + " values do not make whole rows of " +
                std::to_string(inputCount) + " inputs");
  rows = all.size() / inputCount;
}

Table ReadTable(const std::string& file) {
  TArrayTable read = Translated(file, [&] { return ReadArrayTable(file); });
  Table table;
  table.rows = static_cast<std::size_t>(read.rows);
  table.inputs = static_cast<std::size_t>(read.inputs);
  table.values = std::move(read.values);
  table.labelled = read.labelled;
  table.labels.reserve(read.labels.size());
  for (const TLabelList& list : read.labels) {
    std::vector<Label> labels;
    labels.reserve(static_cast<std::size_t>(list.count));
    for (const TLabel& label : list) labels.push_back({label.text.value_or(""), label.weight});
    table.labels.push_back(std::move(labels));
  }
  // Rows without a list get an empty one, giving the equal counts BuildMapFile demands.
  table.labels.resize(table.rows);
  return table;
}

}  // namespace tessel
