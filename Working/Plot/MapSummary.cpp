/*
 * Builds the summary of a map in stages: the codebook and its unit distances first, then labels
 * and hits from a map table, from a source of data rows, or from both. Both fillers gather labels
 * per unit in a TLabelGatherer and write to the summary only once their input has passed every
 * check, so a thrown TSummaryFault leaves it as it was. Hits counted from rows take precedence
 * over weights from a table, whichever comes first, while labels come from the latest call that
 * took them. The last two functions only read finished label lists.
 */
#include "MapSummary.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>

#include "Data.h"
#include "SvgText.h"
#include "UMatrix.h"
#include "WinnerSearch.h"

namespace {

// Row 0 marks a fault of the input as a whole; callers that blame one row pass its number counted
// from 1.
[[noreturn]] void Fault(std::string message, long long row = 0) {
  throw TSummaryFault{std::move(message), row};
}

std::string Coordinates(const std::vector<int>& c) {
  std::string text;
  for (std::size_t d = 0; d < c.size(); ++d) text += (d == 0 ? "" : " ") + std::to_string(c[d]);
  return text;
}

// Label lists of every unit, each text once per unit with its weights summed
// in the order they come. Hashed, so that a unit or a map with many distinct
// labels still takes linear time (TLabelList::AddLabel searches its list).
class TLabelGatherer {
 public:
  explicit TLabelGatherer(std::size_t units) : lists_(units) {}
  void Add(std::size_t unit, const std::string& text, double weight) {
    // A text already known keeps its first id, since emplace then ignores the new value.
    const auto id = ids_.emplace(text, static_cast<unsigned long long>(ids_.size())).first->second;
    // The size taken here is the index a new label will get, so the append below must follow
    // directly.
    const auto slot = slots_.emplace(Key(unit, id), lists_[unit].size());
    if (slot.second)
      lists_[unit].emplace_back(std::string(text), weight);
    else
      lists_[unit][slot.first->second].weight += weight;
  }
  // Moves the lists out while the slots stay behind, so this ends the gatherer's use: a later Add
  // could index into an emptied list.
  std::vector<TLabelList> Lists() {
    std::vector<TLabelList> lists;
    lists.reserve(lists_.size());
    for (std::vector<TLabel>& list : lists_) lists.emplace_back(std::move(list));
    return lists;
  }

 private:
  static unsigned long long Key(std::size_t unit, unsigned long long id) {
    // Unit in the high half, id in the low: unit 2 with id 5 gives 8589934597. Keys stay distinct
    // while ids fit in 32 bits.
    return (static_cast<unsigned long long>(unit) << 32) ^ id;
  }
  std::vector<std::vector<TLabel>> lists_;
  std::unordered_map<std::string, unsigned long long> ids_;
  std::unordered_map<unsigned long long, std::size_t> slots_;
};

}  // namespace

TMapSummary SummarizeMap(TCodebook codebook) {
  TMapSummary summary{std::move(codebook), {}, {}, false, {}, {}, {}};
  // Reads the summary's codebook because the parameter has been moved from.
  summary.umatrix = UnitDistances(summary.codebook);
  return summary;
}

