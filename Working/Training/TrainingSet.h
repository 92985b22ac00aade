#ifndef TESSEL_TRAINING_TRAININGSET_H
#define TESSEL_TRAINING_TRAININGSET_H

#include <cstddef>
#include <vector>

#include "Data.h"

// The rows a map is trained on: the inputs of a table, copied into one block in
// row order (oldest stored row first), so that the winner search can take
// them by pointer. Training and measuring need at least one row and one
// input; with no rows they leave the map as it is and measure 0.
class TTrainingSet {
 public:
  // The table's stored rows; outputs and labels are not read.
  explicit TTrainingSet(const Data& table);
  // `values` holds rows * inputs doubles, row after row.
  TTrainingSet(int rows, int inputs, std::vector<double> values);

  int Rows() const { return rows_; }
  int Inputs() const { return inputs_; }
  const double* Row(int r) const { return values_.data() + static_cast<std::size_t>(r) * inputs_; }

  // The first row holding a value that is NaN or infinite, or -1.
  int FirstNonFiniteRow() const;
  // The sum over the inputs of (largest - smallest value)^2: the greatest
  // squared distance between two points of the data's bounding box.
  double SquaredSpan() const;

 private:
  int rows_ = 0;
  int inputs_ = 0;
  std::vector<double> values_;
};

// The directions of greatest variance of a training set. `variances` is in
// descending order and `axes[k]` is the unit vector along variance k; an axis
// points so that its component of largest magnitude (the first of equals) is
// positive, so the result does not depend on how the eigensolver happens to
// turn. With one row the covariance is 0.
struct TPrincipalAxes {
  std::vector<double> mean;
  std::vector<double> variances;
  std::vector<std::vector<double>> axes;
};
TPrincipalAxes PrincipalAxes(const TTrainingSet& set);

// Thrown when a row has no unit nearer than 1e30 (the winner search's
// limit), which only rows far outside the map can cause; the caller checks
// SquaredSpan and finite values beforehand.
struct TNoWinner {
  int row;
};

#endif
