/*
 * Holds training rows as one row-major block, measures whether they are fit to train on, and finds
 * their principal axes. The axes come from the rows in steps: the mean, the covariance of the
 * centred rows, its eigenvectors by Jacobi rotations, then a sort by variance and a fixed sign.
 * The covariance matrix is overwritten on the way, its diagonal ending up as the variances.
 */
#include "TrainingSet.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "GridDistances.h"

namespace {

// Eigenvalues and eigenvectors of the symmetric n x n matrix `a` (row-major)
// by cyclic Jacobi rotations: slow for hundreds of inputs, but exact to
// rounding and untroubled by equal eigenvalues. Column k of `v` belongs to
// eigenvalue k, which is left on the diagonal of `a`.
void Jacobi(std::vector<double>& a, std::vector<double>& v, int n) {
  v.assign(At(n, n), 0.0);
  for (int i = 0; i < n; ++i) v[At(i, n) + i] = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0, total = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double x = a[At(i, n) + j] * a[At(i, n) + j];
        total += x;
        if (i != j) off += x;
      }
    // Squares are compared, so this stops once the off-diagonal part is about 1e-15 of the whole
    // matrix in magnitude; otherwise the sweeps end at 100.
    if (off <= total * 1e-30 || off == 0.0) return;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[At(p, n) + q];
        if (apq == 0.0) continue;
        const double app = a[At(p, n) + p], aqq = a[At(q, n) + q];
        // t is the tangent of the rotation that makes entry (p, q) zero, taking the smaller angle,
        // so |t| <= 1. With app = aqq = 2 and apq = 1, theta is 0, t is 1, and the diagonal
        // becomes 1 and 3. Theta 0 must count as positive, or t would have no sign.
        const double theta = (aqq - app) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {  // columns p and q
          const double akp = a[At(k, n) + p], akq = a[At(k, n) + q];
          a[At(k, n) + p] = c * akp - s * akq;
          a[At(k, n) + q] = s * akp + c * akq;
        }
        // Works on what the column pass just wrote; both passes together keep the matrix symmetric
        // and its eigenvalues unchanged.
        for (int k = 0; k < n; ++k) {  // rows p and q
          const double apk = a[At(p, n) + k], aqk = a[At(q, n) + k];
          a[At(p, n) + k] = c * apk - s * aqk;
          a[At(q, n) + k] = s * apk + c * aqk;
        }
        // Only columns turn here, so v gathers the product of all rotations.
        for (int k = 0; k < n; ++k) {
          const double vkp = v[At(k, n) + p], vkq = v[At(k, n) + q];
          v[At(k, n) + p] = c * vkp - s * vkq;
          v[At(k, n) + q] = s * vkp + c * vkq;
        }
      }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows

TTrainingSet::TTrainingSet(const Data& table)
    : rows_(table.GetNumDataRows()), inputs_(table.GetNumInputs()), values_(At(rows_, inputs_)) {
  for (int r = 0; r < rows_; ++r) {
    // The table's rows may wrap round: with 3 slots and the oldest in slot 1, the order is 1, 2,
    // 0.
    const int slot = (table.GetFirst() + r) % table.GetNumRows();
    table.GetInputRow(slot, values_.data() + At(r, inputs_));
  }
}

TTrainingSet::TTrainingSet(int rows, int inputs, std::vector<double> values)
    : rows_(rows), inputs_(inputs), values_(std::move(values)) {
  // Row() relies on exactly rows * inputs values: a shorter block is filled with zeros, a longer
  // one cut.
  values_.resize(At(rows_, inputs_));
}

int TTrainingSet::FirstNonFiniteRow() const {
  for (int r = 0; r < rows_; ++r)
    for (int j = 0; j < inputs_; ++j)
      if (!std::isfinite(Row(r)[j])) return r;
  return -1;
}

double TTrainingSet::SquaredSpan() const {
  double sum = 0.0;
  if (rows_ == 0) return sum;
  for (int j = 0; j < inputs_; ++j) {
    double lo = Row(0)[j], hi = lo;
    for (int r = 1; r < rows_; ++r) {
      lo = std::min(lo, Row(r)[j]);
      hi = std::max(hi, Row(r)[j]);
    }
    sum += (hi - lo) * (hi - lo);
  }
  return sum;
}

// ---------------------------------------------------------------------------
// Principal axes

TPrincipalAxes PrincipalAxes(const TTrainingSet& set) {
  const int n = set.Inputs();
  const int rows = set.Rows();
  TPrincipalAxes result;
  result.mean.assign(n, 0.0);
  // With no rows the mean is all zeros, and variances and axes stay empty.
  if (rows == 0) return result;
  for (int r = 0; r < rows; ++r)
    for (int j = 0; j < n; ++j) result.mean[j] += set.Row(r)[j];
  for (double& m : result.mean) m /= rows;

  std::vector<double> cov(At(n, n), 0.0);
  std::vector<double> centred(n);
  for (int r = 0; r < rows; ++r) {
    for (int j = 0; j < n; ++j) centred[j] = set.Row(r)[j] - result.mean[j];
    // Only the upper triangle is summed; it is mirrored below after the division, since Jacobi
    // reads the full matrix.
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) cov[At(i, n) + j] += centred[i] * centred[j];
  }
  // Divides by rows - 1, as for a sample variance; a single row divides by 1 to avoid 0 / 0.
  const double divisor = rows > 1 ? rows - 1 : 1;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      cov[At(i, n) + j] /= divisor;
      cov[At(j, n) + i] = cov[At(i, n) + j];
    }

  std::vector<double> vectors;
  Jacobi(cov, vectors, n);
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Stable, so equal variances keep the order of their columns.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return cov[At(a, n) + a] > cov[At(b, n) + b]; });
  for (int k : order) {
    // Rounding can leave a zero variance slightly negative.
    result.variances.push_back(std::max(0.0, cov[At(k, n) + k]));
    std::vector<double> axis(n);
    int largest = 0;
    for (int j = 0; j < n; ++j) {
      axis[j] = vectors[At(j, n) + k];
      // The strict comparison keeps the first of equal magnitudes.
      if (std::fabs(axis[j]) > std::fabs(axis[largest])) largest = j;
    }
    if (axis[largest] < 0)
      for (double& x : axis) x = -x;
    result.axes.push_back(std::move(axis));
  }
  return result;
}
