#ifndef TESSEL_NEURALNETS_UNITPREDICTIONS_H
#define TESSEL_NEURALNETS_UNITPREDICTIONS_H

// The label a map predicts for a row that falls on a unit, from the labels
// its units won when Tessel built its map file.
//
// A unit predicts the label of its list with the largest weight (the first
// in the list on ties; a label without text never counts), with that
// weight's share of the unit's total: the label's weight divided by the sum
// of the weights of the unit's labels with text, added in list order. A unit
// whose list has no label with text, a weight that is negative or not
// finite, or a total that is not a finite positive number, is empty (so a
// share is always in (0, 1]: the total of weights of at least 0 is at least
// the largest): it predicts nothing, or, with
// TEmptyUnits::Nearest, what the nearest unit that is not empty predicts,
// nearest by the grid distance in the codebook's topology
// (QuarterSquaredDistance), the lowest unit index on ties. A map with no
// unit that predicts leaves every unit empty either way.

#include <string>
#include <vector>

#include "Codebook.h"
#include "Label.h"

enum class TEmptyUnits { None, Nearest };

struct TUnitPrediction {
  int label = -1;      // into TUnitPredictions::Labels(); -1: nothing predicted
  double share = 0.0;  // the label's share of its unit's weight
  int from = -1;       // the unit whose labels gave it: this one, or the nearest
};

class TUnitPredictions {
 public:
  // `labels` holds one list per unit of `codebook`, in unit order (as a map
  // file keeps them: each text once, weights summed); the codebook gives the
  // grid and its topology. Throws std::invalid_argument when the counts
  // differ or the codebook has no grid.
  TUnitPredictions(const TCodebook& codebook, const std::vector<TLabelList>& labels,
                   TEmptyUnits empty);

  int Units() const { return static_cast<int>(units_.size()); }
  // Every text a unit predicts, each once, in the order of the units that
  // first predict it.
  const std::vector<std::string>& Labels() const { return labels_; }
  const TUnitPrediction& ForUnit(int unit) const { return units_[static_cast<std::size_t>(unit)]; }

 private:
  std::vector<std::string> labels_;
  std::vector<TUnitPrediction> units_;
};

#endif