void TakeMapTable(TMapSummary& summary, const Data& table) {
  const std::vector<int>& grid = summary.codebook.Grid();
  const int units = summary.codebook.Units();
  const int dims = static_cast<int>(grid.size());
  if (table.GetNumInputs() != dims)
    Fault("its rows hold " + std::to_string(table.GetNumInputs()) +
          " coordinates, the map's grid has " + std::to_string(dims) + " dimensions");
  if (table.GetNumRows() != units)
    Fault("it has " + std::to_string(table.GetNumRows()) + " rows, the map " +
          std::to_string(units) + " units");
  if (!table.HasLabels())
    Fault("it keeps no labels: its header does not say [ExpectedOutputs = Labels]");

  std::vector<int> expected(grid.size());
  std::vector<double> row(grid.size());
  TLabelGatherer labels(static_cast<std::size_t>(units));
  std::vector<double> weights(static_cast<std::size_t>(units), 0.0);
  for (int i = 0; i < units; ++i) {
    // Splits the unit number into grid coordinates, the last dimension running fastest: on a 3 by
    // 4 grid unit 7 gives 7 % 4 = 3, then 1 % 3 = 1, so "1 3".
    for (int d = dims - 1, rest = i; d >= 0; --d) {
      expected[static_cast<std::size_t>(d)] = rest % grid[static_cast<std::size_t>(d)];
      rest /= grid[static_cast<std::size_t>(d)];
    }
    if (dims > 0) table.GetInputRow(i, row.data());
    for (int d = 0; d < dims; ++d)
      if (!(row[static_cast<std::size_t>(d)] == expected[static_cast<std::size_t>(d)])) {
        std::string got;
        for (int k = 0; k < dims; ++k)
          got += (k == 0 ? "" : " ") + NumberText(row[static_cast<std::size_t>(k)]);
        Fault("unit " + std::to_string(i) + " of the map lies at " + Coordinates(expected) +
                  ", the row says " + got,
              i + 1LL);
      }
    // Reset for each unit; if it stays null, the unit keeps an empty list and weight 0.
    const TLabelList* list = nullptr;
    table.GetLabels(i, list);
    if (list == nullptr) continue;
    for (const TLabel& label : *list) {
      if (label.text == std::nullopt) continue;
      labels.Add(static_cast<std::size_t>(i), *label.text, label.weight);
      weights[static_cast<std::size_t>(i)] += label.weight;
    }
  }
  summary.labels = labels.Lists();
  // Summed label weights stand in for hits only until ProjectRows has counted real rows.
  if (!summary.hitsCountRows) summary.hits = std::move(weights);
}

long long ProjectRows(TMapSummary& summary, TRowSource& source, bool takeLabels) {
  const TCodebook& codebook = summary.codebook;
  if (source.Inputs() != codebook.Inputs())
    Fault("its rows have " + std::to_string(source.Inputs()) + " inputs, the map takes " +
          std::to_string(codebook.Inputs()));
  const std::size_t units = static_cast<std::size_t>(codebook.Units());
  std::vector<double> hits(units, 0.0);
  // Without labels no list is needed, and Add is never reached.
  TLabelGatherer labels(takeLabels ? units : 0);

  const TWinnerSearch search(codebook);
  TRow row;
  long long rows = 0;
  int winner = -1;
  while (source.Next(row)) {
    ++rows;
    for (const double v : row.values)
      if (!std::isfinite(v)) Fault("it holds a value that is not a finite number", rows);
    // Each search is handed the previous row's winner, -1 for the first row; a negative result
    // must stop before it is used as an index.
    winner = search.Find(row.values.data(), winner);
    if (winner < 0) Fault("no unit of the map is nearer to it than 1e30", rows);
    hits[static_cast<std::size_t>(winner)] += 1.0;
    // Only a row's first label counts, with its own weight, whereas the hit above is 1 per row.
    if (takeLabels && row.labels.count > 0 && row.labels.labels[0].text != std::nullopt)
      labels.Add(static_cast<std::size_t>(winner), *row.labels.labels[0].text,
                 row.labels.labels[0].weight);
  }
  summary.hits = std::move(hits);
  summary.hitsCountRows = true;
  if (takeLabels) summary.labels = labels.Lists();
  return rows;
}

// Files all labels under a single unit 0, so equal texts from different units merge, in order of
// first appearance.
std::vector<TLabel> LabelTotals(const TMapSummary& summary) {
  TLabelGatherer totals(1);
  for (const TLabelList& list : summary.labels)
    for (const TLabel& label : list)
      if (label.text != std::nullopt) totals.Add(0, *label.text, label.weight);
  TLabelList all = std::move(totals.Lists()[0]);
  return std::vector<TLabel>(all.begin(), all.end());
}

// Index of the heaviest label, or -1 for an empty list. The strict comparison lets the earliest
// win a tie: weights 2, 5, 5 give 1.
int DominantLabel(const TLabelList& list) {
  int best = -1;
  for (int k = 0; k < list.count; ++k)
    if (best < 0 || list.labels[k].weight > list.labels[best].weight) best = k;
  return best;
}
