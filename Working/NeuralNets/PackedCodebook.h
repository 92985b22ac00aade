#ifndef TESSEL_NEURALNETS_PACKEDCODEBOOK_H
#define TESSEL_NEURALNETS_PACKEDCODEBOOK_H

#include <vector>

#include "Codebook.h"

// A codebook kept in the packed winner search's layout (units in groups,
// input-major inside a group) for online training, whose weights change
// after every row, so that no search could pack them afresh each time. Its
// two operations are, bit for bit, these plain loops on the unit-major
// weights w(j, i) of a TCodebook:
//
//   Winner(row)  TCodebook::Winner(row): every unit in increasing order,
//                d = sum over j in order of (row[j] - w(j, i))^2 (double, no
//                FMA), the nearest below 1e30 wins, the lower index on ties
//
//   Pull(row, rate, h)
//                for every unit i with h[i] != 0:
//                  step = rate * h[i]
//                  for every j: w(j, i) += step * (row[j] - w(j, i))
//                (units with h[i] == 0 keep their weights untouched)
//
// Both run in vector lanes across the units; each lane computes its own
// unit's plain expressions in the plain order. The search is the packed
// search of WinnerSearch.h while every weight and the row are finite (Pull
// watches the weights it writes), and the plain loop otherwise, as a NaN
// distance would take the plain loop's place where the vector compare does
// not. The instruction set is TWinnerSearch's.
class TPackedCodebook {
 public:
  explicit TPackedCodebook(const TCodebook& codebook);

  int Inputs() const { return inputs_; }
  int Units() const { return units_; }

  // The winning unit for `row` (Inputs() values), or -1 when no unit is
  // nearer than 1e30. `hint` is a unit likely to be near (such as the row's
  // winner a while ago); it speeds the search and never changes the result.
  int Winner(const double* row, int hint = -1) const;
  // `neighbourhood` holds Units() values.
  void Pull(const double* row, double rate, const double* neighbourhood);
  // Pull(row, rate, neighbourhood), then Winner(next): the same weights and
  // winner, mostly in one pass over the weights instead of two.
  int PullThenWinner(const double* row, double rate, const double* neighbourhood,
                     const double* next);

  // The weights as they stand, unit after unit.
  TCodebook Unpack() const;

 private:
  int PlainWinner(const double* row) const;
  double* GroupOf(int unit) { return panels_.data() + GroupOffset(unit); }
  const double* GroupOf(int unit) const { return panels_.data() + GroupOffset(unit); }
  std::size_t GroupOffset(int unit) const;

  void FindBound();
  // Copies the neighbourhood for the kernels and says whether the step is
  // known to keep every weight finite; if so, nextBound_ bounds them after.
  bool Prepare(const double* row, double rate, const double* neighbourhood);

  int inputs_;
  int units_;
  bool allFinite_ = true;
  // While allFinite_: no weight is larger in magnitude (padding included).
  double bound_ = 0.0;
  double nextBound_ = 0.0;
  std::vector<double> panels_;       // groups of units, input-major inside a group
  std::vector<double> pullWeights_;  // Pull's neighbourhood padded to whole groups with 0
};

#endif
