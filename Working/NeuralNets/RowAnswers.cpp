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
// lower index on ties, none unless nearer than kFarAway. The winner's grid
// neighbours are summed first, as the second is most often one of them; the
// best of them bounds the rest, and a unit is dropped as soon as its partial
// sum shows it cannot beat that: past the bound, or at it with a higher index
// than the unit holding it. Every term is at least 0, so a partial sum never
// falls (a rounded sum of non-negative terms cannot), and the sums finished
// are the plain loop's own: so are the result and its distance.
int SecondUnit(const TCodebook& codebook, const double* row, int winner, double& distance) {
  const int inputs = codebook.Inputs();
  double best = kFarAway;
  int second = -1;
  const auto takes = [&](double sum, int unit) {
    return sum < best || (sum == best && second >= 0 && unit < second);
  };
  for (const int unit : GridNeighbours(codebook.Topology(), codebook.Grid(), winner)) {
    const double sum = SquaredDistance(row, codebook.Unit(unit), inputs);
    if (takes(sum, unit)) best = sum, second = unit;
  }
  for (int i = 0; i < codebook.Units(); ++i) {
    if (i == winner || i == second) continue;
    const bool winsTies = second >= 0 && i < second;
    const double* weights = codebook.Unit(i);
    double sum = 0.0;
    int j = 0;
    for (; j < inputs; ++j) {
      const double d = row[j] - weights[j];
      sum += d * d;
      if (sum > best || (sum == best && !winsTies)) break;
    }
    if (j == inputs && takes(sum, i)) best = sum, second = i;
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
