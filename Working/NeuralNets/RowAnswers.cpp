#include "RowAnswers.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "GridTopology.h"
#include "WinnerRule.h"

namespace {

bool AllFinite(const double* row, int inputs) {
  for (int j = 0; j < inputs; ++j)
    if (!std::isfinite(row[j])) return false;
  return true;
}

// The plain loop's second place: the nearest unit other than `winner`, the
// lower index on ties. A unit is dropped as soon as its partial sum reaches
// the best so far: every term is at least 0, so the sum can only grow (a
// rounded sum of non-negative terms never falls), and a unit that only ties
// the best does not take a later place. The sums that are finished are the
// plain loop's own, so the result and its distance are too.
int SecondUnit(const TCodebook& codebook, const double* row, int winner, double& distance) {
  const int inputs = codebook.Inputs();
  double best = kFarAway;
  int second = -1;
  for (int i = 0; i < codebook.Units(); ++i) {
    if (i == winner) continue;
    const double* weights = codebook.Unit(i);
    double sum = 0.0;
    int j = 0;
    for (; j < inputs && sum < best; ++j) {
      const double d = row[j] - weights[j];
      sum += d * d;
    }
    if (j == inputs && Nearer(sum, best)) {
      best = sum;
      second = i;
    }
  }
  distance = second < 0 ? 0.0 : std::sqrt(best);
  return second;
}

}  // namespace

void AnswerRows(const TCodebook& codebook, const TWinnerSearch& search, const double* const* rows,
                int count, bool second, TRowAnswer* answers) {
  if (count <= 0) return;
  const int inputs = codebook.Inputs();
  std::vector<int> winners(static_cast<std::size_t>(count));
  search.FindMany(rows, count, -1, winners.data());
  for (int r = 0; r < count; ++r) {
    TRowAnswer& answer = answers[r];
    answer = TRowAnswer{};
    const int unit = winners[static_cast<std::size_t>(r)];
    if (unit < 0 || !AllFinite(rows[r], inputs)) continue;
    answer.unit = unit;
    answer.distance = std::sqrt(SquaredDistance(rows[r], codebook.Unit(unit), inputs));
    if (!second) continue;
    answer.second = SecondUnit(codebook, rows[r], unit, answer.secondDistance);
    answer.neighbours = answer.second >= 0 &&
                        AreGridNeighbours(codebook.Topology(), codebook.Grid(), unit, answer.second);
  }
}
